// Escaping of the XML store. Names, values and node texts are kept in the
// escaped form in which they stand in a file; these two functions move a
// text between that form and the plain one. Texts cross the interface as C
// strings, so a text ends at its first NUL byte (see xmlCString).
#pragma once

#include <string>
#include <string_view>

namespace plugin {

// '&' -> "&amp;" (unless the next character is '#', so that a numeric
// character reference handed in passes unchanged), '>' -> "&gt;",
// '<' -> "&lt;", '"' -> "&quot;", '\'' -> "&apos;"; every other byte as is.
std::string XmlEscape(std::string_view text);

// Numeric references "&#x..;" and "&#..;" become the UTF-8 form of the low
// 16 bits of their value (one UTF-16 code unit; 0 writes nothing); the
// character after the digits is consumed whatever it is. The five named
// entities above become their characters; any other '&' stays as it is.
std::string XmlUnescape(std::string_view text);

// atoi without its undefined overflow: leading white space, an optional
// sign, decimal digits; 0 when there are none; saturates at the int range.
int xmlAtoi(std::string_view text);

// The text up to its first NUL byte (all of it when there is none).
std::string_view xmlCString(std::string_view text);

}  // namespace plugin
