// A value from the command line or a file as klhost's messages show it: in
// quotes, cut to its first 40 characters ("..." marks the cut), control
// characters as '?', so a hostile value cannot flood or garble the terminal.
#pragma once

#include <string>

namespace klhost {

inline std::string quoted(const std::string& value) {
  constexpr size_t kShown = 40;
  std::string s = value.size() > kShown ? value.substr(0, kShown) : value;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return "'" + s + (value.size() > kShown ? "...'" : "'");
}

}  // namespace klhost
