#include "platform/prim/median.h"

#include <algorithm>
#include <cstddef>

namespace prim {
namespace {

template <class T>
Status median(const T* src, int32_t srcStep, T* dst, int32_t dstStep, RoiSize roi, const uint8_t* mask,
              RoiSize maskSize, int32_t anchorX, int32_t anchorY) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (mask == nullptr) return kNullPtrErr;
  if (maskSize.width <= 0 || maskSize.height <= 0 || maskSize.width > kMaxMedianMask ||
      maskSize.height > kMaxMedianMask)
    return kSizeErr;
  if (anchorX < 0 || anchorY < 0 || anchorX >= maskSize.width || anchorY >= maskSize.height) return kBadArgErr;

  // The mask as a list of byte offsets (row step) and element offsets, built
  // once; every pixel then gathers its samples along it.
  int32_t dxs[kMaxMedianMask * kMaxMedianMask];
  int32_t dys[kMaxMedianMask * kMaxMedianMask];
  int n = 0;
  for (int32_t j = 0; j < maskSize.height; ++j)
    for (int32_t i = 0; i < maskSize.width; ++i)
      if (mask[j * maskSize.width + i] != 0) {
        dxs[n] = i - anchorX;
        dys[n] = j - anchorY;
        ++n;
      }
  if (n == 0) return kBadArgErr;
  const int rank = n / 2;

  for (int32_t y = 0; y < roi.height; ++y) {
    const T* rows[kMaxMedianMask * kMaxMedianMask];
    for (int k = 0; k < n; ++k) rows[k] = rowPtr(src, srcStep, y + dys[k]) + dxs[k];
    T* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      T v[kMaxMedianMask * kMaxMedianMask];
      for (int k = 0; k < n; ++k) v[k] = rows[k][x];
      std::nth_element(v, v + rank, v + n);
      d[x] = v[rank];
    }
  }
  return kOk;
}

// A centred mask of `size` x `size` cells.
Status centredMask(int32_t size, MedianMask shape, uint8_t* cells) {
  if (size <= 0 || size > kMaxMedianMask) return kSizeErr;
  if (size % 2 == 0) return kBadArgErr;
  const int32_t r = size / 2;
  for (int32_t j = 0; j < size; ++j)
    for (int32_t i = 0; i < size; ++i) cells[j * size + i] = shape == MedianMask::Square || i == r || j == r;
  return kOk;
}

template <class T>
Status centred(const T* src, int32_t srcStep, T* dst, int32_t dstStep, RoiSize roi, int32_t size, MedianMask shape) {
  uint8_t cells[kMaxMedianMask * kMaxMedianMask];
  if (Status s = centredMask(size, shape, cells)) return s;
  return median(src, srcStep, dst, dstStep, roi, cells, RoiSize{size, size}, size / 2, size / 2);
}

}  // namespace

Status filterMedian_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi, int32_t size,
                       MedianMask mask) {
  return centred(src, srcStep, dst, dstStep, roi, size, mask);
}
Status filterMedian_16s(const int16_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi, int32_t size,
                        MedianMask mask) {
  return centred(src, srcStep, dst, dstStep, roi, size, mask);
}

Status filterMedian_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                       const uint8_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY) {
  return median(src, srcStep, dst, dstStep, roi, mask, maskSize, anchorX, anchorY);
}
Status filterMedian_16s(const int16_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi,
                        const uint8_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY) {
  return median(src, srcStep, dst, dstStep, roi, mask, maskSize, anchorX, anchorY);
}

}  // namespace prim
