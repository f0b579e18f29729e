// The baseline block SADs and the choice of instruction set.
#define VX_SAD_LANES baseline
#include "motion/sad_rows.h"

#include "planes/wide_vectors.h"

namespace vx {
namespace detail {

#ifdef VX_NO_WIDE_VECTORS
namespace avx2 {
int64_t blockSadOf(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h) {
  return baseline::blockSadOf(a, aStep, b, bStep, w, h);
}
int64_t blockSadOf(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h) {
  return baseline::blockSadOf(a, aStep, b, bStep, w, h);
}
}  // namespace avx2
#endif

int64_t blockSad(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h) {
  return usingWideVectors() ? avx2::blockSadOf(a, aStep, b, bStep, w, h)
                            : baseline::blockSadOf(a, aStep, b, bStep, w, h);
}
int64_t blockSad(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h) {
  return usingWideVectors() ? avx2::blockSadOf(a, aStep, b, bStep, w, h)
                            : baseline::blockSadOf(a, aStep, b, bStep, w, h);
}

}  // namespace detail
}  // namespace vx
