// The field-pair prediction's arithmetic as row kernels the compiler turns
// into vector code: every row pointer is a restrict parameter (the planes are
// distinct records, each owning its block), the loops carry no branch and
// call nothing, and all arithmetic is exact integer arithmetic, so the
// results equal the step-by-step definition in predict_field.h bit for bit.
//
// Per block (w x h), with u = |cS - aux|, v = |dS - refS|, s = |eS - cS|:
//   sums    := u (+) v                      (kept in E2 until the last pass)
//   E       := scale(u); E (2 .. w-3, 2 .. h-3) := scale(box5(sums))
//   S       := s; E2 := scale(mean(mean(v[y], v[y + 1]), s)), the last row
//              scale(mean(v, s)); P := cRaw
// scale is skipped for the weight 64.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "candidates/predict_steps.h"
#include "planes/block_arith.h"

namespace vx {
namespace detail {

// Accumulator of the 5 x 5 sums: 25 x 255 fits 16 bits, 25 x 32767 needs 32.
template <class T>
using BoxSum = std::conditional_t<std::is_same<T, uint8_t>::value, uint16_t, int32_t>;

// Nearest integer to sum / 25 of a non-negative 5 x 5 sum. For bytes the
// exact integer form (sum + 12) / 25 (25 is odd, so no ties), which stays in
// 16-bit lanes; for shorts the single-precision form of predict_steps.h.
inline uint16_t nearestTwentyFifthOf(uint16_t sum) {
  return static_cast<uint16_t>(static_cast<uint16_t>(sum + 12u) / 25u);
}
inline int32_t nearestTwentyFifthOf(int32_t sum) { return nearestTwentyFifth(sum); }

// The per-pixel operations of block_arith.h in forms the vectoriser takes
// whole (no comparison results mixed into wider arithmetic), equal to
// absDiff1, mean1, addSat1 and scale (weight of the sample type) for every
// input. Rounding half to even of v / 2^n as (v + 2^(n-1) - 1 + ((v >> n) &
// 1)) >> n, which is exact for arithmetic (floor) shifts.
inline uint8_t pairAbsDiff(uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::max(a, b) - std::min(a, b)); }
inline int16_t pairAbsDiff(int16_t a, int16_t b) {
  // |sat16(a - b)| saturated is min(|a - b|, 32767); |a - b| <= 65535.
  const uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(std::max(a, b)) - static_cast<uint16_t>(std::min(a, b)));
  return static_cast<int16_t>(std::min<uint16_t>(d, 32767));
}
inline uint8_t pairMean(uint8_t a, uint8_t b) {
  const uint16_t s = static_cast<uint16_t>(uint16_t(a) + uint16_t(b));
  return static_cast<uint8_t>(static_cast<uint16_t>(s + ((s >> 1) & 1)) >> 1);
}
inline int16_t pairMean(int16_t a, int16_t b) {
  const int32_t s = int32_t(a) + int32_t(b);
  return static_cast<int16_t>((s + ((s >> 1) & 1)) >> 1);
}
inline uint8_t pairAddSat(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(std::min<uint16_t>(static_cast<uint16_t>(uint16_t(a) + uint16_t(b)), 255));
}
inline int16_t pairAddSat(int16_t a, int16_t b) {
  return static_cast<int16_t>(std::clamp<int32_t>(int32_t(a) + int32_t(b), -32768, 32767));
}
// a * k / 64 rounded half to even and saturated, k of the sample type (a
// byte weight keeps a * k + 32 below 65536).
inline uint8_t pairScale(uint8_t a, int32_t k) {
  const uint16_t s = static_cast<uint16_t>(uint16_t(a) * static_cast<uint16_t>(k));
  const uint16_t q = static_cast<uint16_t>(static_cast<uint16_t>(s + 31 + ((s >> 6) & 1)) >> 6);
  return static_cast<uint8_t>(std::min<uint16_t>(q, 255));
}
inline int16_t pairScale(int16_t a, int32_t k) {
  const int32_t s = int32_t(a) * int32_t(static_cast<int16_t>(k));
  return static_cast<int16_t>(std::clamp<int32_t>((s + 31 + ((s >> 6) & 1)) >> 6, -32768, 32767));
}

