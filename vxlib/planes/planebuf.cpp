#include "planes/planebuf.h"

#include <limits>

#include "platform/prim/alloc.h"

namespace vx {
namespace detail {

void* allocatePlaneRows(int32_t width, int32_t height, int64_t elementBytes, int32_t rowsPerHeight, int32_t* step) {
  *step = 0;
  if (isEmptySize(width, height)) return nullptr;
  // The pixel count is tested as a true product (a 32-bit product of two
  // large sides can wrap to 0 and would silently allocate nothing).
  const int64_t rowBytes = static_cast<int64_t>(width) * elementBytes;
  const int64_t rows = static_cast<int64_t>(height) * rowsPerHeight;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (width < 0 || height < 0 || rowBytes > kMax || rows > kMax) throw MemoryException();
  int32_t stride = 0;
  void* block = prim::imageMalloc(static_cast<int32_t>(rowBytes), static_cast<int32_t>(rows), &stride);
  if (block == nullptr) throw MemoryException();
  *step = stride;
  return block;
}

void freePlaneRows(void* block) noexcept { prim::imageFree(block); }

}  // namespace detail
}  // namespace vx
