// The field-pair prediction's arithmetic as row kernels the compiler turns
// into vector code: every row pointer is a restrict parameter (the planes are
// distinct records, each owning its block), the loops carry no branch and
// call nothing, and all arithmetic is exact integer arithmetic, so the
// results equal the step-by-step definition in predict_field.h bit for bit,
// whatever vector width the compiler picks.
//
// Per block (w x h), with u = |cS - aux|, v = |dS - refS|, s = |eS - cS|:
//   sums    := u (+) v (kept in E2, v in P, until they are read)
//   E       := scale(u); E (2 .. w-3, 2 .. h-3) := scale(box5(sums))
//   S       := s; E2 := scale(mean(mean(v[y], v[y + 1]), s)), the last row
//              scale(mean(v, s)); P := cRaw
// scale is skipped for the weight 64.
//
// Included by field_pair_kernels.cpp alone (and its test), which builds the
// block functions once for each vector path (planes/vector_path.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "candidates/field_pair_kernels.h"
#include "platform/prim/prim.h"

namespace vx {
namespace detail {

// The per-pixel operations of block_arith.h in forms the vectoriser takes
// whole (no comparison results mixed into wider arithmetic), equal to
// absDiff1, mean1, addSat1 and scale (weight of the sample type) for every
// input. Rounding half to even of v / 2^n as (v + 2^(n-1) - 1 + ((v >> n) &
// 1)) >> n, which is exact for arithmetic (floor) shifts.
inline uint8_t pairAbsDiff(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(a > b ? a - b : b - a);
}
inline int16_t pairAbsDiff(int16_t a, int16_t b) {
  // |sat16(a - b)| saturated is min(|a - b|, 32767); |a - b| <= 65535.
  const uint16_t hi = static_cast<uint16_t>(a > b ? a : b), lo = static_cast<uint16_t>(a > b ? b : a);
  const uint16_t d = static_cast<uint16_t>(hi - lo);
  return static_cast<int16_t>(d < 32767 ? d : 32767);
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
  const uint16_t s = static_cast<uint16_t>(uint16_t(a) + uint16_t(b));
  return static_cast<uint8_t>(s < 255 ? s : 255);
}
inline int16_t pairAddSat(int16_t a, int16_t b) {
  const int32_t s = int32_t(a) + int32_t(b);
  return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}
// a * k / 64 rounded half to even and saturated, k of the sample type (a
// byte weight keeps a * k + 32 below 65536).
inline uint8_t pairScale(uint8_t a, int32_t k) {
  const uint16_t s = static_cast<uint16_t>(uint16_t(a) * static_cast<uint16_t>(k));
  const uint16_t q = static_cast<uint16_t>(static_cast<uint16_t>(s + 31 + ((s >> 6) & 1)) >> 6);
  return static_cast<uint8_t>(q < 255 ? q : 255);
}
inline int16_t pairScale(int16_t a, int32_t k) {
  const int32_t s = int32_t(a) * int32_t(static_cast<int16_t>(k));
  const int32_t q = (s + 31 + ((s >> 6) & 1)) >> 6;
  return static_cast<int16_t>(q > 32767 ? 32767 : (q < -32768 ? -32768 : q));
}

// Accumulator of the 5 x 5 sums: 25 x 255 fits 16 bits, 25 x 32767 needs 32.
template <class T>
using BoxSum = std::conditional_t<std::is_same<T, uint8_t>::value, uint16_t, int32_t>;

// Nearest integer to sum / 25 of a non-negative 5 x 5 sum. Bytes: (sum +
// 12) / 25 (25 is odd, so there are no ties) in 16-bit lanes; shorts: the
// single-precision form, exact because (2 sum + 25.5) / 50 keeps a hundredth
// away from every integer for sums up to 25 x 32767.
inline uint16_t nearestTwentyFifthOf(uint16_t sum) {
  return static_cast<uint16_t>(static_cast<uint16_t>(sum + 12u) / 25u);
}
inline int32_t nearestTwentyFifthOf(int32_t sum) {
  return static_cast<int32_t>((static_cast<float>(2 * sum + 25) + 0.5f) * 0.02f);
}

// Rows are covered in spans of kSpan pixels; a row that is not a whole
// number of spans ends with one more span that overlaps the one before
// (its pixels are computed twice, to the same values, since no output is
// an input), so every pixel goes through the vector loop and none through
// a scalar tail. Rows shorter than a span run as they are.
constexpr int32_t kSpan = 32;
template <class Span>
inline void coverRow(int32_t n, Span span) {
  if (n < kSpan) {
    if (n > 0) span(0, n);
    return;
  }
  const int32_t whole = n - n % kSpan;
  span(0, whole);
  if (whole < n) span(n - kSpan, kSpan);
}

// e := scale(|c - a|), sums := |c - a| (+) v, vs := v = |d - r|.
template <class T, bool Scaled>
void firstSpan(const T* __restrict c, const T* __restrict a, const T* __restrict d, const T* __restrict r,
               T* __restrict e, T* __restrict sums, T* __restrict vs, int32_t k, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const T u = pairAbsDiff(c[x], a[x]), v = pairAbsDiff(d[x], r[x]);
    e[x] = Scaled ? pairScale(u, k) : u;
    sums[x] = pairAddSat(u, v);
    vs[x] = v;
  }
}

// columns := the sums of five rows.
template <class T>
void columnSpan(const T* __restrict s0, const T* __restrict s1, const T* __restrict s2, const T* __restrict s3,
                const T* __restrict s4, BoxSum<T>* __restrict columns, int32_t n) {
  using A = BoxSum<T>;
  for (int32_t x = 0; x < n; ++x)
    columns[x] = static_cast<A>(A(s0[x]) + A(s1[x]) + A(s2[x]) + A(s3[x]) + A(s4[x]));
}

// e[x] := scale(nearest(sum of columns[x .. x + 4] / 25)).
template <class T, bool Scaled>
void boxSpan(const BoxSum<T>* __restrict columns, T* __restrict e, int32_t k, int32_t n) {
  using A = BoxSum<T>;
  for (int32_t x = 0; x < n; ++x) {
    const A sum = static_cast<A>(columns[x] + columns[x + 1] + columns[x + 2] + columns[x + 3] + columns[x + 4]);
    const T q = static_cast<T>(nearestTwentyFifthOf(sum));
    e[x] = Scaled ? pairScale(q, k) : q;
  }
}

// s := |eS - c|; e2 := scale(mean(mean(v0, v1), s)) with v0, v1 = |d - r|
// of this row and the next.
template <class T, bool Scaled>
void secondSpan(const T* __restrict v0, const T* __restrict v1, const T* __restrict eS, const T* __restrict c,
                T* __restrict s, T* __restrict e2, int32_t k, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const T v = pairMean(v0[x], v1[x]);
    const T sv = pairAbsDiff(eS[x], c[x]);
    s[x] = sv;
    const T m = pairMean(v, sv);
    e2[x] = Scaled ? pairScale(m, k) : m;
  }
}

