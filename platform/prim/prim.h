// Conventions of the image primitives, stated once for every family.
//
// * Every primitive returns a Status: 0 is success, negative values are errors.
//   Nothing is written when a primitive fails its argument checks.
// * Images are passed as (pointer to the first pixel of the region, row step in
//   BYTES, region size). The region size is in pixels; a region of width or
//   height 0 or less is a size error.
// * Float results that become integer samples are rounded to nearest with
//   halves to even and saturated to the destination type; NaN becomes 0.
// * Integer operations with a power-of-two scale divide with the same rounding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace prim {

enum Status : int {
  kOk = 0,
  kBadArgErr = -5,
  kSizeErr = -6,
  kNullPtrErr = -8,
  kMemAllocErr = -9,
  kStepErr = -14,
};

struct RoiSize {
  int32_t width;
  int32_t height;
};

struct RoiRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Byte address of row y of an image whose first row starts at base.
template <class T>
inline T* rowPtr(T* base, int32_t step, int32_t y) {
  return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(base) +
                              static_cast<std::ptrdiff_t>(step) * y);
}
template <class T>
inline const T* rowPtr(const T* base, int32_t step, int32_t y) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(base) +
                                    static_cast<std::ptrdiff_t>(step) * y);
}

// Shared argument check of a one-source one-destination primitive.
inline Status checkImage(const void* p, int32_t step, RoiSize roi) {
  if (p == nullptr) return kNullPtrErr;
  if (roi.width <= 0 || roi.height <= 0) return kSizeErr;
  if (step <= 0) return kStepErr;
  return kOk;
}

}  // namespace prim
