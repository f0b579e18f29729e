// The block SADs of the motion searches (sad_rows.h), on the baseline
// instruction set or on AVX2 when planes/wide_vectors.h allows it; the same
// sums either way.
#pragma once

#include <cstdint>

namespace vx {
namespace detail {

int64_t blockSad(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h);
int64_t blockSad(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h);

namespace baseline {
int64_t blockSadOf(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h);
int64_t blockSadOf(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h);
}  // namespace baseline
namespace avx2 {
int64_t blockSadOf(const uint8_t* a, int32_t aStep, const uint8_t* b, int32_t bStep, int32_t w, int32_t h);
int64_t blockSadOf(const int16_t* a, int32_t aStep, const int16_t* b, int32_t bStep, int32_t w, int32_t h);
}  // namespace avx2

}  // namespace detail
}  // namespace vx
