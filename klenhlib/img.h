// Image containers of the detail-reduction engine.
//
// IMG<T,N> holds height rows of width pixels of N interleaved channels of T,
// plus one guard row after the last row. Rows come from the aligned image
// allocator (the heap when it fails). The guard row's first `width` elements
// hold a per-type pattern that the destructor verifies; damage is reported as
// KLE_GUARD_DAMAGED through kl::reportDeferred, so the check never throws
// from a destructor and never replaces a failure already unwinding.
//
// Primitives are called on the region of interest (roi, stride, roiWidth,
// roiHeight) and their result is stored in `status`.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine_common/errors/klerror.h"

namespace imgdetail {

template <class T>
struct Guard;
template <>
struct Guard<float> {
  using Bits = uint32_t;
  static constexpr Bits value = 0x6D676EFFu;
};
template <>
struct Guard<unsigned char> {
  using Bits = uint8_t;
  static constexpr Bits value = 0x6D;
};
template <>
struct Guard<unsigned short> {
  using Bits = uint16_t;
  static constexpr Bits value = 0x6D6F;
};
template <>
struct Guard<short> {
  using Bits = uint16_t;
  static constexpr Bits value = 0x6D6E;
};
template <>
struct Guard<int32_t> {
  using Bits = uint32_t;
  static constexpr Bits value = 0x6D676EFFu;
};

// Allocates height + 1 rows of rowBytes (primary allocator, then the heap with
// the fallback stride). Throws klEngineError 112/113/102 when both fail or the
// sizes cannot be expressed. width and height are in pixels.
void* allocateBlock(int64_t rowBytes, int32_t width, int32_t height, int32_t* stride, bool* fromImageAllocator);
void releaseBlock(void* block, bool fromImageAllocator) noexcept;

}  // namespace imgdetail

template <class T, int N>
class IMG {
 public:
  T* data = nullptr;
  bool fromImageAllocator = false;
  T* roi = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t roiWidth = 0;
  int32_t roiHeight = 0;
  int32_t status = 1;

  IMG(int32_t w, int32_t h) : width(w), height(h), roiWidth(w), roiHeight(h) {
    const int64_t rowBytes = static_cast<int64_t>(w) * N * static_cast<int64_t>(sizeof(T));
    void* block = imgdetail::allocateBlock(rowBytes, w, h, &stride, &fromImageAllocator);
    data = roi = static_cast<T*>(block);
    writeGuard();
  }
  IMG(const IMG&) = delete;
  IMG& operator=(const IMG&) = delete;

  virtual void shiftROI(int32_t dx, int32_t dy) {
    // The far corner stays where it is. The shift is clamped so that the
    // region never leaves the image: its origin stays inside the image and
    // its size never goes below 0.
    const int64_t offset = reinterpret_cast<unsigned char*>(roi) - reinterpret_cast<unsigned char*>(data);
    const int64_t pixelBytes = N * static_cast<int64_t>(sizeof(T));
    const int64_t oy = stride > 0 ? offset / stride : 0;
    const int64_t ox = stride > 0 ? (offset % stride) / pixelBytes : 0;
    int64_t sx = dx, sy = dy;
    if (sx < -ox) sx = -ox;
    if (sy < -oy) sy = -oy;
    if (sx > roiWidth) sx = roiWidth;
    if (sy > roiHeight) sy = roiHeight;
    roi = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(roi) + sx * pixelBytes + sy * stride);
    roiWidth -= static_cast<int32_t>(sx);
    roiHeight -= static_cast<int32_t>(sy);
  }

  virtual void resetROI() {
    roi = data;
    roiWidth = width;
    roiHeight = height;
  }

  virtual ~IMG() {
    const bool damaged = !guardIntact();
    imgdetail::releaseBlock(data, fromImageAllocator);
    data = roi = nullptr;
    if (damaged) kl::reportDeferred(kl::KLE_GUARD_DAMAGED);
  }

  // Address of pixel (x, y) of the whole image, channel 0.
  T* pixel(int32_t x, int32_t y) {
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(data) + static_cast<int64_t>(y) * stride) + static_cast<int64_t>(x) * N;
  }
  const T* pixel(int32_t x, int32_t y) const { return const_cast<IMG*>(this)->pixel(x, y); }
  T* row(int32_t y) { return pixel(0, y); }
  const T* row(int32_t y) const { return pixel(0, y); }

  // The guard row's first `width` elements; three-channel images check only
  // `width` elements, not 3 x width.
  bool guardIntact() const {
    using Bits = typename imgdetail::Guard<T>::Bits;
    static_assert(sizeof(Bits) == sizeof(T), "guard pattern must match the element size");
    const unsigned char* g = reinterpret_cast<const unsigned char*>(row(height));
    for (int32_t i = 0; i < width; ++i) {
      Bits b;
      std::memcpy(&b, g + static_cast<int64_t>(i) * sizeof(T), sizeof(T));
      if (b != imgdetail::Guard<T>::value) return false;
    }
    return true;
  }

 private:
  void writeGuard() {
    using Bits = typename imgdetail::Guard<T>::Bits;
    const Bits v = imgdetail::Guard<T>::value;
    unsigned char* g = reinterpret_cast<unsigned char*>(row(height));
    for (int32_t i = 0; i < width; ++i) std::memcpy(g + static_cast<int64_t>(i) * sizeof(T), &v, sizeof(T));
  }
};

template <class T>
class GIMG : public IMG<T, 1> {
 public:
  using IMG<T, 1>::IMG;
};

template <class T>
class IMG3 : public IMG<T, 3> {
 public:
  using IMG<T, 3>::IMG;
};
