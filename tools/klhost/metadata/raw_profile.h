// ImageMagick's text form of a profile in a PNG text chunk keyed
// "Raw profile type NAME" (exiftool and libvips read it too): a newline,
// the profile's name on a line of its own, its length in bytes, then its
// bytes as hexadecimal digits, 72 to a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace klhost {

// The text chunks' keyword before the profile's name.
constexpr char kRawProfileKeyword[] = "Raw profile type ";

// The bytes a profile's text stands for; false where it is not that form,
// its digits fall short of its length, or the length passes `maxBytes`.
bool rawProfileBytes(const std::string& text, size_t maxBytes, std::vector<uint8_t>& bytes);

// The text of a profile named `name`, as ImageMagick writes it.
std::string rawProfileText(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace klhost
