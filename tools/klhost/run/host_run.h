// What klhost does once its command line is read: find and check the
// plug-in, read the image, run the selectors as a photo host replays a
// script, and write the result.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/filter_host.h"
#include "tools/klhost/command/options.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/process/run_hooks.h"
#include "tools/klhost/run/exit_codes.h"

namespace klhost {

// 16-bit file samples (0..65535) to the host's range (0..32768) and back,
// both rounded to nearest.
inline uint16_t fileToHost16(uint32_t v) { return uint16_t((uint64_t(v) * 65536 + 65535) / 131070); }
inline uint16_t hostToFile16(uint32_t h) {
  uint64_t v = (uint64_t(h) * 131070 + 32768) / 65536;
  return uint16_t(v > 65535 ? 65535 : v);
}

// The file's samples as the host's image.
host::HostImage toHostImage(const FileImage& file);
// The same for a run: an 8-bit RGB image's samples are moved rather than
// copied, and `file` is left without samples.
host::HostImage moveToHostImage(FileImage& file);
// The source with the host image's pixels inside `rect` written back; a
// source left without samples by moveToHostImage takes the image's whole.
FileImage fromHostImage(FileImage source, host::HostImage image, const host::Rect16& rect);

// A host result as a person reads it.
std::string describeResult(int16_t code, const std::string& errorString);

// The whole program; returns the exit status. Messages go to standard error.
// The shipped klhost runs with no hooks; its test build sets them.
int runKlhost(const Options& options, const std::string& selfFolder, const RunHooks& hooks = {});

}  // namespace klhost
