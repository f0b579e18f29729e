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

// The one text for a host buffer that cannot be used (not delivered, or
// short of the rectangle in force), raised after a trace record that says
// whose it was (`who`: "preview", "thumbnails", ...) and which `cause`.
[[noreturn]] void raiseCannotGetImage(const char* who, const char* cause);

}  // namespace plugin
