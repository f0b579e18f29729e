// Conversions of float settings into the integer weights and offsets that
// the cores hand to their kernels.
//
// truncLow<T>(v): v truncated toward zero and then wrapped to T's width
// (its low 8 or 16 bits), as a cast from a wider integer does. Values that
// no 64-bit integer holds (NaN, infinities, magnitudes of 2^63 and above)
// give 0 rather than undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>

namespace vx {
namespace detail {

template <class T>
inline T truncLow(double v) {
  if (!(std::fabs(v) < 9.2e18)) return T(0);
  return static_cast<T>(static_cast<int64_t>(v));
}

}  // namespace detail
}  // namespace vx
