// Addressing a caller's interleaved frame buffer: `samplesPerPixel` samples
// of T a pixel, rows `rowBytes` apart. The frame filters read and write only
// the samples they name, so the alpha sample of an ARGB frame is left alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/prim/prim.h"

namespace vx {
namespace detail {

// Sample `sample` of pixel (x, y).
template <class T>
T* framePixel(T* frame, int32_t rowBytes, int samplesPerPixel, int32_t x, int32_t y, int sample = 0) {
  return prim::rowPtr(frame, rowBytes, y) + static_cast<std::ptrdiff_t>(x) * samplesPerPixel + sample;
}

// The frame can be addressed over width x height pixels: a non-null buffer
// whose rows hold a pixel row. Sizes of 0 are accepted (nothing to do).
inline bool frameUsable(const void* frame, int64_t rowBytes, int32_t width, int32_t height, int samplesPerPixel,
                        int sampleBytes) {
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  return frame != nullptr && rowBytes >= static_cast<int64_t>(width) * samplesPerPixel * sampleBytes;
}

}  // namespace detail
}  // namespace vx
