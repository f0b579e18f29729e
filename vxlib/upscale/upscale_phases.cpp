/*
 * Builds the four phase images of a two-times enlargement. Each phase is first interpolated, then
 * refined in two passes by PhaseRefiner, which averages pairs of source pixels that lie
 * symmetrically about the phase pixel. Each pair is weighted by a curve of how far its luma lies
 * from the current estimate. Phase (0,0) is interpolated and refined first, because the clamp of
 * phases (1,0), (0,1) and (1,1) reads it as its reference. One refiner is shared by all phases and
 * passes, and setPass must run before each refine so that the curve, base weight and median type
 * match that pass.
 */
#include "upscale/upscale_phases.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "planes/plane_lut.h"
#include "planes/plane_median.h"
#include "platform/prim/arith.h"
#include "platform/prim/convert.h"
#include "platform/prim/lut.h"
#include "upscale/polyphase.h"

namespace vx {
namespace {

// exp(-x^2) at the multiples of the strength that WeightCurve<int16_t>
// puts its levels on; the last level (1e30) carries 1e-30, not 0.
constexpr float kShortCurveValues[WeightCurve<int16_t>::kLevels] = {
    1.0f,      0.97775f,  0.93941f,   0.7788f,     0.36788f,    0.20961f, 0.1054f,
    0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f, 1.0e-30f};
// Multiples of the strength at levels 1 to 11; level 0 is 0 and the last is 1e30. For example, at
// strength 4 the levels run 0, 0.6, 1, 2, 4, 5, 6, 7, 8, 9, 12, 20, 1e30.
constexpr float kShortCurveMultiples[WeightCurve<int16_t>::kLevels - 2] = {0.15f, 0.25f, 0.5f,  1.f, 1.25f, 1.5f,
                                                                           1.75f, 2.f,   2.25f, 3.f, 5.f};

template <class T>
constexpr int32_t kLargest = std::numeric_limits<T>::max();

// Phases are (0,0), (1,0), (0,1) and (1,1) only; refine and clampOvershoot test this before they
// touch a plane.
bool validPhase(int32_t px, int32_t py) { return (px == 0 || px == 1) && (py == 0 || py == 1); }

// s / 2 rounded to nearest with halves to even, for any sign: the floor
// (arithmetic shift) plus one when s is odd and the floor is odd. Branch
// free, so the pixel loops vectorise.
inline int32_t halveEven(int32_t s) {
  const int32_t q = s >> 1;
  // Worked values: 5 gives q = 2, no carry, so 2; 7 gives 3 + 1 = 4; -3 gives q = -2, no carry, so
  // -2; -1 gives q = -1 plus 1, so 0.
  return q + (s & q & 1);
}

// The pair's difference against the estimate p, every term saturated at the
// element's largest value so that out-of-range shorts cannot overflow it.
template <class T>
T pairDifference(int32_t p, int32_t a, int32_t b) {
  constexpr int32_t top = kLargest<T>;
  // Each operand is at most top, so the halved sum is also at most top and is never negative; the
  // cast to T cannot wrap. Example for bytes: p = 10, a = 200, b = 0 gives toPair = 200, within =
  // 200, result 200.
  const int32_t toPair = std::min(std::min(std::abs(p - a), top) + std::min(std::abs(p - b), top), top);
  const int32_t within = std::min(std::abs(a - b), top);
  return static_cast<T>(halveEven(toPair + within));
}

template <class T>
T toSample(float v) {
  return prim::saturateRound<T>(v, static_cast<float>(std::numeric_limits<T>::min()), static_cast<float>(kLargest<T>));
}

// Weights of the current pair from its differences.
void pairWeights(PhaseRefiner<uint8_t>& r) {
  // Bytes: the difference maps through the 256-entry table into scratch, which the median has
  // already finished with, and then widens to float weights.
  applyLut_8u(r.difference.data, r.difference.step, r.scratch.data, r.scratch.step, &r.region, r.curve.table);
  prim::convert_8u32f(r.scratch.data, r.scratch.step, r.weight.data, r.weight.step, r.region);
}
void pairWeights(PhaseRefiner<int16_t>& r) {
  // Shorts: the differences go to floats in work, the one use of that plane, and are then looked
  // up on the piecewise linear curve at levels and values.
  prim::convert_16s32f(r.difference.data, r.difference.step, r.work.data, r.work.step, r.region);
  prim::lutLinear_32f(r.work.data, r.work.step, r.weight.data, r.weight.step, r.region, r.curve.values, r.curve.levels,
                      r.curve.levelCount);
}

// Overloads chosen by element type, so refine stays generic. The difference plane is filtered with
// scratch as helper; refine ignores the returned result.
int medianOf(PlaneBuf<uint8_t>& plane, PlaneBuf<uint8_t>& scratch) { return medianPlane_8u(plane, 3, scratch); }
int medianOf(PlaneBuf<int16_t>& plane, PlaneBuf<int16_t>& scratch) { return medianPlane_16s(plane, 3, scratch); }

template <class T>
void clampOvershoot(Plane3Buf<T>& P, int32_t px, int32_t py, int32_t bx, int32_t by, const Plane3Buf<T>& R) {
  if (!validPhase(px, py) || (px == 0 && py == 0)) return;
  if (!P.holdsPixels() || !R.holdsPixels()) return;
  // Neighbours reach px columns right and py rows down of (x, y); positions
  // whose neighbours would leave the reference are skipped.
  const int64_t x0 = std::max<int64_t>(bx, 0), y0 = std::max<int64_t>(by, 0);
  // The upper bounds keep the bx/by border inside P and keep the neighbour px, py further on
  // inside R. Example: P and R both 100 wide, bx = 6, px = 1 gives x1 = min(93, 98) = 93.
  const int64_t x1 = std::min<int64_t>(int64_t(P.width) - bx - 1, int64_t(R.width) - 1 - px);
  const int64_t y1 = std::min<int64_t>(int64_t(P.height) - by - 1, int64_t(R.height) - 1 - py);
  // Neighbours in tie order: (x, y) first, then the one along the shifted
  // axis; phase (1,1) reads the whole 2 x 2 square row by row.
  const int n = (px && py) ? 4 : 2;
  // With two neighbours, entry 1 is (px, py). With four, the entries are (0,0), (1,0), (0,1),
  // (1,1), and the n == 4 test stops (1,1) from reading (1,1) twice.
  const int32_t offX[4] = {0, px, 0, 1}, offY[4] = {0, n == 4 ? 0 : py, 1, 1};
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      T v[4];
      for (int k = 0; k < n; ++k) v[k] = R.at(0, int32_t(x + offX[k]), int32_t(y + offY[k]));
      int hi = 0, lo = 0;
      if (n == 2) {
        // Equal luma: the maximum is taken from the second neighbour, the minimum from the first.
        hi = v[1] >= v[0] ? 1 : 0;
        lo = v[0] <= v[1] ? 0 : 1;
      } else {
        for (int k = 1; k < 4; ++k) {
          if (v[k] > v[hi]) hi = k;
          if (v[k] < v[lo]) lo = k;
        }
      }
      const T p0 = P.at(0, int32_t(x), int32_t(y));
      int from = -1;
      // Only luma decides. When it overshoots, all three planes are copied from that one
      // neighbour, so chroma stays paired with the chosen luma.
      if (p0 > v[hi])
        from = hi;
      else if (p0 < v[lo])
        from = lo;
      if (from < 0) continue;
      for (int j = 0; j < 3; ++j)
        P.at(j, int32_t(x), int32_t(y)) = R.at(j, int32_t(x + offX[from]), int32_t(y + offY[from]));
    }
}

template <class T>
int upscale(const Plane3Buf<T>& src, Plane3Buf<T>* phases[4], const PhaseParams& strengths,
            const PhaseParams& baseWeights, int32_t clampSecond, float weightScale,
            int (*interpolate)(const Plane3Buf<T>&, Plane3Buf<T>&, int32_t, int32_t),
            void (*clamp)(Plane3Buf<T>&, int32_t, int32_t, int32_t, int32_t, const Plane3Buf<T>&)) {
  constexpr int32_t kMargin = 6;
  // At least 13 x 13, so the region inside the margin of 6 is at least 1 x 1.
  if (!src.holdsPixels() || src.width < 2 * kMargin + 1 || src.height < 2 * kMargin + 1) return 0;
  for (int i = 0; i < 4; ++i) {
    const Plane3Buf<T>* p = phases[i];
    // The source, or another phase, as a phase image is refused before anything is written.
    if (p == &src || !p->holdsPixels() || p->width < src.width || p->height < src.height) return 0;
    for (int j = 0; j < i; ++j)
      if (phases[j] == p) return 0;
  }
  Plane3Buf<T>& p00 = *phases[0];
  // Done before the refiner allocates, so if that allocation throws, p00 already holds its
  // interpolation.
  interpolate(src, p00, 0, 0);
  // The region is the source less 6 on every side. That gives refine its needed reach of 3 before
  // and 4 after; for example, 6 + (W - 12) + 4 = W - 2 fits a source W wide.
  PhaseRefiner<T> refiner(src.width - 2 * kMargin, src.height - 2 * kMargin, kMargin, kMargin);
  for (int phase = 0; phase < 4; ++phase) {
    // Phase 2, for example, gives px = 0 and py = 1, matching phaseIndex.
    const int32_t px = phase & 1, py = phase >> 1;
    Plane3Buf<T>& P = *phases[phase];
    if (phase > 0) interpolate(src, P, px, py);
    // Compared in single precision: a strength given as 0.1 is not refined.
    const float s = strengths[phase];
    // The negated test also skips a NaN strength. A skipped phase keeps its plain interpolation
    // and is not clamped.
    if (!(s > 0.1f)) continue;
    const float bw = baseWeights[phase] * weightScale;
    // Only the shifted phases use the median filter on their pair differences.
    const int32_t median = phase > 0 ? 3 : 0;
    refiner.setPass(s, bw, median);
    refiner.refine(src, P, px, py);
    // p00 was refined in the first iteration, so shifted phases are clamped against the refined
    // (0,0) image.
    if (phase > 0) clamp(P, px, py, kMargin, kMargin, p00);
    // The second pass starts from the first pass's result, with a narrower curve and the same base
    // weight.
    refiner.setPass(s * 0.75f, bw, median);
    refiner.refine(src, P, px, py);
    if (phase > 0 && clampSecond != 0) clamp(P, px, py, kMargin, kMargin, p00);
  }
  return 1;
}

}  // namespace

