// Sample copies between a one-sample plane and one sample of a caller's
// interleaved frame (three or four samples a pixel, rows `frameRowBytes`
// apart). The frame filters never touch the other samples of a pixel, so
// the alpha sample of an ARGB frame is left as it is.
#pragma once

#include <cstdint>

#include "platform/prim/prim.h"

namespace vx {
namespace detail {

// dst(x, y) = sample `sample` of frame pixel (x0 + x, y0 + y), over roi.
template <class T>
void sampleToPlane(const T* frame, int32_t frameRowBytes, int samplesPerPixel, int sample, int32_t x0, int32_t y0,
                   T* dst, int32_t dstStep, prim::RoiSize roi) {
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* s = prim::rowPtr(frame, frameRowBytes, y0 + y) + static_cast<std::ptrdiff_t>(x0) * samplesPerPixel + sample;
    T* d = prim::rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = s[static_cast<std::ptrdiff_t>(x) * samplesPerPixel];
  }
}

// Sample `sample` of frame pixel (x0 + x, y0 + y) = src(x, y), over roi.
template <class T>
void planeToSample(const T* src, int32_t srcStep, T* frame, int32_t frameRowBytes, int samplesPerPixel, int sample,
                   int32_t x0, int32_t y0, prim::RoiSize roi) {
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* s = prim::rowPtr(src, srcStep, y);
    T* d = prim::rowPtr(frame, frameRowBytes, y0 + y) + static_cast<std::ptrdiff_t>(x0) * samplesPerPixel + sample;
    for (int32_t x = 0; x < roi.width; ++x) d[static_cast<std::ptrdiff_t>(x) * samplesPerPixel] = s[x];
  }
}

// A caller's frame of width x height pixels of samplesPerPixel samples of
// sampleBytes each can be addressed: a non-null buffer whose rows are at
// least a pixel row long (sizes of 0 are accepted and mean nothing to do).
inline bool frameUsable(const void* frame, int64_t rowBytes, int32_t width, int32_t height, int samplesPerPixel,
                        int sampleBytes) {
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  return frame != nullptr && rowBytes >= static_cast<int64_t>(width) * samplesPerPixel * sampleBytes;
}

}  // namespace detail
}  // namespace vx
