// Allocation helpers of the max-tree filter: every block comes from the
// heap's fault-switched allocator, with sizes checked in 64 bits.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/prim/alloc.h"

namespace maxtree {

// Largest pixel count the 32-bit pixel and node indices can address.
constexpr int64_t kMaxPixels = std::numeric_limits<int32_t>::max();

// Asks for huge pages under the whole 2 MB pages of a large block: the
// filters touch their blocks fresh, and a fault per 4 KB page costs more
// than the flood of the page's pixels on a virtual machine.
inline void preferHugePages(void* block, std::size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (!block || bytes < 2 * kHuge) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// count elements of `size` bytes, or null on overflow, a zero size or no memory.
inline void* allocBlock(int64_t count, std::size_t size) {
  if (count <= 0 || size == 0) return nullptr;
  if (static_cast<uint64_t>(count) > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(count) * size;
  void* block = prim::heapMalloc(bytes);
  preferHugePages(block, bytes);
  return block;
}

inline void* allocZeroed(int64_t count, std::size_t size) {
  void* p = allocBlock(count, size);
  if (p) std::memset(p, 0, static_cast<std::size_t>(count) * size);
  return p;
}

template <class T>
T* allocArray(int64_t count) {
  return static_cast<T*>(allocBlock(count, sizeof(T)));
}

template <class T>
T* allocZeroedArray(int64_t count) {
  return static_cast<T*>(allocZeroed(count, sizeof(T)));
}

inline void release(void* p) { prim::heapFree(p); }

// The threshold of the direct rule: `area` truncated toward zero. Values at or
// below 0 keep every node, values past any possible area remove every node
// but the root; NaN keeps every node.
inline int64_t thresholdOf(double area) {
  if (!(area == area)) return 0;
  if (area <= -1.0) return -1;
  if (area >= 2147483648.0) return int64_t{1} << 31;
  return static_cast<int64_t>(area);
}

}  // namespace maxtree