// e := scale(|c - a|), sums := |c - a| (+) |d - r|.
template <class T, bool Scaled>
void fieldPairFirstRow(const T* __restrict c, const T* __restrict a, const T* __restrict d, const T* __restrict r,
                       T* __restrict e, T* __restrict sums, int32_t k, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const T u = pairAbsDiff(c[x], a[x]);
    e[x] = Scaled ? pairScale(u, k) : u;
    sums[x] = pairAddSat(u, pairAbsDiff(d[x], r[x]));
  }
}

// columns := the sums of five rows; e (2 .. w-3) := scale(nearest(5 x 5 sum / 25)).
template <class T, bool Scaled>
void fieldPairBoxRow(const T* __restrict s0, const T* __restrict s1, const T* __restrict s2, const T* __restrict s3,
                     const T* __restrict s4, BoxSum<T>* __restrict columns, T* __restrict e, int32_t k, int32_t w) {
  using A = BoxSum<T>;
  for (int32_t x = 0; x < w; ++x)
    columns[x] = static_cast<A>(A(s0[x]) + A(s1[x]) + A(s2[x]) + A(s3[x]) + A(s4[x]));
  for (int32_t x = 2; x < w - 2; ++x) {
    const A sum = static_cast<A>(columns[x - 2] + columns[x - 1] + columns[x] + columns[x + 1] + columns[x + 2]);
    const T q = static_cast<T>(nearestTwentyFifthOf(sum));
    e[x] = Scaled ? pairScale(q, k) : q;
  }
}

// s := |eS - c|; e2 := scale(mean(mean(|d - r|, |d1 - r1|), s)).
template <class T, bool Scaled>
void fieldPairSecondRow(const T* __restrict d, const T* __restrict r, const T* __restrict d1, const T* __restrict r1,
                        const T* __restrict eS, const T* __restrict c, T* __restrict s, T* __restrict e2, int32_t k,
                        int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const T v = pairMean(pairAbsDiff(d[x], r[x]), pairAbsDiff(d1[x], r1[x]));
    const T sv = pairAbsDiff(eS[x], c[x]);
    s[x] = sv;
    const T m = pairMean(v, sv);
    e2[x] = Scaled ? pairScale(m, k) : m;
  }
}

// The last row: e2 := scale(mean(|d - r|, s)).
template <class T, bool Scaled>
void fieldPairLastRow(const T* __restrict d, const T* __restrict r, const T* __restrict eS, const T* __restrict c,
                      T* __restrict s, T* __restrict e2, int32_t k, int32_t w) {
  for (int32_t x = 0; x < w; ++x) {
    const T sv = pairAbsDiff(eS[x], c[x]);
    s[x] = sv;
    const T m = pairMean(pairAbsDiff(d[x], r[x]), sv);
    e2[x] = Scaled ? pairScale(m, k) : m;
  }
}

template <class T>
void copyRow(const T* __restrict src, T* __restrict dst, int32_t w) {
  for (int32_t x = 0; x < w; ++x) dst[x] = src[x];
}

// The whole block; `columns` holds w sums.
template <class T, bool Scaled>
void fieldPairBlock(Win<const T> refS, Win<const T> aux, int32_t k, Win<const T> cRaw, Win<const T> cS,
                    Win<const T> dS, Win<const T> eS, Win<T> e, Win<T> e2, Win<T> p, Win<T> s, int32_t w, int32_t h,
                    BoxSum<T>* columns) {
  for (int32_t y = 0; y < h; ++y)
    fieldPairFirstRow<T, Scaled>(cS.row(y), aux.row(y), dS.row(y), refS.row(y), e.row(y), e2.row(y), k, w);
  const Win<const T> sums = asConst(e2);
  for (int32_t y = 2; y < h - 2; ++y)
    fieldPairBoxRow<T, Scaled>(sums.row(y - 2), sums.row(y - 1), sums.row(y), sums.row(y + 1), sums.row(y + 2),
                               columns, e.row(y), k, w);
  for (int32_t y = 0; y + 1 < h; ++y)
    fieldPairSecondRow<T, Scaled>(dS.row(y), refS.row(y), dS.row(y + 1), refS.row(y + 1), eS.row(y), cS.row(y),
                                  s.row(y), e2.row(y), k, w);
  fieldPairLastRow<T, Scaled>(dS.row(h - 1), refS.row(h - 1), eS.row(h - 1), cS.row(h - 1), s.row(h - 1),
                              e2.row(h - 1), k, w);
  for (int32_t y = 0; y < h; ++y) copyRow(cRaw.row(y), p.row(y), w);
}

}  // namespace detail
}  // namespace vx
