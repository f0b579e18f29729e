/*
 * Median-filters one plane in place and leaves a border of r pixels untouched. The plane is first
 * copied into scratch; the filter then reads the copy and writes the interior of the plane.
 * medianType maps types 1 to 4 to a mask size and shape. An unknown type, or a plane too small for
 * the mask, returns 1 after the copy with the plane unchanged.
 */
#include "vxlib/plane_median.h"

#include "platform/prim/median.h"
#include "vxlib/plane_copy.h"

namespace vx {
namespace {

// Mask size and shape of the four types, anchored in the centre.
bool medianType(int32_t type, int32_t* size, prim::MedianMask* mask) {
  switch (type) {
    case 1: *size = 3; *mask = prim::MedianMask::Cross; return true;
    case 2: *size = 3; *mask = prim::MedianMask::Square; return true;
    case 3: *size = 5; *mask = prim::MedianMask::Square; return true;
    case 4: *size = 7; *mask = prim::MedianMask::Square; return true;
    default: return false;
  }
}

prim::Status filter(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RoiSize roi, int32_t size,
                    prim::MedianMask mask) {
  return prim::filterMedian_8u(s, ss, d, ds, roi, size, mask);
}
prim::Status filter(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, RoiSize roi, int32_t size,
                    prim::MedianMask mask) {
  return prim::filterMedian_16s(s, ss, d, ds, roi, size, mask);
}

template <class T, class Copy>
int medianPlane(PlaneBuf<T>& plane, int32_t type, PlaneBuf<T>& scratch, Copy copy) {
  // The filter reads scratch while it writes the plane, so the two must be distinct.
  if (&plane == &scratch || !plane.holdsPixels()) return 0;
  if (copy(plane, scratch) == 0) return 0;
  int32_t size = 0;
  prim::MedianMask mask = prim::MedianMask::Square;
  if (!medianType(type, &size, &mask)) return 1;
  const int32_t r = size / 2;
  // Example: type 3 gives size 5 and r = 2, so a plane must be at least 5 by 5; a 5-wide plane
  // filters a single interior column.
  if (plane.width <= 2 * r || plane.height <= 2 * r) return 1;
  // Both pointers are offset by (r, r), so the mask reads the surrounding r pixels from the copy
  // while the outer r rows and columns of the plane keep their values.
  filter(scratch.row(r) + r, scratch.step, plane.row(r) + r, plane.step,
         makeRoiSize(plane.width - 2 * r, plane.height - 2 * r), size, mask);
  return 1;
}

}  // namespace

int medianPlane_8u(PlaneBuf<uint8_t>& plane, int32_t type, PlaneBuf<uint8_t>& scratch) {
  return medianPlane(plane, type, scratch, copyPlane_8u);
}
int medianPlane_16s(PlaneBuf<int16_t>& plane, int32_t type, PlaneBuf<int16_t>& scratch) {
  return medianPlane(plane, type, scratch, copyPlane_16s);
}

}  // namespace vx
