// Rows 0 .. h - 1 cut into strips of 64 (a single strip below 128 rows), for
// whole-frame conversions that work pixel by pixel and so give the same
// result in any order or split.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vx {

struct RowStrips {
  static constexpr int32_t kRows = 64;
  int32_t height, count;
  explicit RowStrips(int32_t h) : height(h), count(h < 2 * kRows ? 1 : (h + kRows - 1) / kRows) {}
  int32_t first(int32_t k) const { return count == 1 ? 0 : k * kRows; }
  int32_t rows(int32_t k) const { return count == 1 ? height : std::min(kRows, height - k * kRows); }
};

}  // namespace vx
