/*
 * Allocates the pixel block of an image, with its extra guard row, from the image allocator or
 * else the heap. The caller keeps the returned flag so that the release goes to the matching
 * allocator.
 */
#include "klenhlib/img.h"

#include <limits>

#include "platform/prim/alloc.h"

namespace imgdetail {

void* allocateBlock(int64_t rowBytes, int32_t width, int32_t height, int32_t* stride, bool* fromImageAllocator) {
  // The size code names the first side above 3000, checking width before height; otherwise the
  // code is the general allocation one.
  auto failure = [&]() -> int {
    if (width > 3000) return kl::KLE_IMAGE_WIDTH;
    if (height > 3000) return kl::KLE_IMAGE_HEIGHT;
    return kl::KLE_IMAGE_ALLOC;
  };
  if (width < 0 || height < 0) kl::raise(kl::KLE_IMAGE_ALLOC);
  if (rowBytes > std::numeric_limits<int32_t>::max() - 48) kl::raise(failure());

  *stride = static_cast<int32_t>(rowBytes);
  void* block = prim::imageMalloc(static_cast<int32_t>(rowBytes), height + 1, stride);
  if (block) {
    *fromImageAllocator = true;
    return block;
  }
  // Heap fallback: the primary allocator's stride plus 16 bytes (a zero
  // stride becomes 16).
  *stride = (*stride / 16) * 16 + 16;
  *fromImageAllocator = false;
  const uint64_t bytes = static_cast<uint64_t>(*stride) * (static_cast<uint64_t>(height) + 1);
  block = prim::heapMalloc(static_cast<std::size_t>(bytes));
  if (!block) kl::raise(failure());
  return block;
}

void releaseBlock(void* block, bool fromImageAllocator) noexcept {
  if (!block) return;
  if (fromImageAllocator)
    prim::imageFree(block);
  else
    prim::heapFree(block);
}

}  // namespace imgdetail
