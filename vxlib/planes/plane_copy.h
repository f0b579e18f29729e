// Whole-plane fill, copies and element-type conversions of plane records.
//
// Every copy and conversion takes (source, destination) and sizes the
// destination to the source: a destination of the source's width and height
// that can hold the pixels is reused and overwritten; any other is given
// back and allocated anew (MemoryException on failure, leaving it empty
// with the new size). A source of zero width or height leaves the
// destination without a block.
//
// Results: 1 done; 0 refused, nothing changed (a source record that claims
// pixels it does not hold, as a failed allocation leaves it).
// Float to integer rounds to nearest with halves to even and saturates
// (NaN becomes 0); integer to float is exact.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int setPlane_8u(uint8_t value, PlaneBuf<uint8_t>& plane);
int setPlane_16s(int16_t value, PlaneBuf<int16_t>& plane);
int setPlane_32f(float value, PlaneBuf<float>& plane);

int copyPlane_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst);
int copyPlane_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst);
int copyPlane_32f(const PlaneBuf<float>& src, PlaneBuf<float>& dst);
int copyPlanes3_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& dst);
int copyPlanes3_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& dst);

int convertPlane_8u32f(const PlaneBuf<uint8_t>& src, PlaneBuf<float>& dst);
int convertPlane_16s32f(const PlaneBuf<int16_t>& src, PlaneBuf<float>& dst);
int convertPlanes3_16s32f(const Plane3Buf<int16_t>& src, Plane3Buf<float>& dst);
// Rounded, saturated to -32768..32767.
int convertPlanes3_32f16s(const Plane3Buf<float>& src, Plane3Buf<int16_t>& dst);

// Interleaved images of three samples a pixel. A 16-bit interleaved record
// is a short record whose samples are read or written as unsigned where the
// name says 16u.
int convertRGB_16u32f(const PlaneBuf<int16_t>& src, PlaneBuf<float>& dst);
int convertRGB_32f16u(const PlaneBuf<float>& src, PlaneBuf<int16_t>& dst);  // saturated to 0..65535
int convertRGB_32f16s(const PlaneBuf<float>& src, PlaneBuf<int16_t>& dst);  // saturated to -32768..32767
// Destination pixel (x, y) = planes 0, 1, 2 at (x, y).
int interleavePlanes3_16s(const Plane3Buf<int16_t>& src, PlaneBuf<int16_t>& dst);

namespace detail {

// The destination sizing rule above, for a plane of `samplesPerPixel`
// samples a pixel and for a plane set.
template <class T>
void sizeLike(PlaneBuf<T>& dst, int32_t width, int32_t height, int32_t samplesPerPixel = 1) {
  const int64_t rowBytes = static_cast<int64_t>(width) * samplesPerPixel * static_cast<int64_t>(sizeof(T));
  const bool reusable = dst.width == width && dst.height == height &&
                        (isEmptySize(width, height) || (dst.data != nullptr && dst.step >= rowBytes));
  if (!reusable) dst.resize(width, height, samplesPerPixel);
}
template <class T, int N>
void sizeLike(PlaneSet<T, N>& dst, int32_t width, int32_t height) {
  const int64_t rowBytes = static_cast<int64_t>(width) * static_cast<int64_t>(sizeof(T));
  const bool reusable = dst.width == width && dst.height == height &&
                        (isEmptySize(width, height) || (dst.plane[0] != nullptr && dst.step >= rowBytes));
  if (!reusable) dst.resize(width, height);
}

}  // namespace detail
}  // namespace vx
