/*
 * Computes per-pixel minimum, maximum and sorted insertion over plane records, each marking its
 * comparisons in a caller's byte mask. The extreme forms check the records and the source window,
 * then shiftedExtreme compares plane 0 and copies. insertSorted checks every list plane, then
 * walks the list row by row. All checks come before the first write, so a refusal changes nothing.
 */
#include "planes/plane_select.h"

namespace vx {
namespace {

// A record of at least w x h whose pixels are really there.
template <class R>
bool covers(const R& r, int32_t w, int32_t h) {
  return r.holdsPixels() && r.width >= w && r.height >= h;
}

// The window of w x h at (dx, dy) lies inside a source of sw x sh.
bool windowInside(int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t sw, int32_t sh) {
  // The sums are 64-bit so a large dx plus w cannot wrap. Example: a 4 x 3 destination fits a 6 x
  // 3 source at dx 2 (2 + 4 = 6) but not at dx 3.
  return dx >= 0 && dy >= 0 && static_cast<int64_t>(dx) + w <= sw && static_cast<int64_t>(dy) + h <= sh;
}

template <class T, bool Less>
bool beats(T candidate, T current) {
  // The comparison is strict: an equal sample does not replace the destination.
  return Less ? candidate < current : candidate > current;
}

// Compares plane 0 of the window with plane 0 of the destination into the
// mask, then makes the masked copy of each of the `planes` planes.
template <class T, bool Less>
void shiftedExtreme(const T* const* src, int32_t srcStep, int32_t dx, int32_t dy, T* const* dst, int32_t dstStep,
                    int planes, int32_t w, int32_t h, PlaneBuf<uint8_t>& mask) {
  // All comparisons are made before any copy, because the copy pass overwrites destination plane
  // 0, which they read.
  for (int32_t y = 0; y < h; ++y) {
    const T* s = prim::rowPtr(src[0], srcStep, y + dy) + dx;
    const T* d = prim::rowPtr(dst[0], dstStep, y);
    uint8_t* m = mask.row(y);
    for (int32_t x = 0; x < w; ++x) m[x] = beats<T, Less>(s[x], d[x]) ? 255 : 0;
  }
  // Each plane copies where the mask is 255, so plane 0 alone decides for all three.
  for (int k = 0; k < planes; ++k)
    for (int32_t y = 0; y < h; ++y) {
      const T* s = prim::rowPtr(src[k], srcStep, y + dy) + dx;
      T* d = prim::rowPtr(dst[k], dstStep, y);
      const uint8_t* m = mask.row(y);
      for (int32_t x = 0; x < w; ++x)
        if (m[x]) d[x] = s[x];
    }
}

template <class T, bool Less>
int extremePlane(const PlaneBuf<T>& src, int32_t dx, int32_t dy, PlaneBuf<T>& dst, PlaneBuf<uint8_t>& mask) {
  const int32_t w = dst.width, h = dst.height;
  if (!dst.holdsPixels() || !src.holdsPixels() || !covers(mask, w, h)) return 0;
  if (dst.empty()) return 1;
  if (!windowInside(dx, dy, w, h, src.width, src.height)) return 0;
  const T* s[1] = {src.data};
  T* d[1] = {dst.data};
  shiftedExtreme<T, Less>(s, src.step, dx, dy, d, dst.step, 1, w, h, mask);
  return 1;
}

template <bool Less>
int extremeSet(const Plane3Buf<uint8_t>& src, int32_t dx, int32_t dy, Plane3Buf<uint8_t>& dst, PlaneBuf<uint8_t>& mask) {
  const int32_t w = dst.width, h = dst.height;
  if (!dst.holdsPixels() || !src.holdsPixels() || !covers(mask, w, h)) return 0;
  if (dst.empty()) return 1;
  if (!windowInside(dx, dy, w, h, src.width, src.height)) return 0;
  shiftedExtreme<uint8_t, Less>(src.plane, src.step, dx, dy, dst.plane, dst.step, 3, w, h, mask);
  return 1;
}

template <class T>
int insertSorted(const PlaneBuf<T>& item, PlaneBuf<T>* list, int32_t n, PlaneBuf<uint8_t>& mask) {
  if (n <= 0) return 1;
  const int32_t w = item.width, h = item.height;
  // n <= 0 has already returned 1, so a null list is refused only when there is a list to fill.
  if (list == nullptr || !item.holdsPixels() || !covers(mask, w, h)) return 0;
  for (int32_t k = 0; k < n; ++k)
    if (!covers(list[k], w, h)) return 0;
  if (item.empty()) return 1;
  // Walking from the top slot down, each slot holding more than the new value moves up into the
  // slot the value just took. Example at one pixel: list 2, 5, 9 and value 4. Slot 2 takes 4 and 9
  // falls out; slot 1 takes 4 and slot 2 gets 5; slot 0 keeps 2. The result is 2, 4, 5.
  for (int32_t k = n - 1; k >= 0; --k)
    for (int32_t y = 0; y < h; ++y) {
      const T* v = item.row(y);
      T* cur = list[k].row(y);
      T* up = k < n - 1 ? list[k + 1].row(y) : nullptr;
      uint8_t* m = mask.row(y);
      for (int32_t x = 0; x < w; ++x) {
        // Strict less-than leaves an equal entry below the new value. Each mask row ends holding
        // the comparison with slot 0.
        m[x] = v[x] < cur[x] ? 255 : 0;
        if (!m[x]) continue;
        if (up) up[x] = cur[x];
        cur[x] = v[x];
      }
    }
  return 1;
}

}  // namespace

int minShifted_8u(const PlaneBuf<uint8_t>& s, int32_t dx, int32_t dy, PlaneBuf<uint8_t>& d, PlaneBuf<uint8_t>& m) {
  return extremePlane<uint8_t, true>(s, dx, dy, d, m);
}
int minShifted_16s(const PlaneBuf<int16_t>& s, int32_t dx, int32_t dy, PlaneBuf<int16_t>& d, PlaneBuf<uint8_t>& m) {
  return extremePlane<int16_t, true>(s, dx, dy, d, m);
}
int maxShifted_8u(const PlaneBuf<uint8_t>& s, int32_t dx, int32_t dy, PlaneBuf<uint8_t>& d, PlaneBuf<uint8_t>& m) {
  return extremePlane<uint8_t, false>(s, dx, dy, d, m);
}
int maxShifted_16s(const PlaneBuf<int16_t>& s, int32_t dx, int32_t dy, PlaneBuf<int16_t>& d, PlaneBuf<uint8_t>& m) {
  return extremePlane<int16_t, false>(s, dx, dy, d, m);
}
int minShifted3_8u(const Plane3Buf<uint8_t>& s, int32_t dx, int32_t dy, Plane3Buf<uint8_t>& d, PlaneBuf<uint8_t>& m) {
  return extremeSet<true>(s, dx, dy, d, m);
}
int maxShifted3_8u(const Plane3Buf<uint8_t>& s, int32_t dx, int32_t dy, Plane3Buf<uint8_t>& d, PlaneBuf<uint8_t>& m) {
  return extremeSet<false>(s, dx, dy, d, m);
}
int insertSorted_8u(const PlaneBuf<uint8_t>& n, PlaneBuf<uint8_t>* l, int32_t c, PlaneBuf<uint8_t>& m) { return insertSorted(n, l, c, m); }
int insertSorted_16s(const PlaneBuf<int16_t>& n, PlaneBuf<int16_t>* l, int32_t c, PlaneBuf<uint8_t>& m) { return insertSorted(n, l, c, m); }

}  // namespace vx
