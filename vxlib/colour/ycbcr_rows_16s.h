// 16-bit ARGB rows straight to Y, Cb and Cr shorts in one pass, with the
// single-precision operations of rgbToYCbCr_32f (span 32767) in their order
// and floatsToShorts' rounding: for R, G, B the samples 1, 2, 3 of a pixel,
//   Y  = ((0.257 R + 0.504 G) + 0.098 B) + 32767 x 0.0627451
//   Cb = ((-0.148 R - 0.291 G) + 0.439 B) + 32767 x 0.5019608
//   Cr = ((0.439 R - 0.368 G) - 0.071 B) + 32767 x 0.5019608
// each product and sum rounded to single precision as the plane-by-plane
// form rounds them, so the results are the same bits without its float
// planes.
#pragma once

#include <cstdint>

namespace vx {

void argbRowToYCbCr_16s(const int16_t* argb, int16_t* y, int16_t* cb, int16_t* cr, int32_t w);

}  // namespace vx
