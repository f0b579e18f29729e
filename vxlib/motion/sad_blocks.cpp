// Sums of absolute differences of two blocks, row by row in 32-bit sums
// (exact while the row's width times the largest difference stays below
// 2^31, in 64 bits otherwise), added up in 64 bits; the byte rows are the
// vectoriser's sum-of-absolute-differences pattern, the short rows take
// |a - b| as unsigned max - min. Built once for each vector path.
#include "motion/sad_blocks.h"

#include <cstddef>

#include "planes/vector_path.h"

namespace vx {
namespace detail {
namespace {

inline int32_t rowSad(const uint8_t* __restrict a, const uint8_t* __restrict b, int32_t w) {
  int32_t row = 0;
  for (int32_t x = 0; x < w; ++x) {
    const int32_t d = int32_t(a[x]) - int32_t(b[x]);
    row += d < 0 ? -d : d;
  }
  return row;
}
inline int32_t rowSad(const int16_t* __restrict a, const int16_t* __restrict b, int32_t w) {
  uint32_t row = 0;
  for (int32_t x = 0; x < w; ++x) {
    const int16_t hi = a[x] > b[x] ? a[x] : b[x], lo = a[x] > b[x] ? b[x] : a[x];
    row += static_cast<uint16_t>(static_cast<uint16_t>(hi) - static_cast<uint16_t>(lo));
  }
  return static_cast<int32_t>(row);
}
template <class T>
int64_t rowSadWide(const T* a, const T* b, int32_t w) {
  int64_t row = 0;
  for (int32_t x = 0; x < w; ++x) {
    const int64_t d = int64_t(a[x]) - int64_t(b[x]);
    row += d < 0 ? -d : d;
  }
  return row;
}

template <class T>
int64_t blockSadRows(const T* a, int32_t aStep, const T* b, int32_t bStep, int32_t w, int32_t h) {
  constexpr int64_t kLargestDifference = sizeof(T) == 1 ? 255 : 65535;
  const bool narrow = int64_t(w) * kLargestDifference <= 2147483647;
  int64_t total = 0;
  for (int32_t y = 0; y < h; ++y) {
    const T* ra = reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(a) + ptrdiff_t(y) * aStep);
    const T* rb = reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(b) + ptrdiff_t(y) * bStep);
    total += narrow ? int64_t(rowSad(ra, rb, w)) : rowSadWide(ra, rb, w);
  }
  return total;
}

template <class T>
VX_KERNEL_BASELINE int64_t blockSadBaseline(const T* a, int32_t aStep, const T* b, int32_t bStep, int32_t w,
                                            int32_t h) {
  return blockSadRows(a, aStep, b, bStep, w, h);
}
template <class T>
VX_KERNEL_WIDE int64_t blockSadWide(const T* a, int32_t aStep, const T* b, int32_t bStep, int32_t w, int32_t h) {
  return blockSadRows(a, aStep, b, bStep, w, h);
}

}  // namespace

int64_t blockSad(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h) {
  return dispatchKernel(&blockSadBaseline<uint8_t>, &blockSadWide<uint8_t>, a, aStep, b, bStep, w, h);
}
int64_t blockSad(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h) {
  return dispatchKernel(&blockSadBaseline<int16_t>, &blockSadWide<int16_t>, a, aStep, b, bStep, w, h);
}

}  // namespace detail
}  // namespace vx