// The last row: e2 := scale(mean(v0, s)).
template <class T, bool Scaled>
void lastSpan(const T* __restrict v0, const T* __restrict eS, const T* __restrict c, T* __restrict s,
              T* __restrict e2, int32_t k, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const T sv = pairAbsDiff(eS[x], c[x]);
    s[x] = sv;
    const T m = pairMean(v0[x], sv);
    e2[x] = Scaled ? pairScale(m, k) : m;
  }
}

template <class T>
void copySpan(const T* __restrict src, T* __restrict dst, int32_t n) {
  for (int32_t x = 0; x < n; ++x) dst[x] = src[x];
}

template <class T, bool Scaled>
void block(const FieldPairArgs<T>& q) {
  using I = FieldPairArgs<T>;
  const int32_t w = q.w, h = q.h, k = q.weight;
  auto in = [&](int i, int32_t y) { return prim::rowPtr(q.in[i], q.inStep[i], y); };
  auto out = [&](int i, int32_t y) { return prim::rowPtr(q.out[i], q.outStep[i], y); };
  auto* columns = static_cast<BoxSum<T>*>(q.columns);
  // |d - r| waits in P (which takes cRaw last) for the second error.
  for (int32_t y = 0; y < h; ++y) {
    const T *c = in(I::cS, y), *a = in(I::aux, y), *d = in(I::dS, y), *r = in(I::refS, y);
    T *e = out(I::E, y), *sums = out(I::E2, y), *vs = out(I::P, y);
    coverRow(w, [&](int32_t x, int32_t n) {
      firstSpan<T, Scaled>(c + x, a + x, d + x, r + x, e + x, sums + x, vs + x, k, n);
    });
  }
  for (int32_t y = 2; y < h - 2; ++y) {
    const T* s[5];
    for (int j = 0; j < 5; ++j) s[j] = out(I::E2, y - 2 + j);
    coverRow(w, [&](int32_t x, int32_t n) {
      columnSpan<T>(s[0] + x, s[1] + x, s[2] + x, s[3] + x, s[4] + x, columns + x, n);
    });
    T* e = out(I::E, y) + 2;
    coverRow(w - 4, [&](int32_t x, int32_t n) { boxSpan<T, Scaled>(columns + x, e + x, k, n); });
  }
  for (int32_t y = 0; y < h; ++y) {
    const T *v0 = out(I::P, y), *eS = in(I::eS, y), *c = in(I::cS, y);
    T *sv = out(I::S, y), *e2 = out(I::E2, y);
    if (y + 1 < h) {
      const T* v1 = out(I::P, y + 1);
      coverRow(w, [&](int32_t x, int32_t n) {
        secondSpan<T, Scaled>(v0 + x, v1 + x, eS + x, c + x, sv + x, e2 + x, k, n);
      });
    } else {
      coverRow(w, [&](int32_t x, int32_t n) { lastSpan<T, Scaled>(v0 + x, eS + x, c + x, sv + x, e2 + x, k, n); });
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    const T* raw = in(I::cRaw, y);
    T* p = out(I::P, y);
    coverRow(w, [&](int32_t x, int32_t n) { copySpan(raw + x, p + x, n); });
  }
}

template <class T>
void fieldPairRows(const FieldPairArgs<T>& q) {
  if (q.w <= 0 || q.h <= 0) return;
  if (q.weight != 64)
    block<T, true>(q);
  else
    block<T, false>(q);
}

// The same-field prediction (predictFieldSame) on distinct records, with
// m = mean(|refS - fs1|, |refS - fs2|), d = |raw1 - raw2| and the closing
// weigh wo(v) = scale(v) (+) offset (the offset 0 adds nothing):
//   E := wo(|refS - fs2| (+) d), E (2 .. w-3, 2 .. h-3) := wo(box3(m) (+) d),
//   E2 := wo(d), P := mean(raw1, raw2); m waits in P for the box.
// Nearest integer to a non-negative 3 x 3 sum / 9: (sum + 4) / 9 (no ties)
// for bytes; for shorts the single-precision form, exact since (2 sum +
// 9.5) / 18 keeps 1/36 away from every integer for sums up to 9 x 32767.
inline uint16_t nearestNinthOf(uint16_t sum) { return static_cast<uint16_t>(static_cast<uint16_t>(sum + 4u) / 9u); }
inline int32_t nearestNinthOf(int32_t sum) {
  return static_cast<int32_t>((static_cast<float>(2 * sum + 9) + 0.5f) * (1.f / 18.f));
}

template <class T, bool Scaled>
inline T closingWeigh(T v, int32_t k, T offset) {
  return pairAddSat(Scaled ? pairScale(v, k) : v, offset);
}

template <class T, bool Scaled>
void sameFirstSpan(const T* __restrict refS, const T* __restrict fs1, const T* __restrict fs2,
                   const T* __restrict raw1, const T* __restrict raw2, T* __restrict e, T* __restrict e2,
                   T* __restrict m, int32_t k, T offset, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const T a = pairAbsDiff(refS[x], fs1[x]), b = pairAbsDiff(refS[x], fs2[x]);
    m[x] = pairMean(a, b);
    const T d = pairAbsDiff(raw1[x], raw2[x]);
    e[x] = closingWeigh<T, Scaled>(pairAddSat(b, d), k, offset);
    e2[x] = closingWeigh<T, Scaled>(d, k, offset);
  }
}

