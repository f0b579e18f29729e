/*
 * Builds per-pixel bounds from a source block and its neighbours, and replaces or clamps
 * prediction pixels that fall outside such bounds. buildBounds serves the three bound builders
 * through fixed neighbour tables. replaceOutside serves both guards, with lambdas that read the
 * bound planes, and clampToPair serves both pair clamps. Every entry point checks sizes and
 * containment before it writes, so a refusal leaves all outputs untouched. Decisions read plane 0
 * only and copy whole three-sample pixels.
 */
#include "candidates/prediction_bounds.h"

#include <algorithm>

#include "planes/block_arith.h"

namespace vx {
namespace {

using detail::holdsBlock;
using detail::holdsSize;
using detail::sat;
using Img = Plane3Buf<uint8_t>;

// A neighbour's position relative to the centre pixel, in columns and rows.
struct Offset {
  int32_t dx, dy;
};

// The three samples of a pixel.
struct Px {
  uint8_t v[3];
};
Px pixel(const Img& im, int32_t x, int32_t y) { return {{im.at(0, x, y), im.at(1, x, y), im.at(2, x, y)}}; }
void put(Img& im, int32_t x, int32_t y, const Px& p) {
  for (int k = 0; k < 3; ++k) im.at(k, x, y) = p.v[k];
}

// The region is lower's size. extraX and extraY widen the source check by the neighbours' reach:
// with the quad table, a 4 x 4 region at (x, y) needs source pixels up to (x + 4, y + 4).
int buildBounds(const Img& src, int32_t x, int32_t y, uint8_t margin, Img& lower, Img& upper, PlaneBuf<uint8_t>& mask,
                const Offset* neighbours, int count, int32_t extraX, int32_t extraY) {
  const int32_t w = lower.width, h = lower.height;
  if (!holdsSize(lower, w, h) || !holdsSize(upper, w, h) || !holdsSize(mask, w, h)) return 0;
  if (w == 0 || h == 0) return 1;
  if (!holdsBlock(src, x, y, int64_t(w) + extraX, int64_t(h) + extraY)) return 0;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const Px c = pixel(src, x + i, y + j);
      Px up = c, lo = c;
      // darker is overwritten by each neighbour's test, so the mask ends up marking where the last
      // listed neighbour is darker than the centre.
      bool darker = false;
      for (int n = 0; n < count; ++n) {
        const Px p = pixel(src, x + i + neighbours[n].dx, y + j + neighbours[n].dy);
        // Each neighbour is compared with the centre c, not with up, so the last brighter
        // neighbour in the table wins even if an earlier one was brighter still.
        if (p.v[0] > c.v[0]) up = p;
        darker = p.v[0] < c.v[0];
        if (darker) lo = p;
      }
      for (int k = 0; k < 3; ++k) {
        // Margins saturate per plane: a luma of 250 with margin 10 gives 255 in upper, and a luma
        // of 5 gives 0 in lower.
        up.v[k] = sat<uint8_t>(int32_t(up.v[k]) + margin);
        lo.v[k] = sat<uint8_t>(int32_t(lo.v[k]) - margin);
      }
      // Outputs are written at (i, j) from their own origin, while the source is read at (x + i, y
      // + j).
      put(upper, i, j, up);
      put(lower, i, j, lo);
      mask.at(i, j) = darker ? 255 : 0;
    }
  return 1;
}

// Where the luma of the target window at (tx, ty) lies above high (i, j),
// then where it lies below low (i, j), it takes the three samples of the
// fallback window at (fx, fy).
template <class Low, class High>
void replaceOutside(Img& target, int32_t tx, int32_t ty, const Img& fallback, int32_t fx, int32_t fy, int32_t w,
                    int32_t h, Low low, High high, PlaneBuf<uint8_t>& mask) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      // The luma is read again after the first replacement, so the second test sees the fallback's
      // luma. A repeat replacement writes the same fallback pixel, but the mask still marks it.
      if (target.at(0, tx + i, ty + j) > high(i, j)) put(target, tx + i, ty + j, pixel(fallback, fx + i, fy + j));
      const bool below = target.at(0, tx + i, ty + j) < low(i, j);
      if (below) put(target, tx + i, ty + j, pixel(fallback, fx + i, fy + j));
      mask.at(i, j) = below ? 255 : 0;
    }
}

