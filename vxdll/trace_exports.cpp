// The trace controls of the engine library's interface, and the trace part of
// its load-time start-up.
#include <cstdint>

#include "engine_common/trace/trace.h"
#include "vxdll/include/klidravel20.h"

namespace {

__attribute__((constructor)) void traceLibraryLoaded() { kl::startTrace(); }

}  // namespace

// A negative mask is refused and changes nothing.
int32_t klSetupLib(int32_t mask, const char* dir) {
  if (mask < 0) return 0;
  return kl::setTrace(mask, dir);
}

int32_t setDebugTrace(int32_t mask, const char* dir) { return kl::setTrace(mask, dir); }
