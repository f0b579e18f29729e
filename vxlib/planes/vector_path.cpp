/*
 * Holds the process-wide vector path switch. The AVX2 probe runs once and its result is cached.
 * The wide path is in force only where that probe succeeds and the switch is still on.
 */
#include "planes/vector_path.h"

#include <atomic>

namespace vx {
namespace detail {
namespace {

std::atomic<bool> wideSelected{true};

}  // namespace

bool processorHasWideVectors() {
#if VX_WIDE_KERNELS
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}
bool wideVectorsSelected() { return processorHasWideVectors() && wideSelected.load(std::memory_order_relaxed); }
void selectWideVectors(bool wide) { wideSelected.store(wide); }

}  // namespace detail
}  // namespace vx
