// The block SADs built for AVX2 (this file alone is compiled with -mavx2;
// sad_blocks.cpp calls it only on processors that have it).
#define VX_SAD_LANES avx2
#include "motion/sad_rows.h"

#include "motion/sad_blocks.h"

namespace vx {
namespace detail {
namespace avx2 {
int64_t blockSadOf(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h) {
  return blockSad(a, aStep, b, bStep, w, h);
}
int64_t blockSadOf(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h) {
  return blockSad(a, aStep, b, bStep, w, h);
}
}  // namespace avx2
}  // namespace detail
}  // namespace vx
