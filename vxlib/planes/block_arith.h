// Per-pixel block arithmetic of the candidate kernels, on windows of plane
// records (a pointer to the block's first pixel and the plane's own step).
//
// Every operation works over a w x h block and saturates to the element
// type after each step, exactly as one image-primitive call would:
//   absDiff   |a - b|; 16-bit: the difference saturated to the short range,
//             then its magnitude (saturated, so -32768 gives 32767)
//   mean      (a + b) / 2 rounded to nearest, ties to even
//   addSat    a + b saturated
//   scale     a * k / 64 rounded to nearest, ties to even, saturated
//   addConst  a + c saturated (c of the element type: an 8-bit constant only
//             adds, a 16-bit one may subtract)
//   subSat    a - b saturated (8-bit: at 0)
// The checks of the block origins are the callers'; these helpers trust
// their windows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "planes/planebuf.h"
#include "platform/prim/arith.h"

namespace vx {
namespace detail {

template <class T>
struct Win {
  T* p;
  int32_t step;
  T* row(int32_t y) const { return prim::rowPtr(p, step, y); }
};

template <class T>
Win<T> win(PlaneBuf<T>& plane, int32_t x = 0, int32_t y = 0) {
  return {plane.row(y) + x, plane.step};
}
template <class T>
Win<const T> win(const PlaneBuf<T>& plane, int32_t x = 0, int32_t y = 0) {
  return {plane.row(y) + x, plane.step};
}
template <class T>
Win<T> win(Plane3Buf<T>& planes, int k, int32_t x = 0, int32_t y = 0) {
  return {planes.row(k, y) + x, planes.step};
}
template <class T>
Win<const T> win(const Plane3Buf<T>& planes, int k, int32_t x = 0, int32_t y = 0) {
  return {planes.row(k, y) + x, planes.step};
}
template <class T>
Win<const T> asConst(Win<T> w) {
  return {w.p, w.step};
}

// Block geometry checks, in 64 bits: a record that holds its pixels and
// contains the w x h block at (x, y) (a block of no pixels is contained
// anywhere).
template <class R>
bool holdsBlock(const R& rec, int64_t x, int64_t y, int64_t w, int64_t h) {
  if (!rec.holdsPixels() || w < 0 || h < 0) return false;
  if (w == 0 || h == 0) return true;
  return x >= 0 && y >= 0 && x + w <= rec.width && y + h <= rec.height;
}
template <class R>
bool holdsSize(const R& rec, int64_t w, int64_t h) {
  return holdsBlock(rec, 0, 0, w, h);
}

template <class T>
inline T sat(int64_t v) {
  return static_cast<T>(std::min<int64_t>(std::max<int64_t>(v, std::numeric_limits<T>::min()),
                                          std::numeric_limits<T>::max()));
}

// Samples of at most 16 bits: the same operations in 32-bit arithmetic,
// which holds every intermediate value and lets the row loops vectorise.
template <class T>
constexpr bool kNarrow = std::is_integral<T>::value && sizeof(T) <= 2;
template <class T>
inline T sat32(int32_t v) {
  return static_cast<T>(std::min<int32_t>(std::max<int32_t>(v, std::numeric_limits<T>::min()),
                                          std::numeric_limits<T>::max()));
}
// (v >> s) rounded half to even against the floor, as shiftRoundHalfEven.
inline int32_t shiftRoundHalfEven32(int32_t v, int shift) {
  const int32_t q = v >> shift, r = v & ((1 << shift) - 1), half = 1 << (shift - 1);
  return q + ((r > half) | ((r == half) & (q & 1)));
}

// Bytes in 16-bit lanes: a * k of a byte and a byte weight stays below 65536.
inline uint8_t scale8u(uint8_t a, uint16_t k) {
  const uint16_t s = a * k, q = s >> 6, r = s & 63;
  const uint16_t v = q + ((r > 32) | ((r == 32) & q & 1));
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

template <class T>
inline T absDiff1(T a, T b) {
  if constexpr (std::is_same<T, uint8_t>::value) {
    return a > b ? a - b : b - a;
  } else if constexpr (kNarrow<T>) {
    // Unsigned samples: exact. Signed: the difference saturates first.
    const int32_t d = std::is_signed<T>::value ? int32_t(sat32<T>(int32_t(a) - b)) : int32_t(a) - b;
    return sat32<T>(d < 0 ? -d : d);
  } else {
    const int64_t d = std::is_signed<T>::value ? int64_t(sat<T>(int64_t(a) - b)) : int64_t(a) - b;
    return sat<T>(d < 0 ? -d : d);
  }
}
template <class T>
inline T mean1(T a, T b) {
  if constexpr (std::is_same<T, uint8_t>::value) {
    const uint16_t s = uint16_t(a) + b, q = s >> 1;
    return static_cast<uint8_t>(q + (s & q & 1));
  } else if constexpr (kNarrow<T>) return sat32<T>(shiftRoundHalfEven32(int32_t(a) + b, 1));
  else return sat<T>(prim::shiftRoundHalfEven(int64_t(a) + b, 1));
}
template <class T>
inline T addSat1(T a, T b) {
  if constexpr (std::is_same<T, uint8_t>::value) {
    const uint16_t s = uint16_t(a) + b;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
  } else if constexpr (kNarrow<T>) return sat32<T>(int32_t(a) + b);
  else return sat<T>(int64_t(a) + b);
}
template <class T>
inline T scale1(T a, int64_t k) {
  return sat<T>(prim::shiftRoundHalfEven(int64_t(a) * k, 6));
}
// scale1 for |k| <= 65535, where a * k of a 16-bit sample fits 32 bits.
template <class T>
inline T scale1Narrow(T a, int32_t k) {
  return sat32<T>(shiftRoundHalfEven32(int32_t(a) * k, 6));
}

// d(x, y) = op(a(x, y), b(x, y)); d may be a or b.
template <class T, class Op>
void binary(Win<const T> a, Win<const T> b, Win<T> d, int32_t w, int32_t h, Op op) {
  for (int32_t y = 0; y < h; ++y) {
    const T* ra = a.row(y);
    const T* rb = b.row(y);
    T* rd = d.row(y);
    for (int32_t x = 0; x < w; ++x) rd[x] = op(ra[x], rb[x]);
  }
}
template <class T, class Op>
void unary(Win<T> d, int32_t w, int32_t h, Op op) {
  for (int32_t y = 0; y < h; ++y) {
    T* rd = d.row(y);
    for (int32_t x = 0; x < w; ++x) rd[x] = op(rd[x]);
  }
}

template <class T>
void absDiff(Win<const T> a, Win<const T> b, Win<T> d, int32_t w, int32_t h) {
  binary(a, b, d, w, h, absDiff1<T>);
}
template <class T>
void mean(Win<const T> a, Win<const T> b, Win<T> d, int32_t w, int32_t h) {
  binary(a, b, d, w, h, mean1<T>);
}
template <class T>
void addSat(Win<const T> a, Win<const T> b, Win<T> d, int32_t w, int32_t h) {
  binary(a, b, d, w, h, addSat1<T>);
}
template <class T>
void maxOf(Win<const T> a, Win<const T> b, Win<T> d, int32_t w, int32_t h) {
  binary(a, b, d, w, h, [](T u, T v) { return std::max(u, v); });
}
// d = a - b saturated.
template <class T>
void subSat(Win<const T> a, Win<const T> b, Win<T> d, int32_t w, int32_t h) {
  binary(a, b, d, w, h, [](T u, T v) { return sat<T>(int64_t(u) - v); });
}
template <class T>
void scale(Win<T> d, int64_t k, int32_t w, int32_t h) {
  if constexpr (std::is_same<T, uint8_t>::value) {
    if (k >= 0 && k <= 255) {
      const uint16_t k16 = static_cast<uint16_t>(k);
      unary(d, w, h, [k16](T v) { return scale8u(v, k16); });
      return;
    }
  }
  if constexpr (kNarrow<T>) {
    if (k >= -65535 && k <= 65535) {
      const int32_t k32 = static_cast<int32_t>(k);
      unary(d, w, h, [k32](T v) { return scale1Narrow(v, k32); });
      return;
    }
  }
  unary(d, w, h, [k](T v) { return scale1(v, k); });
}
template <class T>
void addConst(Win<T> d, T c, int32_t w, int32_t h) {
  unary(d, w, h, [c](T v) { return addSat1(v, c); });
}
template <class T>
void copyBlock(Win<const T> s, Win<T> d, int32_t w, int32_t h) {
  binary(s, s, d, w, h, [](T u, T) { return u; });
}

}  // namespace detail
}  // namespace vx
