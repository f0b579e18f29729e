// Allocation helpers of the max-tree filter: every block comes from the
// heap's fault-switched allocator, with sizes checked in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/prim/alloc.h"

namespace maxtree {

// Largest pixel count the 32-bit pixel and node indices can address.
constexpr int64_t kMaxPixels = std::numeric_limits<int32_t>::max();

// count elements of `size` bytes, or null on overflow, a zero size or no memory.
inline void* allocBlock(int64_t count, std::size_t size) {
  if (count <= 0 || size == 0) return nullptr;
  if (static_cast<uint64_t>(count) > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  // The filters touch their blocks fresh: the heap puts large ones on huge pages.
  return prim::heapMalloc(static_cast<std::size_t>(count) * size);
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
