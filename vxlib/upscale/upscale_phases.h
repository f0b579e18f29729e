// Single-frame two-times up-scaling of YCbCr images (planes Y, Cb, Cr).
//
// upscalePhases_8u / _16s (source, p00, p10, p01, p11, strengths, base
// weights, clampSecond): each phase image starts as the polyphase
// interpolation of the source (polyphase.h) and, when its strength is above
// 0.1, is refined twice by PhaseRefiner (the second pass with 0.75 times the
// strength, the same base weight). Phases (1,0), (0,1) and (1,1) use the
// 5 x 5 median of the pair differences and are clamped against their (0,0)
// neighbours (clampOvershoot3, border 6) after the first pass, and after the
// second too when clampSecond is not 0. Base weights are the weight of the
// current estimate: for bytes a fraction of the largest pair weight (254),
// multiplied by 255; for shorts used as they are (largest pair weight 1).
// Results: 1 done; 0 refused with nothing written: a source smaller than
// 13 x 13, a phase image smaller than the source, records without their
// pixels, or a phase image that is the source or another phase image.
// MemoryException when the refiner cannot be allocated (p00 then already
// holds its interpolation).
//
// PhaseRefiner::refine (source S, phase image P, px, py), over the region
// (x, y) < region, every position shifted by the margins; plane 0 is luma:
//   sums_j = baseWeight * P_j, weightSum = baseWeight; for every pair k of the
//   phase (phaseOffsetLists), A = S(x + dx, y + dy), B = S(x + px - dx, y + py - dy):
//     d = round_half_even((sat(|P0 - A0| + |P0 - B0|) + |A0 - B0|) / 2)
//         (every term saturated at the element's largest value),
//     the 5 x 5 median of d when medianType is 3,
//     w = curve(d); weightSum += w; sums_j += w * round_half_even((A_j + B_j) / 2);
//   P_j = round(sums_j * (1 / weightSum)), saturated.
// A pixel left without a positive weight sum (possible only with a base
// weight of 0 or less) keeps its estimate. Refused with 0, nothing
// written: px or py neither 0 nor 1, margins or images too small for the
// region and the pairs' reach (3 before, 4 after on each axis).
// Weight curves of a pass of strength s:
//   bytes:  table[i] = trunc(254.999 * exp(-(i / s)^2)), i = 0 .. 255 (double);
//   shorts: piecewise linear through exp(-x^2) at x = 0, 0.15, 0.25, 0.5, 1,
//           1.25, 1.5, 1.75, 2, 2.25, 3, 5 times s, and 1e-30 at 1e30.
//
// clampOvershoot3 (P, px, py, bx, by, reference R = the (0,0) phase): for
// bx <= x <= W - bx - 1, by <= y <= H - by - 1 (W x H: P), where P0 lies
// above the largest (below the smallest) luma of the reference pixels around
// the sub-pixel position (R(x, y), R(x + 1, y) for (1,0); R(x, y), R(x, y + 1)
// for (0,1); those four in the order (x, y), (x + 1, y), (x, y + 1),
// (x + 1, y + 1) for (1,1)), P takes that neighbour's luma and chroma. Ties:
// with two neighbours the maximum comes from the second, the minimum from
// the first; with four, from the first in order. Positions whose neighbours
// would lie outside R are skipped; phase (0,0) and other phases do nothing.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"
#include "upscale/phase_params.h"

namespace vx {

template <class T>
struct WeightCurve;

template <>
struct WeightCurve<uint8_t> {
  uint8_t table[256] = {};
  void set(float strength);
};

template <>
struct WeightCurve<int16_t> {
  static constexpr int32_t kLevels = 13;
  int32_t levelCount = kLevels;
  float levels[kLevels] = {};
  const float* values;  // the constant curve values at the levels
  WeightCurve();
  void set(float strength);
};

template <class T>
class PhaseRefiner {
 public:
  int32_t marginX;
  int32_t marginY;
  float baseWeight = 0.f;
  int32_t pairCount = 0;
  const int32_t* pairDx = nullptr;
  const int32_t* pairDy = nullptr;
  WeightCurve<T> curve;
  int32_t medianType = 0;
  RoiSize region;
  Plane3Buf<float> sums;
  PlaneBuf<float> weightSum;
  PlaneBuf<float> weight;
  PlaneBuf<float> work;  // shorts only: differences as floats
  PlaneBuf<T> difference;
  PlaneBuf<T> scratch;

  // Allocates the planes of the region (MemoryException on failure).
  PhaseRefiner(int32_t regionWidth, int32_t regionHeight, int32_t marginX, int32_t marginY);

  // Weight curve of strength s, base weight (already scaled for bytes) and
  // median type (0 or 3) of the next pass.
  void setPass(float strength, float baseWeight, int32_t medianType);
  int refine(const Plane3Buf<T>& src, Plane3Buf<T>& phase, int32_t px, int32_t py);
};

int upscalePhases_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& p00, Plane3Buf<uint8_t>& p10,
                     Plane3Buf<uint8_t>& p01, Plane3Buf<uint8_t>& p11, const PhaseParams& strengths,
                     const PhaseParams& baseWeights, int32_t clampSecond);
int upscalePhases_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& p00, Plane3Buf<int16_t>& p10,
                      Plane3Buf<int16_t>& p01, Plane3Buf<int16_t>& p11, const PhaseParams& strengths,
                      const PhaseParams& baseWeights, int32_t clampSecond);

void clampOvershoot3_8u(Plane3Buf<uint8_t>& phase, int32_t px, int32_t py, int32_t bx, int32_t by,
                        const Plane3Buf<uint8_t>& reference);
void clampOvershoot3_16s(Plane3Buf<int16_t>& phase, int32_t px, int32_t py, int32_t bx, int32_t by,
                         const Plane3Buf<int16_t>& reference);

}  // namespace vx
