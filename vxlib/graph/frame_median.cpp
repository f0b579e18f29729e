// CFrameP::medianFilter: a median of one plane, whole-frame or per field.
#include <cstdint>

#include "graph/frame_planar.h"
#include "planes/plane_copy.h"
#include "platform/prim/median.h"

namespace vx {
namespace {

struct MedianShape {
  int32_t size;  // mask side, 2r + 1
  prim::MedianMask mask;
};

prim::Status median(const int16_t* s, int32_t ss, int16_t* d, int32_t ds, RoiSize roi, MedianShape m) {
  return prim::filterMedian_16s(s, ss, d, ds, roi, m.size, m.mask);
}
prim::Status median(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, RoiSize roi, MedianShape m) {
  return prim::filterMedian_8u(s, ss, d, ds, roi, m.size, m.mask);
}

int copyOf(const PlaneBuf<int16_t>& p, PlaneBuf<int16_t>& c) { return copyPlane_16s(p, c); }
int copyOf(const PlaneBuf<uint8_t>& p, PlaneBuf<uint8_t>& c) { return copyPlane_8u(p, c); }

// The region of `rows` rows of `cols` pixels from (r, firstRow), rows
// `rowStride` plane rows apart, filtered from the copy into the plane. An
// empty region is skipped.
template <class T>
void filterRegion(const PlaneBuf<T>& copy, PlaneBuf<T>& plane, int32_t r, int32_t firstRow, int32_t rowStride,
                  int32_t cols, int32_t rows, MedianShape m) {
  if (cols <= 0 || rows <= 0) return;
  if (static_cast<int64_t>(plane.step) * rowStride > INT32_MAX ||
      static_cast<int64_t>(copy.step) * rowStride > INT32_MAX)
    return;  // field rows too far apart for a 32-bit step
  median(copy.row(firstRow) + r, copy.step * rowStride, plane.row(firstRow) + r, plane.step * rowStride,
         makeRoiSize(cols, rows), m);
}

}  // namespace

template <class T>
int32_t CFrameP<T>::medianFilter(int32_t index, int32_t type, int32_t perField) {
  PlaneBuf<T>* plane = getPlane(index);
  if (plane == nullptr) return RezTooFewPlanes;
  if (type == 0) return RezOk;
  MedianShape m{};
  switch (type) {
    case 1: m = {3, prim::MedianMask::Cross}; break;
    case 2: m = {5, prim::MedianMask::Cross}; break;
    case 3: m = {7, prim::MedianMask::Square}; break;
    default: return RezTooFewPlanes;
  }
  if (!plane->holdsPixels()) return RezTooFewPlanes;
  const int32_t r = m.size / 2, w = plane->width, h = plane->height;
  PlaneBuf<T> copy;
  copyOf(*plane, copy);
  if (perField == 0) {
    filterRegion(copy, *plane, r, r, 1, w - 2 * r, h - 2 * r, m);
  } else {
    // Field rows are two plane rows apart; every median stays in its field.
    const int32_t fieldRows = (h - 1) / 2 - 2 * r;
    filterRegion(copy, *plane, r, 2 * r, 2, w - 2 * r, fieldRows, m);
    filterRegion(copy, *plane, r, 2 * r + 1, 2, w - 2 * r, fieldRows, m);
  }
  return RezOk;
}

template int32_t CFrameP<uint8_t>::medianFilter(int32_t, int32_t, int32_t);
template int32_t CFrameP<int16_t>::medianFilter(int32_t, int32_t, int32_t);

}  // namespace vx