// second is the partner pixel's offset; the source must hold the block widened by it, while pred
// must hold only the block.
int clampToPair(const Img& src, Img& pred, int32_t x, int32_t y, int32_t w, int32_t h, Offset second) {
  if (w < 0 || h < 0) return 0;
  if (w == 0 || h == 0) return 1;
  if (!holdsBlock(src, x, y, int64_t(w) + second.dx, int64_t(h) + second.dy) || !holdsBlock(pred, x, y, w, h))
    return 0;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const Px a = pixel(src, x + i, y + j), b = pixel(src, x + i + second.dx, y + j + second.dy);
      // On equal lumas swap is false, so a is lo and b is hi; both then share one luma, and only a
      // strictly lower or higher prediction luma is changed.
      const bool swap = b.v[0] < a.v[0];
      const Px& lo = swap ? b : a;
      const Px& hi = swap ? a : b;
      const uint8_t p = pred.at(0, x + i, y + j);
      // Example: lumas a = 100 and b = 60 give lo = b and hi = a. A prediction luma of 50 takes
      // b's three samples, 120 takes a's, and 80 is kept.
      if (p < lo.v[0])
        put(pred, x + i, y + j, lo);
      else if (p > hi.v[0])
        put(pred, x + i, y + j, hi);
    }
  return 1;
}

// Neighbour tables: their lengths match the counts passed below, and the extra column and row
// arguments match their largest offsets.
const Offset kRight[] = {{1, 0}};
const Offset kDown[] = {{0, 1}};
const Offset kQuad[] = {{1, 0}, {0, 1}, {1, 1}};

}  // namespace

int horizontalBounds3_8u(const Img& source, int32_t x, int32_t y, uint8_t margin, Img& lower, Img& upper,
                         PlaneBuf<uint8_t>& mask) {
  return buildBounds(source, x, y, margin, lower, upper, mask, kRight, 1, 1, 0);
}
int verticalBounds3_8u(const Img& source, int32_t x, int32_t y, uint8_t margin, Img& lower, Img& upper,
                       PlaneBuf<uint8_t>& mask) {
  return buildBounds(source, x, y, margin, lower, upper, mask, kDown, 1, 0, 1);
}
int quadBounds3_8u(const Img& source, int32_t x, int32_t y, uint8_t margin, Img& lower, Img& upper,
                   PlaneBuf<uint8_t>& mask) {
  return buildBounds(source, x, y, margin, lower, upper, mask, kQuad, 3, 1, 1);
}

int guardPrediction3_8u(const Img& fallback, Img& target, int32_t x, int32_t y, const Img& lower, const Img& upper,
                        PlaneBuf<uint8_t>& mask) {
  // Bounds, mask and window all take lower's size; target and fallback are read at the same (x,
  // y).
  const int32_t w = lower.width, h = lower.height;
  if (!holdsSize(lower, w, h) || !holdsSize(upper, w, h) || !holdsSize(mask, w, h)) return 0;
  if (w == 0 || h == 0) return 1;
  if (!holdsBlock(target, x, y, w, h) || !holdsBlock(fallback, x, y, w, h)) return 0;
  // Only plane 0 of each bound image serves as the threshold.
  replaceOutside(
      target, x, y, fallback, x, y, w, h, [&](int32_t i, int32_t j) { return lower.at(0, i, j); },
      [&](int32_t i, int32_t j) { return upper.at(0, i, j); }, mask);
  return 1;
}

int guardFieldPrediction3_8u(uint8_t tolerance, const Img& fieldPlanes, const Img& fallback3, int32_t x, int32_t y,
                             Img& pred3, PlaneBuf<uint8_t>& low, PlaneBuf<uint8_t>& high, PlaneBuf<uint8_t>& mask) {
  const int32_t w = pred3.width, h = pred3.height;
  if (!holdsSize(pred3, w, h) || !holdsSize(low, w, h) || !holdsSize(high, w, h) || !holdsSize(mask, w, h))
    return 0;
  if (w == 0 || h == 0) return 1;
  // The field is read one row past the block because each pixel pairs row y + j with row y + j +
  // 1.
  if (!holdsBlock(fieldPlanes, x, y, w, int64_t(h) + 1) || !holdsBlock(fallback3, x, y, w, h)) return 0;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t a = fieldPlanes.at(0, x + i, y + j), b = fieldPlanes.at(0, x + i, y + j + 1);
      // Example: field lumas 90 and 110 with tolerance 5 give high 115 and low 85.
      high.at(i, j) = sat<uint8_t>(int32_t(std::max(a, b)) + tolerance);
      low.at(i, j) = sat<uint8_t>(int32_t(std::min(a, b)) - tolerance);
    }
  // pred3 is addressed from its own origin, while the fallback is read at (x, y), the same window
  // as the field rows.
  replaceOutside(
      pred3, 0, 0, fallback3, x, y, w, h, [&](int32_t i, int32_t j) { return low.at(i, j); },
      [&](int32_t i, int32_t j) { return high.at(i, j); }, mask);
  return 1;
}

int clampToVerticalPair3_8u(const Img& src3, Img& pred3, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The vertical pair uses the pixel below; the horizontal pair uses the pixel to the right.
  return clampToPair(src3, pred3, x, y, width, height, {0, 1});
}
int clampToHorizontalPair3_8u(const Img& src3, Img& pred3, int32_t x, int32_t y, int32_t width, int32_t height) {
  return clampToPair(src3, pred3, x, y, width, height, {1, 0});
}

}  // namespace vx
