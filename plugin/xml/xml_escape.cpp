/*
 * Moves texts between the escaped form held in the tree and plain text, and converts numbers.
 * XmlEscape maps one byte at a time. XmlUnescape scans for '&' and either decodes a numeric
 * reference through digitValue and appendUtf8, matches one of the five named entities, or copies
 * the '&' unchanged. xmlAtoi reads a decimal integer that clamps to the int range instead of
 * overflowing.
 */
#include "plugin/xml/xml_escape.h"

#include <climits>
#include <cstdint>

namespace plugin {

namespace {

struct NamedEntity {
  std::string_view entity;
  char character;
};

// Every entity begins with '&' and none is a prefix of another, so the order of this table does
// not change which one matches.
constexpr NamedEntity kNamedEntities[] = {
    {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'},
};

int digitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Values are at most 0xFFFF, so at most three bytes are written; for example 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t unit) {
  if (unit == 0) return;
  if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view xmlCString(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    switch (char c = text[i]) {
      case '&':
        // So a numeric reference such as "&#38;" passes through escaping unchanged and reads back
        // as '&'.
        out += (i + 1 < text.size() && text[i + 1] == '#') ? "&" : "&amp;";
        break;
      case '>': out += "&gt;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    if (i + 1 < n && text[i + 1] == '#') {
      size_t j = i + 2;
      const bool hex = j < n && (text[j] == 'x' || text[j] == 'X');
      if (hex) ++j;
      // Only the low 16 bits count, so the value is kept modulo 2^16 and
      // any number of digits is read without overflow.
      uint32_t value = 0;
      // For example, "&#x41;" reads the digits 4 and 1 as 0x41 and writes 'A'; "&#65536;" wraps to
      // 0 and writes nothing.
      for (int d; j < n && (d = digitValue(text[j], hex)) >= 0; ++j) value = (value * (hex ? 16 : 10) + d) & 0xFFFF;
      if (j < n) ++j;  // the terminator, normally ';'
      appendUtf8(out, value);
      i = j;
      continue;
    }
    bool matched = false;
    for (const NamedEntity& e : kNamedEntities) {
      if (text.substr(i, e.entity.size()) == e.entity) {
        out += e.character;
        i += e.entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

int xmlAtoi(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The negative limit is 2147483648, so "-2147483648" yields INT_MIN exactly; anything larger in
  // magnitude sticks at the limit.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;  // stays saturated for the remaining digits
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace plugin
