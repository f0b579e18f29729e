/*
 * Reads a control's text as a double or an int: surrounding blanks are trimmed, the rest must
 * parse completely and in range, and `out` is changed only on success.
 */
#include "platform/ui/number_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ui {

namespace {

std::string trimmed(const std::string& s) {
  // When the text is all blanks both finds give npos and the result is empty; for "  12 " a is 2
  // and b is 3, giving "12".
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

bool readReal(const std::string& text, double& out) {
  std::string t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  // strtod and strtol set errno only on failure, so it is cleared first to tell a range error
  // apart.
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

bool readInteger(const std::string& text, int& out) {
  std::string t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  // Where long is wider than int, strtol accepts values such as 3000000000, which the
  // INT_MIN/INT_MAX test rejects.
  if (end != t.c_str() + t.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = int(v);
  return true;
}

}  // namespace ui
