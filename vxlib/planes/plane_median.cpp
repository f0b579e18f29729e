/*
 * Filters a plane in place: the plane is copied into the scratch, then the platform median
 * primitive reads the scratch and writes the plane's interior. The two filter overloads let one
 * template serve both element types.
 */
#include "planes/plane_median.h"

#include "planes/plane_copy.h"
#include "platform/prim/median.h"

namespace vx {
namespace {

// Types 1 .. 4: mask size and shape, anchored in the centre.
struct MedianType {
  int32_t size;
  prim::MedianMask mask;
};
constexpr MedianType kTypes[4] = {
    {3, prim::MedianMask::Cross}, {3, prim::MedianMask::Square}, {5, prim::MedianMask::Square},
    {7, prim::MedianMask::Square}};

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
  // The filter reads the scratch while it writes the plane, so one record cannot be both.
  if (&plane == &scratch || !plane.holdsPixels()) return 0;
  if (copy(plane, scratch) == 0) return 0;
  // The copy is made before the type check, so an unknown type still refreshes the scratch.
  if (type < 1 || type > 4) return 1;
  const MedianType& t = kTypes[type - 1];
  const int32_t r = t.size / 2;
  // Example: type 3 gives size 5 and r 2, so a plane 4 pixels wide has no interior and keeps all
  // its values.
  if (plane.width <= 2 * r || plane.height <= 2 * r) return 1;
  filter(scratch.row(r) + r, scratch.step, plane.row(r) + r, plane.step,
         makeRoiSize(plane.width - 2 * r, plane.height - 2 * r), t.size, t.mask);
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
