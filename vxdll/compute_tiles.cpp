// Tiling of one axis. The arithmetic follows a fixed order in double so that
// the borderline lengths land where they must: with the overlap 0.4f widened
// to double, 1 - overlap is slightly below 0.6, which puts a 2303-pixel axis
// (target 1280) on three tiles rather than two.
#include "vxdll/compute_tiles.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "vxdll/trunc_int.h"

namespace {

constexpr double kMaxOverlap = 0.9;

int64_t roundUp4(int64_t v) { return v % 4 == 0 ? v : (v / 4) * 4 + 4; }

int32_t toInt32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, 1), std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t computeTiles(int32_t n, int32_t t, float overlap, int32_t& size, int32_t& step) {
  size = step = 0;
  if (n < 1 || t < 1) return 0;
  double o = overlap;
  if (!(o >= 0.0)) o = 0.0;  // NaN and negative overlaps
  if (o > kMaxOverlap) o = kMaxOverlap;
  const double c = 1.0 - o;

  int64_t tileSize, tileStep, count;
  if (n < kl::truncToInt64(1.5 * t)) {
    count = 1;
    tileSize = tileStep = roundUp4(n);
  } else if (n < kl::truncToInt64(2.0 * t * c * 1.5)) {
    count = 2;
    tileSize = roundUp4(kl::truncToInt64(n * 0.5 / c));
    tileStep = roundUp4(n / 2);
  } else {
    tileSize = roundUp4(t);
    const int64_t span = n - tileSize;
    count = kl::truncToInt64(static_cast<double>(span) / (tileSize * c) + 0.85) + 1;
    count = std::min<int64_t>(std::max<int64_t>(count, 2), std::numeric_limits<int32_t>::max());
    const int64_t d = span / (count - 1);
    tileStep = d + 1;
    const int64_t rem = span - (count - 1) * (d + 1);
    if (rem > 0) tileStep = rem / count + d + 2;
    if (tileStep >= tileSize) tileStep = kl::truncToInt64(tileSize * c);
  }
  // Sizes and steps are at least 1, so the tile walk always moves on.
  size = toInt32(tileSize);
  step = toInt32(tileStep);
  return static_cast<int32_t>(count);
}