void WeightCurve<uint8_t>::set(float strength) {
  for (int i = 0; i < 256; ++i) {
    // Example: strength 10 and i = 10 give q = 1, 254.999 * 0.36788, truncated to 93; i = 0 gives
    // 254. A strength of 0 makes i = 0 NaN and every other i weigh 0.
    const double q = i / static_cast<double>(strength);
    const double v = 254.999 * std::exp(-(q * q));
    table[i] = v >= 0 ? static_cast<uint8_t>(v) : 0;  // NaN (no strength) weighs nothing
  }
}

// values points at the shared constant table and never owns or changes it; only the levels vary
// with strength.
WeightCurve<int16_t>::WeightCurve() : values(kShortCurveValues) {}

void WeightCurve<int16_t>::set(float strength) {
  // A strength of 0 or less leaves only the last intervals, whose weights are
  // next to nothing; NaN would leave no interval at all.
  if (strength != strength) strength = 0.f;
  levels[0] = 0.f;
  for (int k = 1; k < kLevels - 1; ++k) levels[k] = kShortCurveMultiples[k - 1] * strength;
  levels[kLevels - 1] = 1.0e30f;
}

template <class T>
PhaseRefiner<T>::PhaseRefiner(int32_t regionWidth, int32_t regionHeight, int32_t mX, int32_t mY)
    : marginX(mX),
      marginY(mY),
      region(makeRoiSize(regionWidth, regionHeight)),
      sums(regionWidth, regionHeight),
      weightSum(regionWidth, regionHeight),
      weight(regionWidth, regionHeight),
      work(std::is_same<T, int16_t>::value ? regionWidth : 0, std::is_same<T, int16_t>::value ? regionHeight : 0),
      difference(regionWidth, regionHeight),
      scratch(regionWidth, regionHeight) {}

