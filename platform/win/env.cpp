#include "platform/win/env.h"

#include <cstdlib>

namespace win {

std::optional<std::string> getEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

bool hasEnv(const std::string& name) { return std::getenv(name.c_str()) != nullptr; }

bool putEnv(const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  // setenv copies both strings, unlike putenv, which would keep a pointer
  // into memory that goes away when the plug-in is unloaded.
  return setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1) == 0;
}

}  // namespace win
