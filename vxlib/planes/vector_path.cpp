#include "planes/vector_path.h"

#include <atomic>

namespace vx {
namespace {

bool processorHasWide() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<int>& currentPath() {
  static std::atomic<int> path{static_cast<int>(processorHasWide() ? VectorPath::Wide : VectorPath::Baseline)};
  return path;
}

}  // namespace

VectorPath vectorPath() { return static_cast<VectorPath>(currentPath().load(std::memory_order_relaxed)); }

bool vectorPathAvailable(VectorPath path) { return path == VectorPath::Baseline || processorHasWide(); }

bool setVectorPath(VectorPath path) {
  if (!vectorPathAvailable(path)) return false;
  currentPath().store(static_cast<int>(path), std::memory_order_relaxed);
  return true;
}

}  // namespace vx
