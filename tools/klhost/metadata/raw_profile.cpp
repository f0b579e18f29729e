/*
 * Converts between the raw-profile text and its bytes. Reading skips the name line, parses the
 * decimal length and collects hex digit pairs, ignoring blanks; writing produces the same layout,
 * 36 bytes to a line.
 */
#include "tools/klhost/metadata/raw_profile.h"

#include <cctype>

namespace klhost {

namespace {

bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool rawProfileBytes(const std::string& text, size_t maxBytes, std::vector<uint8_t>& bytes) {
  size_t at = 0;
  const size_t n = text.size();
  while (at < n && blank(text[at])) ++at;
  // The profile's name runs to the end of its line: exiftool's has a space
  // in it ("IPTC profile").
  while (at < n && text[at] != '\n') ++at;
  while (at < n && blank(text[at])) ++at;
  size_t length = 0, digits = 0;
  for (; at < n && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
    length = length * 10 + size_t(text[at] - '0');
    // Checked after each digit, so the length never passes maxBytes and the reserve below is
    // bounded by it.
    if (length > maxBytes) return false;
  }
  if (digits == 0) return false;
  bytes.clear();
  bytes.reserve(length);
  int high = -1;
  // Stops once `length` bytes are collected, ignoring any text after them. A lone high digit at
  // the end adds no byte.
  for (; at < n && bytes.size() < length; ++at) {
    if (blank(text[at])) continue;
    const int d = hexDigit(text[at]);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(uint8_t(high << 4 | d));
      high = -1;
    }
  }
  // Too few digits fails: a length of 3 with the digits "abcd" gives 2 bytes and returns false.
  return bytes.size() == length;
}

std::string rawProfileText(const std::string& name, const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string length = std::to_string(bytes.size());
  // The length is right-aligned in eight columns: 1234 is written as four spaces and then "1234".
  std::string text = "\n" + name + "\n" + std::string(length.size() < 8 ? 8 - length.size() : 0, ' ') + length;
  text.reserve(text.size() + bytes.size() * 2 + bytes.size() / 36 + 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // A newline before every 36th byte gives lines of 72 digits; the first data line starts after
    // the length.
    if (i % 36 == 0) text += '\n';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text + "\n";
}

}  // namespace klhost
