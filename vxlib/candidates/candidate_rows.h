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

// Whether any incoming error of the row is below slot k's.
template <class T>
inline bool anyBelow(const T* __restrict incoming, const T* __restrict errors, int32_t w) {
  int any = 0;
  for (int32_t x = 0; x < w; ++x) any |= incoming[x] < errors[x] ? 1 : 0;
  return any != 0;
}

// One plane of slot k of a row, where the incoming error is below slot k's:
// the plane's value moves to slot k + 1 (when there is one) and the incoming
// value takes its place. The comparison reads `errors` (slot k's error), so
// slot k's error plane itself must be the last one moved.
template <class T>
inline void shiftBelow(const T* __restrict incomingError, const T* errors, const T* __restrict incoming, T* cur,
                T* __restrict next, int32_t w) {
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

}  // namespace detail
}  // namespace vx
