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
template <class T>
inline T absDiff1(T a, T b) {
  // Unsigned samples: exact. Signed: the difference saturates first.
  const int64_t d = std::is_signed<T>::value ? int64_t(sat<T>(int64_t(a) - b)) : int64_t(a) - b;
  return sat<T>(d < 0 ? -d : d);
}
template <class T>
inline T mean1(T a, T b) {
  return sat<T>(prim::shiftRoundHalfEven(int64_t(a) + b, 1));
}
template <class T>
inline T addSat1(T a, T b) {
  return sat<T>(int64_t(a) + b);
}
template <class T>
inline T scale1(T a, int64_t k) {
  return sat<T>(prim::shiftRoundHalfEven(int64_t(a) * k, 6));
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
