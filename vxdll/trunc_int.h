// Float-to-integer truncation that is defined for every input. A parameter
// that arrives as NaN, infinite or beyond the integer range would make a plain
// cast undefined; this one clamps first (NaN becomes 0) and truncates toward
// zero, so every in-range value, negative ones included, converts as a cast.
#pragma once

#include <cstdint>
#include <limits>

namespace kl {

inline int32_t truncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int64_t truncToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace kl
