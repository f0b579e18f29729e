// Helpers of the XML store's tests: a folder of the test's own, whole-file
// reads and writes, UTF-16LE bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/platform/win/temp_dir.h"

namespace xmltest {

using Folder = kltest::TempDir;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// The byte-order mark FF FE and the code units, low byte first.
inline std::string utf16le(const std::u16string& units) {
  std::string bytes = "\xFF\xFE";
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

}  // namespace xmltest
