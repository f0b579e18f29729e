// The smoothing steps and argument checks shared by the candidate
// predictions (predict_pair, predict_match, predict_field). Blocks are w x h
// windows; E is the error plane, S a scratch plane.
//
//   median5(E, S): S := copy of E (copyPlane: S takes E's size); E's pixels
//                  (1 .. w-2, 1 .. h-2) := median of the 3 x 3 cross of S
//   box5(E, S):    S := copy of E; E's pixels (2 .. w-3, 2 .. h-3) := the
//                  integer nearest to the 5 x 5 sum of S / 25
//   boxMean:       the same from a given source window into a destination
//                  window, for a 3 x 3 (nearest to sum / 9) or 5 x 5 box,
//                  always over (2 .. w-3, 2 .. h-3)
//   vpair(E, C):   C := E over the block; rows y < h - 1: E[y] := mean(E[y],
//                  C[y + 1]); the last row keeps its value
//   blur(E, sigma, S): gaussBlur9_8u(E, sigma, sigma, S) when sigma > 0.8
//                  (the float compared in double, or in single precision for
//                  the member that says so)
// The copies may reallocate S (MemoryException when that fails).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "candidates/field_pair_kernels.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"
#include "planes/planebuf.h"

namespace vx {
namespace detail {

inline void copyWhole(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d) { copyPlane_8u(s, d); }
inline void copyWhole(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d) { copyPlane_16s(s, d); }

// Nearest integer to sum / n for odd n (no ties), also for negative sums.
inline int64_t nearestQuotient(int64_t sum, int64_t n) {
  const int64_t num = 2 * sum + n, den = 2 * n;
  const int64_t q = num / den;
  return (num % den != 0 && num < 0) ? q - 1 : q;
}

// The median of five by a fixed min/max network (no branches, so the row
// loops vectorise): the median of e and the two middle values of the four
// others' pairwise extremes.
template <class T>
inline T median5of(T a, T b, T c, T d, T e) {
  const T lo = std::max(std::min(a, b), std::min(c, d));
  const T hi = std::min(std::max(a, b), std::max(c, d));
  return std::max(std::min(lo, hi), std::min(std::max(lo, hi), e));
}

// One row of the cross median: out[x] for x = 1 .. w - 2.
template <class T>
inline void medianCrossRow(const T* __restrict up, const T* __restrict mid, const T* __restrict down,
                           T* __restrict out, int32_t w) {
  for (int32_t x = 1; x < w - 1; ++x) out[x] = median5of(mid[x], mid[x - 1], mid[x + 1], up[x], down[x]);
}

template <class T>
void median5(PlaneBuf<T>& E, int32_t w, int32_t h, PlaneBuf<T>& S) {
  copyWhole(E, S);
  for (int32_t y = 1; y < h - 1; ++y) medianCrossRow(S.row(y - 1), S.row(y), S.row(y + 1), E.row(y), w);
}

// Nearest integer to sum / 25 for 0 <= sum <= 25 x 32767 (the 5 x 5 sums of
// errors, which are never negative): exact in single precision, because
// (2 sum + 25.5) / 50 keeps a hundredth away from every integer.
inline int32_t nearestTwentyFifth(int32_t sum) {
  return static_cast<int32_t>((static_cast<float>(2 * sum + 25) + 0.5f) * 0.02f);
}

// dst (2 .. w-3, 2 .. h-3) := nearest(sum of the (2r+1)^2 box of src / count).
template <class T>
void boxMean(Win<const T> src, Win<T> dst, int32_t w, int32_t h, int32_t radius) {
  const int64_t count = int64_t(2 * radius + 1) * (2 * radius + 1);
  for (int32_t y = 2; y < h - 2; ++y)
    for (int32_t x = 2; x < w - 2; ++x) {
      int64_t sum = 0;
      for (int32_t j = -radius; j <= radius; ++j) {
        const T* r = src.row(y + j);
        for (int32_t i = -radius; i <= radius; ++i) sum += r[x + i];
      }
      dst.row(y)[x] = sat<T>(nearestQuotient(sum, count));
    }
}

// boxMean with radius 2 for sources that are never negative, by column
// sums of five rows; `columns` holds w sums.
template <class T>
void boxMean5NonNegative(Win<const T> src, Win<T> dst, int32_t w, int32_t h, int32_t* __restrict columns) {
  for (int32_t y = 2; y < h - 2; ++y) {
    const T *r0 = src.row(y - 2), *r1 = src.row(y - 1), *r2 = src.row(y), *r3 = src.row(y + 1), *r4 = src.row(y + 2);
    for (int32_t x = 0; x < w; ++x)
      columns[x] = int32_t(r0[x]) + int32_t(r1[x]) + int32_t(r2[x]) + int32_t(r3[x]) + int32_t(r4[x]);
    T* out = dst.row(y);
    for (int32_t x = 2; x < w - 2; ++x) {
      const int32_t sum = columns[x - 2] + columns[x - 1] + columns[x] + columns[x + 1] + columns[x + 2];
      out[x] = static_cast<T>(nearestTwentyFifth(sum));
    }
  }
}

template <class T>
void box5(PlaneBuf<T>& E, int32_t w, int32_t h, PlaneBuf<T>& S) {
  copyWhole(E, S);
  boxMean(asConst(win(S)), win(E), w, h, 2);
}

template <class T>
void vpair(Win<T> E, Win<T> copy, int32_t w, int32_t h) {
  copyBlock(asConst(E), copy, w, h);
  for (int32_t y = 0; y + 1 < h; ++y) {
    T* e = E.row(y);
    const T* c = copy.row(y + 1);
    for (int32_t x = 0; x < w; ++x) e[x] = mean1(e[x], c[x]);
  }
}

enum class BlurThreshold { Double, Single };
void blur(PlaneBuf<uint8_t>& E, float sigma, PlaneBuf<uint8_t>& S, BlurThreshold threshold = BlurThreshold::Double);

// The chroma term of the three-plane members: c1 = mean(|R1 - A1|, |R1 - B1|)
// (or the saturating sum of the two with `sums`), c2 likewise on plane 2,
// C = mean(c2, c1), scaled unless the weight is exactly 64; added to E
// (saturating) only when the weight is above 8.
inline bool chromaCounts(uint8_t weight) { return weight > 8; }
inline uint8_t chromaTerm(uint8_t r1, uint8_t a1, uint8_t b1, uint8_t r2, uint8_t a2, uint8_t b2, uint8_t weight,
                          bool sums = false) {
  auto combine = [sums](uint8_t u, uint8_t v) { return sums ? addSat1(u, v) : mean1(u, v); };
  const uint8_t c1 = combine(absDiff1(r1, a1), absDiff1(r1, b1));
  const uint8_t c2 = combine(absDiff1(r2, a2), absDiff1(r2, b2));
  const uint8_t c = mean1(c2, c1);
  return weight == 64 ? c : scale1(c, weight);
}
// Two-plane form: mean(|p1 - q1|, |p2 - q2|), scaled unless 64.
inline uint8_t chromaPairTerm(uint8_t p1, uint8_t q1, uint8_t p2, uint8_t q2, uint8_t weight) {
  const uint8_t c = mean1(absDiff1(p1, q1), absDiff1(p2, q2));
  return weight == 64 ? c : scale1(c, weight);
}

// E := E (+) chromaPairTerm of p at (px, py) against q at (qx, qy) over the
// block, when the weight is above 8.
inline void addChromaDifference(Win<uint8_t> E, const Plane3Buf<uint8_t>& p, int32_t px, int32_t py,
                                const Plane3Buf<uint8_t>& q, int32_t qx, int32_t qy, uint8_t weight, int32_t w,
                                int32_t h) {
  if (!chromaCounts(weight)) return;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *p1 = p.row(1, py + y) + px, *p2 = p.row(2, py + y) + px;
    const uint8_t *q1 = q.row(1, qy + y) + qx, *q2 = q.row(2, qy + y) + qx;
    uint8_t* e = E.row(y);
    for (int32_t x = 0; x < w; ++x) e[x] = addSat1(e[x], chromaPairTerm(p1[x], q1[x], p2[x], q2[x], weight));
  }
}

// The closing weights of the field members with a "not 64" test: both
// errors scaled unless the weight is 64, then the offset added to both
// unless it is 0.
template <class T>
void weighAndOffset(Win<T> E, Win<T> E2, int64_t weight, T offset, int32_t w, int32_t h) {
  if (weight != 64) {
    // Weights of the sample type go through the vectorised scale.
    if constexpr (std::is_same<T, uint8_t>::value || std::is_same<T, int16_t>::value) {
      if (weight >= std::numeric_limits<T>::min() && weight <= std::numeric_limits<T>::max()) {
        scaleBlock(E2.p, E2.step, static_cast<int32_t>(weight), w, h);
        scaleBlock(E.p, E.step, static_cast<int32_t>(weight), w, h);
      } else {
        scale(E2, weight, w, h);
        scale(E, weight, w, h);
      }
    } else {
      scale(E2, weight, w, h);
      scale(E, weight, w, h);
    }
  }
  if (offset != 0) {
    addConst(E2, offset, w, h);
    addConst(E, offset, w, h);
  }
}

// True when `p` is none of the listed records (a scratch plane that a copy
// may reallocate must not be an input or an output of the same call).
inline bool distinctFrom(const void* p, std::initializer_list<const void*> others) {
  for (const void* o : others)
    if (o == p) return false;
  return true;
}

}  // namespace detail
}  // namespace vx
