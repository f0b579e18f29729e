/*
 * Keeps the one wide-vector switch. The processor's AVX2 support is probed once and cached, and
 * wide kernels run only while it holds and allowWideVectors has not turned them off.
 */
#include "planes/wide_vectors.h"

#include <atomic>

namespace vx {
namespace detail {
namespace {

std::atomic<bool> wideAllowed{true};

}  // namespace

bool processorHasWideVectors() {
#ifdef VX_NO_WIDE_VECTORS
  return false;
#else
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#endif
}
// exchange stores the new setting and hands back the old one in a single atomic step.
bool allowWideVectors(bool allow) { return wideAllowed.exchange(allow); }
bool usingWideVectors() { return processorHasWideVectors() && wideAllowed.load(std::memory_order_relaxed); }

}  // namespace detail
}  // namespace vx
