// The row steps of CandidateListN::insert, in a header so that vector
// kernels that stream candidates into a list compile them inline.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {
namespace detail {

// Row y of plane c of a prediction record.
template <class T>
T* planeRow(PlaneBuf<T>& p, int, int32_t y) {
  return p.row(y);
}
template <class T>
const T* planeRow(const PlaneBuf<T>& p, int, int32_t y) {
  return p.row(y);
}
template <class T, int N>
T* planeRow(PlaneSet<T, N>& p, int c, int32_t y) {
  return p.row(c, y);
}
template <class T, int N>
const T* planeRow(const PlaneSet<T, N>& p, int c, int32_t y) {
  return p.row(c, y);
}

// Whether any incoming error of the row is below slot k's. The row is
// read in runs of 32 bytes, the last one overlapping the one before (an
// "any" over a sample twice is the same), so the loop has no scalar tail.
template <class T>
inline bool anyBelowRun(const T* __restrict incoming, const T* __restrict errors, int32_t n) {
  T any = 0;
  for (int32_t x = 0; x < n; ++x) any |= static_cast<T>(incoming[x] < errors[x]);
  return any != 0;
}
template <class T>
inline bool anyBelow(const T* __restrict incoming, const T* __restrict errors, int32_t w) {
  constexpr int32_t lanes = 32 / static_cast<int32_t>(sizeof(T));
  if (w < lanes) return anyBelowRun(incoming, errors, w);
  const int32_t whole = w / lanes * lanes;
  return anyBelowRun(incoming, errors, whole) ||
         (whole < w && anyBelowRun(incoming + (w - lanes), errors + (w - lanes), lanes));
}

// One plane of slot k of a row, where the incoming error is below slot k's:
// the plane's value moves to slot k + 1 (when there is one) and the incoming
// value takes its place. The comparison reads `errors` (slot k's error), so
// slot k's error plane itself moves last, by shiftErrorBelow.
template <class T>
inline void shiftBelow(const T* __restrict incomingError, const T* __restrict errors, const T* __restrict incoming,
                       T* __restrict cur, T* __restrict next, int32_t w) {
  if (next != nullptr) {
    // Every value is loaded before the selection so that the loop stays
    // free of branches (and vectorises).
    for (int32_t x = 0; x < w; ++x) {
      const bool c = incomingError[x] < errors[x];
      const T v = cur[x], in = incoming[x], nx = next[x];
      next[x] = c ? v : nx;
      cur[x] = c ? in : v;
    }
  } else {
    for (int32_t x = 0; x < w; ++x) {
      const bool c = incomingError[x] < errors[x];
      const T v = cur[x], in = incoming[x];
      cur[x] = c ? in : v;
    }
  }
}

// shiftBelow for slot k's error plane itself, which the comparison reads
// and which is written in place (one pointer for both, so the loop needs no
// overlap check to vectorise).
template <class T>
inline void shiftErrorBelow(const T* __restrict incomingError, T* __restrict errors, T* __restrict next, int32_t w) {
  if (next != nullptr) {
    for (int32_t x = 0; x < w; ++x) {
      const T e = errors[x], in = incomingError[x], nx = next[x];
      const bool c = in < e;
      next[x] = c ? e : nx;
      errors[x] = c ? in : e;
    }
  } else {
    for (int32_t x = 0; x < w; ++x) {
      const T e = errors[x], in = incomingError[x];
      errors[x] = in < e ? in : e;
    }
  }
}

}  // namespace detail
}  // namespace vx
