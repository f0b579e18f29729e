/*
 * Replaces a byte plane's interior with a separable 3-tap median: a vertical pass writes into the
 * scratch plane, then a horizontal pass writes back into the plane, after the plane's border has
 * been copied into the scratch plane.
 */
#include "filters/median_sep3.h"

#include <algorithm>

#include "planes/plane_border.h"

namespace vx {
namespace {

inline uint8_t median3(uint8_t a, uint8_t b, uint8_t c) {
  // min(max(a, b), c) clamps c to at most the larger of a and b, and the outer max lifts the
  // result to at least the smaller. For example a = 5, b = 9, c = 7 gives max(5, 7) = 7.
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

int medianSep3_8u(PlaneBuf<uint8_t>& plane, PlaneBuf<uint8_t>& scratch) {
  const int32_t w = plane.width, h = plane.height;
  // One plane cannot serve as both, because the vertical pass would overwrite row y while rows y
  // and y + 1 are still being read.
  if (&plane == &scratch || !plane.holdsPixels()) return 0;
  if (!scratch.holdsPixels() || scratch.width < w || scratch.height < h) return 0;
  if (plane.empty()) return 1;
  copyBorder_8u(plane, scratch, 1, 1);
  if (w < 3 || h < 3) return 1;
  for (int32_t y = 1; y < h - 1; ++y) {
    const uint8_t* a = plane.row(y - 1);
    const uint8_t* b = plane.row(y);
    const uint8_t* c = plane.row(y + 1);
    uint8_t* d = scratch.row(y);
    for (int32_t x = 1; x < w - 1; ++x) d[x] = median3(b[x], a[x], c[x]);
  }
  // Columns 0 and w - 1 of the scratch plane came from copyBorder_8u, so s[x - 1] at x = 1 and s[x
  // + 1] at x = w - 2 are the plane's own border pixels.
  for (int32_t y = 1; y < h - 1; ++y) {
    const uint8_t* s = scratch.row(y);
    uint8_t* d = plane.row(y);
    for (int32_t x = 1; x < w - 1; ++x) d[x] = median3(s[x], s[x - 1], s[x + 1]);
  }
  return 1;
}

}  // namespace vx
