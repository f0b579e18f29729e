// Colour twists and colour-space conversions on float pixels.
//
// Arithmetic is single precision throughout and evaluated in the order the
// formulas are written, so results do not depend on the compiler's choices
// (the build forbids contraction into fused multiply-adds).
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// In place on three planes, each with its own row step:
//   out_i = m[i][0] * in_0 + m[i][1] * in_1 + m[i][2] * in_2 + m[i][3]
// (rows of m are the output channels, the fourth column an offset).
Status colorTwist_32f_P3R(float* const planes[3], const int32_t steps[3], RoiSize roi, const float m[3][4]);

// Interleaved (R, G, B) to (H, L, S), all three in 0..1 for inputs in 0..1.
// Per pixel, mx = max, mn = min, d = mx - mn:
//   L = (mx + mn) * 0.5;
//   d <= 2^-23: H = S = 0;
//   else S = d / (mx + mn) when L <= 0.5, else d / (2 - (mx + mn));
//        H = (G - B) * 60 / d when R = mx, (B - R) * 60 / d + 120 when G = mx,
//        else (R - G) * 60 / d + 240; negative H gets 360 added; H /= 360.
// Out-of-gamut inputs keep the values these formulas give, except that a
// zero denominator of S (mx + mn = 0, or mx + mn = 2, with d above the
// threshold) gives S = 1, the limit from the side where L lies in 0..1,
// instead of an infinity. src may equal dst.
Status rgbToHLS_32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);

// Interleaved (H, L, S) to (R, G, B); expects H, L, S in 0..1.
//   S = 0: R = G = B = L;
//   else m2 = L * (1 + S) when L <= 0.5, else L + S - L * S; m1 = 2L - m2;
//   h = H * 360, v(x) = m1 + (m2 - m1) * x / 60 below 60, m2 below 180,
//   m1 + (m2 - m1) * (240 - x) / 60 below 240, else m1;
//   R = v(h + 120, less 360 above 360), G = v(h), B = v(h - 120, plus 360 below 0).
// src may equal dst.
Status hlsToRGB_32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);

}  // namespace prim
