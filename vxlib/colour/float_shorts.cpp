/*
 * Narrows float rows to shorts one row at a time. Each sample is clamped, NaN is sent to 0, and
 * the result is rounded by the 1.5 x 2^23 add and subtract.
 */
#include "colour/float_shorts.h"

#include "platform/prim/prim.h"

namespace vx {
namespace {

void floatRowToShorts(const float* __restrict s, int16_t* __restrict d, int32_t w) {
  constexpr float kLow = -32768.f, kHigh = 32767.f, kRound = 12582912.f;  // 1.5 x 2^23
  for (int32_t x = 0; x < w; ++x) {
    const float v = s[x];
    float c = v < kHigh ? v : kHigh;
    c = c > kLow ? c : kLow;
    // A NaN fails both comparisons above and would end as 32767; v == v is false only for NaN,
    // which this line sets to 0.
    c = v == v ? c : 0.f;
    const float r = (c + kRound) - kRound;
    d[x] = static_cast<int16_t>(static_cast<int32_t>(r));
  }
}

}  // namespace

void floatsToShorts(const float* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi) {
  for (int32_t y = 0; y < roi.height; ++y)
    floatRowToShorts(prim::rowPtr(src, srcStep, y), prim::rowPtr(dst, dstStep, y), roi.width);
}

}  // namespace vx
