#include "tools/klhost/xmp_packet.h"

#include <cstring>

namespace klhost {

namespace {

// Longest value looked at: a number with blanks around it.
constexpr size_t kLongestValue = 16;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the value that follows the name at `at` lies, or false: an
// attribute's between its quotes, an element's up to its next '<'.
bool valueAfterName(const std::string& p, size_t at, bool element, size_t& begin, size_t& end) {
  size_t i = at;
  char close = '<';
  if (element) {
    while (i < p.size() && blank(p[i])) ++i;
    if (i >= p.size() || p[i] != '>') return false;
    ++i;
  } else {
    while (i < p.size() && blank(p[i])) ++i;
    if (i >= p.size() || p[i] != '=') return false;
    ++i;
    while (i < p.size() && blank(p[i])) ++i;
    if (i >= p.size() || (p[i] != '"' && p[i] != '\'')) return false;
    close = p[i++];
  }
  begin = i;
  while (i < p.size() && i - begin <= kLongestValue && p[i] != close) ++i;
  if (i >= p.size() || p[i] != close) return false;
  end = i;
  return true;
}

}  // namespace

std::string xmpWithOrientationOne(const std::string& packet) {
  static const char kName[] = "tiff:Orientation";
  const size_t nameLength = sizeof kName - 1;
  std::string out;
  out.reserve(packet.size());
  size_t copied = 0;
  for (size_t at = packet.find(kName); at != std::string::npos; at = packet.find(kName, at + nameLength)) {
    // An element's opening tag, or an attribute (a blank before it); not a closing tag.
    const bool element = at > 0 && packet[at - 1] == '<';
    if (!element && (at == 0 || !blank(packet[at - 1]))) continue;
    size_t begin = 0, end = 0;
    if (!valueAfterName(packet, at + nameLength, element, begin, end)) continue;
    out.append(packet, copied, begin - copied);
    out += '1';
    copied = end;
    at = end > at + nameLength ? end - nameLength : at;
  }
  out.append(packet, copied, std::string::npos);
  return out;
}

}  // namespace klhost
