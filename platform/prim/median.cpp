#include "platform/prim/median.h"

#include <algorithm>
#include <cstddef>

namespace prim {
namespace {

// Masks of up to kNetworkCells cells take their median through a selection
// network run on a strip of pixels at once (branch-free minima and maxima
// that the compiler vectorises); larger masks select per pixel.
constexpr int kNetworkCells = 64;
constexpr int kMaxComparators = 543;  // Batcher's network for 64 inputs
constexpr int kStrip = 32;

struct Network {
  int count = 0;
  uint8_t lo[kMaxComparators], hi[kMaxComparators];
};

// Batcher's odd-even merge sort on the next power of two, less the
// comparators that touch the padding (which holds +infinity and never moves
// below n) and those that cannot reach position `rank`.
void buildNetwork(int n, int rank, Network& net) {
  int size = 1;
  while (size < n) size <<= 1;
  uint8_t a[kMaxComparators], b[kMaxComparators];
  int all = 0;
  for (int p = 1; p < size; p <<= 1)
    for (int k = p; k >= 1; k >>= 1)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < k && i + j + k < size; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n) {
            a[all] = static_cast<uint8_t>(i + j);
            b[all] = static_cast<uint8_t>(i + j + k);
            ++all;
          }
  // Backwards from the output: a comparator matters when it touches a
  // position that matters later.
  bool needed[kNetworkCells] = {};
  bool keep[kMaxComparators] = {};
  needed[rank] = true;
  for (int c = all - 1; c >= 0; --c)
    if (needed[a[c]] || needed[b[c]]) keep[c] = needed[a[c]] = needed[b[c]] = true;
  net.count = 0;
  for (int c = 0; c < all; ++c)
    if (keep[c]) {
      net.lo[net.count] = a[c];
      net.hi[net.count] = b[c];
      ++net.count;
    }
}

template <class T>
void medianByNetwork(const Network& net, const T* const* rows, int n, int rank, T* d, int32_t width) {
  T v[kNetworkCells * kStrip];
  for (int32_t x0 = 0; x0 < width; x0 += kStrip) {
    const int m = static_cast<int>(std::min<int32_t>(kStrip, width - x0));
    // Every loop runs over all kStrip lanes, so that it has a fixed count;
    // the unused lanes of the last strip repeat its first pixel.
    for (int k = 0; k < n; ++k) {
      const T* __restrict r = rows[k] + x0;
      T* __restrict s = v + k * kStrip;
      if (m == kStrip) {
        for (int l = 0; l < kStrip; ++l) s[l] = r[l];
      } else {
        for (int l = 0; l < kStrip; ++l) s[l] = r[l < m ? l : 0];
      }
    }
    for (int c = 0; c < net.count; ++c) {
      T* __restrict p = v + net.lo[c] * kStrip;
      T* __restrict q = v + net.hi[c] * kStrip;
      for (int l = 0; l < kStrip; ++l) {
        const T a = p[l], b = q[l];
        p[l] = a < b ? a : b;
        q[l] = a < b ? b : a;
      }
    }
    for (int l = 0; l < m; ++l) d[x0 + l] = v[rank * kStrip + l];
  }
}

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
  Network net;
  if (n <= kNetworkCells) buildNetwork(n, rank, net);

  for (int32_t y = 0; y < roi.height; ++y) {
    const T* rows[kMaxMedianMask * kMaxMedianMask];
    for (int k = 0; k < n; ++k) rows[k] = rowPtr(src, srcStep, y + dys[k]) + dxs[k];
    T* d = rowPtr(dst, dstStep, y);
    if (n <= kNetworkCells) {
      medianByNetwork(net, rows, n, rank, d, roi.width);
      continue;
    }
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
