// Script descriptors saved as small text files, one item a line:
//
//   # comment
//   drsz doub 0.5
//   omd_ long 2
//
// A key is four printable characters (not starting with '#'), the type "long" (32-bit integer) or
// "doub" (double, written in the shortest form that reads back exactly).
// Items keep their order.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/filter_host.h"

namespace klhost {

struct DescriptorFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr size_t kMaxDescriptorBytes = 1 << 20;
constexpr size_t kMaxDescriptorItems = 4096;

// Throws DescriptorFileError naming the line and what is wrong. With `lines`,
// the line number of each item is appended there.
std::vector<host::DescriptorItem> parseDescriptorText(const std::string& text, std::vector<int>* lines = nullptr);
// Throws DescriptorFileError for a key that a line cannot carry.
std::string formatDescriptorText(const std::vector<host::DescriptorItem>& items);

// Only a regular file is read (a folder or a device is refused).
std::vector<host::DescriptorItem> readDescriptorFile(const std::string& path, std::vector<int>* lines = nullptr);
// Atomically, as the images are written.
void writeDescriptorFile(const std::string& path, const std::vector<host::DescriptorItem>& items);

// "drsz" -> the key; false unless the text is four printable ASCII
// characters, the first of them not '#'.
bool parseKey(const std::string& text, host::DescriptorKey* key);
std::string keyText(host::DescriptorKey key);

}  // namespace klhost
