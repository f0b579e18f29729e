// Load-time start-up of the engine library.
#pragma once

namespace kl {
// Switches flush-to-zero and denormals-are-zero on for the calling thread, so
// that results never depend on denormal arithmetic.
void enableFlushToZero();
// True when both modes are on for the calling thread.
bool flushToZeroEnabled();
// Marks the OpenMP runtime this library is linked with as never to be
// unloaded. A host may free the library while the runtime's worker threads
// wait for work inside the runtime's code; with the runtime kept mapped they
// wait on harmlessly and serve the next load. The library itself is still
// freed, so its own state (the trace settings) starts fresh at every load.
void pinOpenMpRuntime();
}  // namespace kl