template <class T>
void PhaseRefiner<T>::setPass(float strength, float weightOfEstimate, int32_t median) {
  curve.set(strength);
  baseWeight = weightOfEstimate;
  medianType = median;
}

template <class T>
int PhaseRefiner<T>::refine(const Plane3Buf<T>& src, Plane3Buf<T>& phase, int32_t px, int32_t py) {
  if (!validPhase(px, py)) return 0;
  const PhaseOffsetList& pairs = phaseOffsetLists[phaseIndex(px, py)];
  // The pair offsets point into the constant tables and are valid for this phase only; each refine
  // resets them.
  pairCount = pairs.count;
  pairDx = pairs.dx;
  pairDy = pairs.dy;

  // The pairs reach 3 pixels before and 4 after the position on each axis.
  const int32_t W = region.width, H = region.height;
  if (W < 0 || H < 0 || !src.holdsPixels() || !phase.holdsPixels()) return 0;
  if (marginX < 3 || marginY < 3) return 0;
  // The pairs reach 3 before (already covered by the margin check) and 4 after the region on each
  // axis, so the source must extend 4 past it.
  if (int64_t(marginX) + W + 4 > src.width || int64_t(marginY) + H + 4 > src.height) return 0;
  if (int64_t(marginX) + W > phase.width || int64_t(marginY) + H > phase.height) return 0;
  const bool planesHeld =
      sums.width == W && sums.height == H && sums.holdsPixels() && weightSum.width == W && weightSum.height == H &&
      weightSum.holdsPixels() && weight.width == W && weight.height == H && weight.holdsPixels() &&
      difference.width == W && difference.height == H && difference.holdsPixels() && scratch.width == W &&
      scratch.height == H && scratch.holdsPixels() &&
      (!std::is_same<T, int16_t>::value || (work.width == W && work.height == H && work.holdsPixels()));
  if (!planesHeld) return 0;
  // An empty region counts as done and writes nothing.
  if (W == 0 || H == 0) return 1;

  const int32_t mx = marginX, my = marginY;
  for (int j = 0; j < 3; ++j)
    for (int32_t y = 0; y < H; ++y) {
      const T* p = phase.row(j, y + my) + mx;
      float* s = sums.row(j, y);
      // The current estimate enters each sum with baseWeight, which is also the starting
      // weightSum.
      for (int32_t x = 0; x < W; ++x) s[x] = baseWeight * static_cast<float>(p[x]);
    }
  for (int32_t y = 0; y < H; ++y) std::fill(weightSum.row(y), weightSum.row(y) + W, baseWeight);

  for (int32_t k = 0; k < pairCount; ++k) {
    const int32_t ax = mx + pairDx[k], ay = my + pairDy[k];
    const int32_t bx = mx + px - pairDx[k], by = my + py - pairDy[k];
    for (int32_t y = 0; y < H; ++y) {
      const T* p0 = phase.row(0, y + my) + mx;
      const T* a0 = src.row(0, y + ay) + ax;
      const T* b0 = src.row(0, y + by) + bx;
      T* d = difference.row(y);
      // Every pair is compared against the same estimate, because P is written only after all
      // pairs are summed.
      for (int32_t x = 0; x < W; ++x) d[x] = pairDifference<T>(p0[x], a0[x], b0[x]);
    }
    if (medianType == 3) medianOf(difference, scratch);
    pairWeights(*this);
    // The weights come from luma alone but are applied to all three planes below.
    prim::add_32f_I(weight.data, weight.step, weightSum.data, weightSum.step, region);
    for (int j = 0; j < 3; ++j)
      for (int32_t y = 0; y < H; ++y) {
        const T* a = src.row(j, y + ay) + ax;
        const T* b = src.row(j, y + by) + bx;
        const float* w = weight.row(y);
        float* s = sums.row(j, y);
        for (int32_t x = 0; x < W; ++x) {
          // Each plane's pair mean is rounded half to even before weighting, as in pairDifference.
          const float mean = static_cast<float>(halveEven(int32_t(a[x]) + b[x]));
          s[x] += w[x] * mean;
        }
      }
  }

  for (int32_t y = 0; y < H; ++y) {
    const float* ws = weightSum.row(y);
    float* w = weight.row(y);
    // The reciprocal is taken once per pixel and reused for all three planes; the weight plane is
    // free by now and holds it.
    for (int32_t x = 0; x < W; ++x) w[x] = 1.0f / ws[x];
  }
  for (int j = 0; j < 3; ++j)
    for (int32_t y = 0; y < H; ++y) {
      const float* ws = weightSum.row(y);
      const float* w = weight.row(y);
      const float* s = sums.row(j, y);
      T* p = phase.row(j, y + my) + mx;
      for (int32_t x = 0; x < W; ++x) {
        const float v = s[x] * w[x];
        // Without a positive weight sum there is nothing to divide by: the
        // estimate stays.
        if (ws[x] > 0 && v == v) p[x] = toSample<T>(v);
      }
    }
  return 1;
}