template <class T>
void sameColumnSpan(const T* __restrict m0, const T* __restrict m1, const T* __restrict m2,
                    BoxSum<T>* __restrict columns, int32_t n) {
  using A = BoxSum<T>;
  for (int32_t x = 0; x < n; ++x) columns[x] = static_cast<A>(A(m0[x]) + A(m1[x]) + A(m2[x]));
}

// e[x] := wo(nearest(columns[x .. x + 2] / 9) (+) |raw1 - raw2|).
template <class T, bool Scaled>
void sameBoxSpan(const BoxSum<T>* __restrict columns, const T* __restrict raw1, const T* __restrict raw2,
                 T* __restrict e, int32_t k, T offset, int32_t n) {
  using A = BoxSum<T>;
  for (int32_t x = 0; x < n; ++x) {
    const A sum = static_cast<A>(columns[x] + columns[x + 1] + columns[x + 2]);
    const T box = static_cast<T>(nearestNinthOf(sum));
    e[x] = closingWeigh<T, Scaled>(pairAddSat(box, pairAbsDiff(raw1[x], raw2[x])), k, offset);
  }
}

template <class T>
void meanSpan(const T* __restrict a, const T* __restrict b, T* __restrict p, int32_t n) {
  for (int32_t x = 0; x < n; ++x) p[x] = pairMean(a[x], b[x]);
}

