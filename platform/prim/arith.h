// Arithmetic, statistics, comparison and masked copies on one-channel
// regions of interest (the conventions of prim.h hold: status results, steps
// in bytes, nothing written when the arguments are refused).
//
// Names: `_I` marks the in-place forms (srcDst is read and written), `C` a
// constant operand. Integer results saturate to the element type; the scaled
// integer multiplies divide by 2^shift rounding half to even.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// Rounds v / 2^shift to nearest with halves to even (shift 0..30). Works for
// negative v too (the remainder is taken against the floor).
inline int64_t shiftRoundHalfEven(int64_t v, int shift) {
  if (shift <= 0) return v;
  const int64_t q = v >> shift;  // floor
  const int64_t r = v - q * (int64_t(1) << shift);
  const int64_t half = int64_t(1) << (shift - 1);
  return (r > half || (r == half && (q & 1))) ? q + 1 : q;
}

// ---- 8-bit unsigned ----
Status addC_8u_I(uint8_t value, uint8_t* srcDst, int32_t step, RoiSize roi);     // x + value, saturated at 255
Status subC_8u_I(uint8_t value, uint8_t* srcDst, int32_t step, RoiSize roi);     // x - value, saturated at 0
Status subCRev_8u_I(uint8_t value, uint8_t* srcDst, int32_t step, RoiSize roi);  // value - x, saturated at 0
// srcDst = srcDst - src, saturated at 0.
Status sub_8u_I(const uint8_t* src, int32_t srcStep, uint8_t* srcDst, int32_t srcDstStep, RoiSize roi);
// dst = src1 - src2, saturated at 0.
Status sub_8u(const uint8_t* src1, int32_t src1Step, const uint8_t* src2, int32_t src2Step, uint8_t* dst,
              int32_t dstStep, RoiSize roi);
// x * value / 2^shift, rounded half to even, saturated at 255.
Status mulCScale_8u_I(uint8_t value, int shift, uint8_t* srcDst, int32_t step, RoiSize roi);
// srcDst * src / 2^shift, rounded half to even, saturated at 255.
Status mulScale_8u_I(const uint8_t* src, int32_t srcStep, uint8_t* srcDst, int32_t srcDstStep, int shift,
                     RoiSize roi);
Status min_8u(const uint8_t* src, int32_t step, RoiSize roi, uint8_t* minimum);
Status max_8u(const uint8_t* src, int32_t step, RoiSize roi, uint8_t* maximum);
// Additive composition with constant alphas: dst = min(255, div(src1 * alpha1)
// + div(src2 * alpha2)), div(x) = (x + (x >> 8) + 1) >> 8.
Status alphaCompCPlus_8u(const uint8_t* src1, int32_t src1Step, uint8_t alpha1, const uint8_t* src2,
                         int32_t src2Step, uint8_t alpha2, uint8_t* dst, int32_t dstStep, RoiSize roi);

// ---- 32-bit float ----
Status mulC_32f_I(float value, float* srcDst, int32_t step, RoiSize roi);
Status addC_32f_I(float value, float* srcDst, int32_t step, RoiSize roi);
Status subC_32f_I(float value, float* srcDst, int32_t step, RoiSize roi);     // x - value
Status subCRev_32f_I(float value, float* srcDst, int32_t step, RoiSize roi);  // value - x
Status add_32f_I(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, RoiSize roi);  // srcDst + src
Status sub_32f_I(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, RoiSize roi);  // srcDst - src
Status mul_32f_I(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, RoiSize roi);  // srcDst * src
Status abs_32f_I(float* srcDst, int32_t step, RoiSize roi);
// Smallest and largest value of the region; NaNs are skipped (a region of
// NaNs only gives NaN).
Status min_32f(const float* src, int32_t step, RoiSize roi, float* minimum);
Status max_32f(const float* src, int32_t step, RoiSize roi, float* maximum);

// ---- comparison and masked copies ----
enum class Cmp { Less, LessEq, Eq, GreaterEq, Greater };

// mask = 255 where (src1 op src2), else 0. A comparison with NaN is false.
Status compare_8u(const uint8_t* src1, int32_t src1Step, const uint8_t* src2, int32_t src2Step, uint8_t* mask,
                  int32_t maskStep, RoiSize roi, Cmp op);
Status compare_32f(const float* src1, int32_t src1Step, const float* src2, int32_t src2Step, uint8_t* mask,
                   int32_t maskStep, RoiSize roi, Cmp op);
// mask = 255 where (src op value), else 0.
Status compareC_32f(const float* src, int32_t srcStep, float value, uint8_t* mask, int32_t maskStep, RoiSize roi,
                    Cmp op);
// dst = src where mask is non-zero; dst unchanged elsewhere.
Status copyMasked_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                     const uint8_t* mask, int32_t maskStep);
Status copyMasked_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi,
                      const uint8_t* mask, int32_t maskStep);

}  // namespace prim
