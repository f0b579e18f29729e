// Load-time start-up of the engine library.
#pragma once

namespace kl {
// Switches flush-to-zero and denormals-are-zero on for the calling thread, so
// that results never depend on denormal arithmetic.
void enableFlushToZero();
// True when both modes are on for the calling thread.
bool flushToZeroEnabled();
}  // namespace kl
