/*
 * Converts one row of 16-bit ARGB pixels to Y, Cb and Cr shorts in a restrict-qualified loop,
 * which the public entry only forwards to.
 */
#include "colour/ycbcr_rows_16s.h"

namespace vx {
namespace {

// floatsToShorts' rounding (this file also builds with -fno-trapping-math).
inline int16_t toShort(float v) {
  // Clamps to the short range, then rounds to nearest with ties to even by adding and subtracting
  // 1.5 x 2^23; NaN, the only value for which v == v fails, gives 0.
  constexpr float kLow = -32768.f, kHigh = 32767.f, kRound = 12582912.f;  // 1.5 x 2^23
  float c = v < kHigh ? v : kHigh;
  c = c > kLow ? c : kLow;
  c = v == v ? c : 0.f;
  return static_cast<int16_t>(static_cast<int32_t>((c + kRound) - kRound));
}

void rowToYCbCr(const int16_t* __restrict argb, int16_t* __restrict y, int16_t* __restrict cb,
                int16_t* __restrict cr, int32_t w) {
  constexpr float kSpan = 32767.f;
  const float offsetY = kSpan * 0.0627451f, offsetC = kSpan * 0.5019608f;
  for (int32_t x = 0; x < w; ++x) {
    // Sample 0 of each pixel is skipped, and the parentheses below keep the additions in the
    // stated order.
    const float r = static_cast<float>(argb[4 * x + 1]), g = static_cast<float>(argb[4 * x + 2]),
                b = static_cast<float>(argb[4 * x + 3]);
    y[x] = toShort(((r * 0.257f + g * 0.504f) + b * 0.098f) + offsetY);
    cb[x] = toShort(((r * -0.148f + g * -0.291f) + b * 0.439f) + offsetC);
    cr[x] = toShort(((r * 0.439f + g * -0.368f) + b * -0.071f) + offsetC);
  }
}

}  // namespace

void argbRowToYCbCr_16s(const int16_t* argb, int16_t* y, int16_t* cb, int16_t* cr, int32_t w) {
  rowToYCbCr(argb, y, cb, cr, w);
}

}  // namespace vx