// Only these two element types exist, for the _8u and _16s entry points.
template class PhaseRefiner<uint8_t>;
template class PhaseRefiner<int16_t>;

void clampOvershoot3_8u(Plane3Buf<uint8_t>& phase, int32_t px, int32_t py, int32_t bx, int32_t by,
                        const Plane3Buf<uint8_t>& reference) {
  clampOvershoot(phase, px, py, bx, by, reference);
}
void clampOvershoot3_16s(Plane3Buf<int16_t>& phase, int32_t px, int32_t py, int32_t bx, int32_t by,
                         const Plane3Buf<int16_t>& reference) {
  clampOvershoot(phase, px, py, bx, by, reference);
}

int upscalePhases_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& p00, Plane3Buf<uint8_t>& p10,
                     Plane3Buf<uint8_t>& p01, Plane3Buf<uint8_t>& p11, const PhaseParams& strengths,
                     const PhaseParams& baseWeights, int32_t clampSecond) {
  Plane3Buf<uint8_t>* phases[4] = {&p00, &p10, &p01, &p11};
  // The byte pair weights reach 254, so a base weight given as a fraction of the largest pair
  // weight is scaled by 255. Shorts pass 1.f, since their curve peaks at 1.
  return upscale(src, phases, strengths, baseWeights, clampSecond, 255.f, interpolatePhase3_8u, clampOvershoot3_8u);
}
int upscalePhases_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& p00, Plane3Buf<int16_t>& p10,
                      Plane3Buf<int16_t>& p01, Plane3Buf<int16_t>& p11, const PhaseParams& strengths,
                      const PhaseParams& baseWeights, int32_t clampSecond) {
  Plane3Buf<int16_t>* phases[4] = {&p00, &p10, &p01, &p11};
  return upscale(src, phases, strengths, baseWeights, clampSecond, 1.f, interpolatePhase3_16s, clampOvershoot3_16s);
}

}  // namespace vx
