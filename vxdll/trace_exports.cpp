// The trace controls of the engine library's interface, and the trace part of
// its load-time start-up.
#include <cstdint>

#include "vxdll/trace/trace.h"

#define KL_TRACE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor)) void traceLibraryLoaded() { kl::startTrace(); }

}  // namespace

// A negative mask is refused and changes nothing.
KL_TRACE_EXPORT int32_t klSetupLib(int32_t mask, const char* dir) {
  if (mask < 0) return 0;
  return kl::setTrace(mask, dir);
}

KL_TRACE_EXPORT int32_t setDebugTrace(int32_t mask, const char* dir) { return kl::setTrace(mask, dir); }
