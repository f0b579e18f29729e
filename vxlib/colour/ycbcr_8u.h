// 8-bit studio-range YCbCr (BT.601) conversions of three planes, computed in
// single precision with the coefficients of the float conversions and
// rounded to nearest (halves to even), saturated to 0..255:
//   Y = 0.257 R + 0.504 G + 0.098 B + 16, Cb = -0.148 R - 0.291 G + 0.439 B + 128,
//   Cr = 0.439 R - 0.368 G - 0.071 B + 128;
//   R = 1.164 (Y-16) + 1.596 (Cr-128), G = 1.164 (Y-16) - 0.813 (Cr-128) - 0.392 (Cb-128),
//   B = 1.164 (Y-16) + 2.017 (Cb-128).
#pragma once

#include <cstdint>

#include "platform/prim/prim.h"

namespace vx {
namespace detail {

// Three planes, each with its own first pixel and row step.
struct Planes8 {
  uint8_t* p[3];
  int32_t step[3];
};
struct ConstPlanes8 {
  const uint8_t* p[3];
  int32_t step[3];
};

void ycbcrToRGB_8u(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi);
void rgbToYCbCr_8u(ConstPlanes8 src, Planes8 dst, prim::RoiSize roi);

// Weighted grey of three samples: round(0.257 a + 0.504 b + 0.098 c), then
// 16 added with saturation at 255.
uint8_t studioLuma(uint8_t a, uint8_t b, uint8_t c);

}  // namespace detail
}  // namespace vx
