#pragma once

#include <cmath>

namespace prim {

template <class T>
inline T saturateRound(float v, float lo, float hi) {
  // Clamp before rounding so the cast is always defined; NaN fails both
  // comparisons and is mapped to 0 explicitly.
  if (!(v == v)) return T(0);
  if (v <= lo) return static_cast<T>(lo);
  if (v >= hi) return static_cast<T>(hi);
  return static_cast<T>(std::nearbyint(v));
}

}  // namespace prim
