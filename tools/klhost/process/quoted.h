// Text from the command line or a file as klhost's messages show it, so a
// hostile value cannot flood or garble the terminal: control characters
// (C0, DEL, and C1 as UTF-8 writes them) become '?'.
#pragma once

#include <string>

namespace klhost {

// The text on one line of the terminal, each control character as '?'.
inline std::string printable(const std::string& text) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F (C2 80..C2 9F): a terminal may take U+009B as CSI.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (c1) ++i;
    s += c < 0x20 || c == 0x7F || c1 ? '?' : text[i];
  }
  return s;
}

// A value in quotes, cut to its first 40 characters ("..." marks the cut).
inline std::string quoted(const std::string& value) {
  constexpr size_t kShown = 40;
  return "'" + printable(value.size() > kShown ? value.substr(0, kShown) : value) +
         (value.size() > kShown ? "...'" : "'");
}

}  // namespace klhost
