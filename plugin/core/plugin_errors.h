// How failures travel inside the plug-in: as a text, which reaches the host
// as its error string with kReportErrorStringErr, or as a 16-bit host result
// code. PluginMain turns anything else into -1.
#pragma once

#include <cstdint>
#include <string>

namespace plugin {

struct TextError {
  std::string text;
};

struct HostCodeError {
  int16_t code;
};

[[noreturn]] inline void raiseText(const std::string& text) { throw TextError{text}; }
[[noreturn]] inline void raiseCode(int16_t code) { throw HostCodeError{code}; }

}  // namespace plugin
