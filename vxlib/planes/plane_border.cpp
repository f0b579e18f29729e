/*
 * Fills plane borders in place by copying inner pixels outward, and copies border bands from one
 * plane to another. Each public entry point checks the record and the counts first (holdsPixels,
 * validBorderCounts, or the copy bounds) and returns 0 before writing anything if they fail.
 * replicateRaw does the work for single planes and plane sets: it fills the top and bottom rows
 * first, then the columns. The flag passed to it decides whether the column fill also covers the
 * rows already filled, which sets what the corner blocks hold.
 */
#include "planes/plane_border.h"

#include <cstring>

namespace vx {
namespace detail {

// Negative counts are always refused. For a non-empty plane, at least one inner row and one inner
// column must remain to copy from: with height 4, top 2 and bottom 2 gives 4 < 4, which is
// refused.
bool validBorderCounts(int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left, int32_t right) {
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return false;
  if (width <= 0 || height <= 0) return true;  // nothing to fill
  if (top == 0 && bottom == 0 && left == 0 && right == 0) return true;
  return static_cast<int64_t>(top) + bottom < height && static_cast<int64_t>(left) + right < width;
}

// The rows come first, so that when columnsOverAllRows is set the column pass reads r[left] from
// rows that already hold copies of the inner row. The corners then take the inner corner pixel.
// When it is clear, the corner blocks keep whatever the row copy brought in.
template <class T>
void replicateRaw(T* pixels, int32_t step, int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left,
                  int32_t right, bool columnsOverAllRows) {
  const std::size_t rowBytes = sizeof(T) * static_cast<std::size_t>(width);
  const T* first = prim::rowPtr(pixels, step, top);
  // The source row `top` lies below every row this loop writes, so it is never overwritten while
  // it is being copied.
  for (int32_t y = 0; y < top; ++y) std::memcpy(prim::rowPtr(pixels, step, y), first, rowBytes);
  const T* last = prim::rowPtr(pixels, step, height - bottom - 1);
  for (int32_t y = height - bottom; y < height; ++y) std::memcpy(prim::rowPtr(pixels, step, y), last, rowBytes);
  const int32_t y0 = columnsOverAllRows ? 0 : top;
  const int32_t y1 = columnsOverAllRows ? height : height - bottom;
  for (int32_t y = y0; y < y1; ++y) {
    T* r = prim::rowPtr(pixels, step, y);
    // The edge values are read before their loops write, and because left + right < width both
    // source columns lie inside the row.
    const T l = r[left];
    for (int32_t x = 0; x < left; ++x) r[x] = l;
    const T rr = r[width - right - 1];
    for (int32_t x = width - right; x < width; ++x) r[x] = rr;
  }
}

// The template is defined only in this file, so these three instantiations are the only element
// types that callers can use.
template void replicateRaw<uint8_t>(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool);
template void replicateRaw<int16_t>(int16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool);
template void replicateRaw<float>(float*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool);

}  // namespace detail

namespace {

template <class T>
int replicatePlane(PlaneBuf<T>& p, int32_t top, int32_t bottom, int32_t left, int32_t right, bool allRows) {
  // A valid but empty plane returns 1 without touching memory.
  if (!p.holdsPixels() || !detail::validBorderCounts(p.width, p.height, top, bottom, left, right)) return 0;
  if (!p.empty()) detail::replicateRaw(p.data, p.step, p.width, p.height, top, bottom, left, right, allRows);
  return 1;
}

template <class T>
int replicateSet(Plane3Buf<T>& p, int32_t top, int32_t bottom, int32_t left, int32_t right) {
  if (!p.holdsPixels() || !detail::validBorderCounts(p.width, p.height, top, bottom, left, right)) return 0;
  if (!p.empty())
    for (int k = 0; k < 3; ++k) detail::replicateRaw(p.plane[k], p.step, p.width, p.height, top, bottom, left, right, true);
  return 1;
}

template <class T>
int copyBorder(const PlaneBuf<T>& src, PlaneBuf<T>& dst, int32_t bx, int32_t by) {
  const int32_t w = src.width, h = src.height;
  if (!src.holdsPixels() || !dst.holdsPixels() || bx < 0 || by < 0) return 0;
  // The limits 2 * bx <= w and 2 * by <= h keep the opposite bands from crossing; at equality they
  // meet and cover the whole plane. A destination larger than the source keeps its extra area.
  if (2 * static_cast<int64_t>(bx) > w || 2 * static_cast<int64_t>(by) > h || dst.width < w || dst.height < h) return 0;
  if (src.empty()) return 1;
  const std::size_t rowBytes = sizeof(T) * static_cast<std::size_t>(w);
  for (int32_t y = 0; y < by; ++y) {
    std::memcpy(dst.row(y), src.row(y), rowBytes);
    std::memcpy(dst.row(h - 1 - y), src.row(h - 1 - y), rowBytes);
  }
  for (int32_t y = 0; y < h; ++y) {
    const T* s = src.row(y);
    T* d = dst.row(y);
    // With w = 10 and bx = 3, this copies columns 0..2 and 7..9 of every row.
    for (int32_t x = 0; x < bx; ++x) {
      d[x] = s[x];
      d[w - 1 - x] = s[w - 1 - x];
    }
  }
  return 1;
}

}  // namespace

int replicateBorder_8u(PlaneBuf<uint8_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) { return replicatePlane(p, t, b, l, r, true); }
int replicateBorder_16s(PlaneBuf<int16_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) { return replicatePlane(p, t, b, l, r, true); }
int replicateBorders3_8u(Plane3Buf<uint8_t>& p, int32_t t, int32_t b, int32_t l, int32_t r) { return replicateSet(p, t, b, l, r); }
int replicateBorders3_32f(Plane3Buf<float>& p, int32_t t, int32_t b, int32_t l, int32_t r) { return replicateSet(p, t, b, l, r); }
// The counts arrive as (left, right, top, bottom) and are reordered here. allRows is false, so the
// corner blocks are not refilled by the column pass.
int replicateBorder_32f(PlaneBuf<float>& p, int32_t l, int32_t r, int32_t t, int32_t b) { return replicatePlane(p, t, b, l, r, false); }

int copyBorder_8u(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d, int32_t bx, int32_t by) { return copyBorder(s, d, bx, by); }
int copyBorder_16s(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d, int32_t bx, int32_t by) { return copyBorder(s, d, bx, by); }
int copyBorder_32f(const PlaneBuf<float>& s, PlaneBuf<float>& d, int32_t bx, int32_t by) { return copyBorder(s, d, bx, by); }

}  // namespace vx