template <class T, bool Scaled>
void sameBlock(const FieldSameArgs<T>& q) {
  using I = FieldSameArgs<T>;
  const int32_t w = q.w, h = q.h, k = q.weight;
  const T offset = q.offset;
  auto in = [&](int i, int32_t y) { return prim::rowPtr(q.in[i], q.inStep[i], y); };
  auto out = [&](int i, int32_t y) { return prim::rowPtr(q.out[i], q.outStep[i], y); };
  auto* columns = static_cast<BoxSum<T>*>(q.columns);
  for (int32_t y = 0; y < h; ++y) {
    const T *r = in(I::refS, y), *f1 = in(I::fs1, y), *f2 = in(I::fs2, y), *a = in(I::raw1, y), *b = in(I::raw2, y);
    T *e = out(I::E, y), *e2 = out(I::E2, y), *m = out(I::P, y);
    coverRow(w, [&](int32_t x, int32_t n) {
      sameFirstSpan<T, Scaled>(r + x, f1 + x, f2 + x, a + x, b + x, e + x, e2 + x, m + x, k, offset, n);
    });
  }
  for (int32_t y = 2; y < h - 2; ++y) {
    const T *m0 = out(I::P, y - 1), *m1 = out(I::P, y), *m2 = out(I::P, y + 1);
    coverRow(w, [&](int32_t x, int32_t n) { sameColumnSpan<T>(m0 + x, m1 + x, m2 + x, columns + x, n); });
    // Interior x = 2 .. w-3 reads columns x-1 .. x+1.
    const T *a = in(I::raw1, y) + 2, *b = in(I::raw2, y) + 2;
    T* e = out(I::E, y) + 2;
    coverRow(w - 4, [&](int32_t x, int32_t n) {
      sameBoxSpan<T, Scaled>(columns + 1 + x, a + x, b + x, e + x, k, offset, n);
    });
  }
  for (int32_t y = 0; y < h; ++y) {
    const T *a = in(I::raw1, y), *b = in(I::raw2, y);
    T* p = out(I::P, y);
    coverRow(w, [&](int32_t x, int32_t n) { meanSpan(a + x, b + x, p + x, n); });
  }
}

template <class T>
void fieldSameRows(const FieldSameArgs<T>& q) {
  if (q.w <= 0 || q.h <= 0) return;
  if (q.weight != 64)
    sameBlock<T, true>(q);
  else
    sameBlock<T, false>(q);
}

// weighAndOffset's scale over a block: d := scale(d, k).
template <class T>
void scaleRows(T* d, int32_t step, int32_t k, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    T* __restrict r = prim::rowPtr(d, step, y);
    for (int32_t x = 0; x < w; ++x) r[x] = pairScale(r[x], k);
  }
}

}  // namespace detail
}  // namespace vx
