// The plug-in's resources: its property list and scripting terminology,
// compiled into the plug-in's resource section at build time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/pipl.h"
#include "platform/win/terminology.h"

namespace plugin {

constexpr uint32_t kPiplType = 0x5049504C;  // 'PIPL'
constexpr uint32_t kAeteType = 0x41455445;  // 'AETE'
// The file version: two little-endian 32-bit words, major << 16 | minor and
// revision << 16 | build.
constexpr uint32_t kVersionType = 0x56455253;  // 'VERS'
constexpr int32_t kVersionResourceId = 1;

struct FileVersion {
  uint32_t mostSignificant = 0, leastSignificant = 0;
  // "major.minor.revision", then ".build" when the build is not 0.
  std::string text() const {
    std::string s = std::to_string(mostSignificant >> 16) + "." + std::to_string(mostSignificant & 0xFFFF) + "." +
                    std::to_string(leastSignificant >> 16);
    return (leastSignificant & 0xFFFF) ? s + "." + std::to_string(leastSignificant & 0xFFFF) : s;
  }
};

// The words of a version resource; nothing when it holds fewer than 8 bytes.
inline std::optional<FileVersion> decodeFileVersion(const std::vector<uint8_t>& data) {
  if (data.size() < 8) return std::nullopt;
  auto word = [&](size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  return FileVersion{word(0), word(4)};
}
constexpr const char* kTerminologyScope = "5d3c9a2e-7b41-4f0c-9e8a-2c6d1b7f4a90";

std::vector<win::PiplProperty> pluginProperties();
win::Terminology pluginTerminology();
// The whole resource table as the section holds it.
std::vector<uint8_t> buildPluginResources();

}  // namespace plugin
