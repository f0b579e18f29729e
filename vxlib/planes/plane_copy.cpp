/*
 * Fills, copies, converts and interleaves planes and plane sets through the prim primitives. The
 * helpers check only that the source record holds its pixels; if it does not, they return 0 and
 * leave the destination alone. Otherwise they size the destination to the source with sizeLike and
 * then run one primitive per plane over the source's size. An empty source still resizes the
 * destination, and the call returns 1.
 */
#include "planes/plane_copy.h"

#include "platform/prim/convert.h"
#include "platform/prim/copy.h"

namespace vx {
namespace {

template <class T>
int setPlane(T value, PlaneBuf<T>& plane) {
  if (!plane.holdsPixels()) return 0;
  if (!plane.empty()) prim::set_C1(value, plane.data, plane.step, makeRoiSize(plane.width, plane.height));
  return 1;
}

// Sizes dst to src (samplesPerPixel samples a pixel) and runs
// op(srcPixels, srcStep, dstPixels, dstStep, roi) over the source's size,
// with the roi's width counted in samples.
template <class S, class D, class Op>
int planeToPlane(const PlaneBuf<S>& src, PlaneBuf<D>& dst, int32_t samplesPerPixel, Op op) {
  if (!src.holdsPixels()) return 0;
  // Sizing comes before the empty check, so the destination always ends up shaped like the source.
  detail::sizeLike(dst, src.width, src.height, samplesPerPixel);
  // The roi width is counted in samples, so a 100-pixel row of 3 samples gives a width of 300.
  // This lets a single-channel primitive cover interleaved rows.
  if (!src.empty()) op(src.data, src.step, dst.data, dst.step, makeRoiSize(src.width * samplesPerPixel, src.height));
  return 1;
}

// The same for plane sets: op runs once over all rows of the block (the
// planes lie one below the other with one shared step).
template <class S, class D, class Op>
int setToSet(const Plane3Buf<S>& src, Plane3Buf<D>& dst, Op op) {
  if (!src.holdsPixels()) return 0;
  detail::sizeLike(dst, src.width, src.height);
  if (!src.empty())
    for (int k = 0; k < 3; ++k) op(src.plane[k], src.step, dst.plane[k], dst.step, makeRoiSize(src.width, src.height));
  return 1;
}

template <class T>
prim::Status copyRegion(const T* s, int32_t ss, T* d, int32_t ds, RoiSize roi) {
  return prim::copy(s, ss, d, ds, roi);
}

// These reinterpret int16_t storage as uint16_t without changing any bits, so unsigned 16-bit
// samples can be kept in int16_t planes.
const uint16_t* asUnsigned(const int16_t* p) { return reinterpret_cast<const uint16_t*>(p); }
uint16_t* asUnsigned(int16_t* p) { return reinterpret_cast<uint16_t*>(p); }

}  // namespace

int setPlane_8u(uint8_t value, PlaneBuf<uint8_t>& plane) { return setPlane(value, plane); }
int setPlane_16s(int16_t value, PlaneBuf<int16_t>& plane) { return setPlane(value, plane); }
int setPlane_32f(float value, PlaneBuf<float>& plane) { return setPlane(value, plane); }

int copyPlane_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst) { return planeToPlane(src, dst, 1, copyRegion<uint8_t>); }
int copyPlane_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst) { return planeToPlane(src, dst, 1, copyRegion<int16_t>); }
int copyPlane_32f(const PlaneBuf<float>& src, PlaneBuf<float>& dst) { return planeToPlane(src, dst, 1, copyRegion<float>); }
int copyPlanes3_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& dst) { return setToSet(src, dst, copyRegion<uint8_t>); }
int copyPlanes3_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& dst) { return setToSet(src, dst, copyRegion<int16_t>); }

int convertPlane_8u32f(const PlaneBuf<uint8_t>& src, PlaneBuf<float>& dst) { return planeToPlane(src, dst, 1, prim::convert_8u32f); }
int convertPlane_16s32f(const PlaneBuf<int16_t>& src, PlaneBuf<float>& dst) { return planeToPlane(src, dst, 1, prim::convert_16s32f); }
int convertPlanes3_16s32f(const Plane3Buf<int16_t>& src, Plane3Buf<float>& dst) { return setToSet(src, dst, prim::convert_16s32f); }
int convertPlanes3_32f16s(const Plane3Buf<float>& src, Plane3Buf<int16_t>& dst) { return setToSet(src, dst, prim::convert_32f16s); }

// The source is an interleaved 3-sample plane whose samples are read as unsigned, from 0 to 65535.
int convertRGB_16u32f(const PlaneBuf<int16_t>& src, PlaneBuf<float>& dst) {
  return planeToPlane(src, dst, 3, [](const int16_t* s, int32_t ss, float* d, int32_t ds, RoiSize roi) {
    return prim::convert_16u32f(asUnsigned(s), ss, d, ds, roi);
  });
}
int convertRGB_32f16u(const PlaneBuf<float>& src, PlaneBuf<int16_t>& dst) {
  return planeToPlane(src, dst, 3, [](const float* s, int32_t ss, int16_t* d, int32_t ds, RoiSize roi) {
    return prim::convert_32f16u(s, ss, asUnsigned(d), ds, roi);
  });
}
int convertRGB_32f16s(const PlaneBuf<float>& src, PlaneBuf<int16_t>& dst) { return planeToPlane(src, dst, 3, prim::convert_32f16s); }

// Sample k of each destination pixel comes from plane k, and the destination is sized with 3
// samples per pixel.
int interleavePlanes3_16s(const Plane3Buf<int16_t>& src, PlaneBuf<int16_t>& dst) {
  if (!src.holdsPixels()) return 0;
  detail::sizeLike(dst, src.width, src.height, 3);
  if (src.empty()) return 1;
  const RoiSize roi = makeRoiSize(src.width, src.height);
  for (int k = 0; k < 3; ++k) prim::copyChannel_C1C3(src.plane[k], src.step, dst.data, dst.step, k, roi);
  return 1;
}

}  // namespace vx
