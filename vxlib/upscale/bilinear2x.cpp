/*
 * Implements the plain two-times enlargement. enlarge doubles a region in rows only, or in rows
 * and columns, writing two output rows from each source row and the row below it. The phase
 * functions instead build one phase plane at a time. View and viewOf let phase() address a single
 * PlaneBuf and each plane of a three-plane set in the same way. phaseOf checks the phase and
 * sizes, copies for (0,0), and otherwise runs phase() over every plane.
 */
#include "upscale/bilinear2x.h"

#include <algorithm>

#include "planes/plane_copy.h"
#include "platform/prim/arith.h"

namespace vx {
namespace {

template <class T>
T avg(T a, T b) {
  // The sum is taken in int64 so that two int16 extremes cannot overflow. Halving rounds half to
  // even: avg(3, 4) = 4, avg(1, 2) = 2 and avg(0, 1) = 0.
  return static_cast<T>(prim::shiftRoundHalfEven(static_cast<int64_t>(a) + b, 1));
}

// One plane of samples: pixel (x, y) at row(y)[x].
template <class T>
struct View {
  T* data;
  int32_t step;
  int32_t width, height;
  T* row(int32_t y) const { return prim::rowPtr(data, step, y); }
};
// The unused int lets single-plane records take the same (record, k) call as the plane sets.
template <class T>
View<const T> viewOf(const PlaneBuf<T>& p, int = 0) {
  return {p.data, p.step, p.width, p.height};
}
template <class T>
View<T> viewOf(PlaneBuf<T>& p, int = 0) {
  return {p.data, p.step, p.width, p.height};
}
template <class T, int N>
View<const T> viewOf(const PlaneSet<T, N>& p, int k) {
  return {p.plane[k], p.step, p.width, p.height};
}
template <class T, int N>
View<T> viewOf(PlaneSet<T, N>& p, int k) {
  return {p.plane[k], p.step, p.width, p.height};
}

template <class T>
int enlarge(const PlaneBuf<T>& src, int32_t w, int32_t h, int32_t x, int32_t y, PlaneBuf<T>& out, int32_t type) {
  if (type != 1 && type != 2) return 0;
  if (!src.holdsPixels() || !out.holdsPixels()) return 0;
  // Bounds are compared in int64 so that x + w and y + h cannot overflow.
  if (w < 0 || h < 0 || x < 0 || y < 0 || int64_t(x) + w > src.width || int64_t(y) + h > src.height) return 0;
  // type doubles as the horizontal factor: type 1 needs w x 2h of output and type 2 needs 2w x 2h.
  if (int64_t(out.width) < int64_t(w) * type || int64_t(out.height) < 2 * int64_t(h)) return 0;
  // An empty region passes every check and writes nothing.
  if (w == 0 || h == 0) return 1;
  const int32_t lastX = src.width - 1, lastY = src.height - 1;
  for (int32_t j = 0; j < h; ++j) {
    const T* s0 = src.row(y + j) + x;
    // The row below is clamped to the source's last row, not the region's, so a region ending
    // inside the source reads the real next row.
    const T* s1 = src.row(std::min(y + j + 1, lastY)) + x;
    T* even = out.row(2 * j);
    T* odd = out.row(2 * j + 1);
    if (type == 1) {
      for (int32_t i = 0; i < w; ++i) {
        even[i] = s0[i];
        odd[i] = avg(s0[i], s1[i]);
      }
      continue;
    }
    for (int32_t i = 0; i < w; ++i) {
      // right is the neighbour's offset within the region, clamped to the source's last column.
      // With x = 0 and a source 4 wide, i = 3 gives right = 3, so across is s0[3].
      const int32_t right = std::min(x + i + 1, lastX) - x;
      const T across = avg(s0[i], s0[right]);
      even[2 * i] = s0[i];
      even[2 * i + 1] = across;
      odd[2 * i] = avg(s0[i], s1[i]);
      // The diagonal sample averages two averages, so it is rounded twice.
      odd[2 * i + 1] = avg(across, avg(s1[i], s1[right]));
    }
  }
  return 1;
}

// Phases (1,0), (0,1), (1,1) of one plane over (W - 1) x (H - 1).
template <class T>
void phase(View<const T> s, View<T> d, int32_t px, int32_t py) {
  // The loops stop one short of the last row and column, so every read at x + 1 or y + 1 stays
  // inside the source. A source one pixel wide or high writes nothing.
  for (int32_t y = 0; y + 1 < s.height; ++y) {
    const T* a = s.row(y);
    const T* b = s.row(y + 1);
    T* o = d.row(y);
    for (int32_t x = 0; x + 1 < s.width; ++x) {
      // (0,0) never reaches this function, so py == 0 here means phase (1,0), and px == 0 then
      // means (0,1).
      if (py == 0)
        o[x] = avg(a[x], a[x + 1]);
      else if (px == 0)
        o[x] = avg(a[x], b[x]);
      else
        o[x] = avg(avg(a[x], a[x + 1]), avg(b[x], b[x + 1]));
    }
  }
}

bool validPhase(int32_t px, int32_t py) { return (px == 0 || px == 1) && (py == 0 || py == 1); }

// The destination can take the (W - 1) x (H - 1) region of the source.
bool coversRegion(int32_t dw, int32_t dh, int32_t sw, int32_t sh) {
  // sw - 1 is clamped at 0, so an empty source asks nothing of the destination.
  return int64_t(dw) >= std::max(sw - 1, 0) && int64_t(dh) >= std::max(sh - 1, 0);
}

// Planes 0 .. planes - 1 of a record (a PlaneBuf is one plane).
template <class Rec, class Copy>
int phaseOf(const Rec& src, Rec& dst, int32_t px, int32_t py, int planes, Copy copy) {
  if (!validPhase(px, py)) return 0;
  // Phase (0,0) goes to the copy function, which sizes dst; the other phases leave dst's size as
  // it is.
  if (px == 0 && py == 0) return copy(src, dst);
  if (!src.holdsPixels() || !dst.holdsPixels() || !coversRegion(dst.width, dst.height, src.width, src.height)) return 0;
  // Each plane gets the same phase; for a PlaneBuf, planes is 1 and k is ignored.
  for (int k = 0; k < planes; ++k) phase(viewOf(src, k), viewOf(dst, k), px, py);
  return 1;
}

}  // namespace

int bilinear2X_8u(const PlaneBuf<uint8_t>& src, int32_t w, int32_t h, int32_t x, int32_t y, PlaneBuf<uint8_t>& out,
                  int32_t type) {
  return enlarge(src, w, h, x, y, out, type);
}
int bilinear2X_16s(const PlaneBuf<int16_t>& src, int32_t w, int32_t h, int32_t x, int32_t y, PlaneBuf<int16_t>& out,
                   int32_t type) {
  return enlarge(src, w, h, x, y, out, type);
}

int bilinearPhase_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst, int32_t px, int32_t py) {
  return phaseOf(src, dst, px, py, 1, copyPlane_8u);
}
int bilinearPhase_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst, int32_t px, int32_t py) {
  return phaseOf(src, dst, px, py, 1, copyPlane_16s);
}
int bilinearPhase3_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& dst, int32_t px, int32_t py) {
  return phaseOf(src, dst, px, py, 3, copyPlanes3_8u);
}
int bilinearPhase3_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& dst, int32_t px, int32_t py) {
  return phaseOf(src, dst, px, py, 3, copyPlanes3_16s);
}

}  // namespace vx
