/*
 * Applies separable float kernels along the columns or the rows of a region. Each public filter
 * first runs the shared argument check. It then builds every output row by writing the first tap's
 * product and adding the remaining taps in order. The column filter moves to a different source
 * row for each tap, while the row filter shifts one row pointer by elements.
 */
#include "platform/prim/filter_sep.h"

namespace prim {

namespace {

Status checkFilter(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi, const float* kernel,
                   int32_t size, int32_t anchor) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (!kernel) return kNullPtrErr;
  // For example, size 3 with anchor 1 centres the kernel, while anchor 3 with size 3 is refused.
  if (size < 1 || size > kMaxFilterTaps || anchor < 0 || anchor >= size) return kBadArgErr;
  return kOk;
}

}  // namespace

// Both filters sweep one tap at a time over a whole output row: the row stays
// in cache, the inner loop vectorises, and every pixel still adds its taps in
// order of i.
Status filterColumn_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi,
                        const float* kernel, int32_t size, int32_t anchor) {
  if (Status s = checkFilter(src, srcStep, dst, dstStep, roi, kernel, size, anchor)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    float* __restrict d = rowPtr(dst, dstStep, y);
    // Rows y - anchor may lie above the region: with anchor 1 and y = 0 this reads row -1, which
    // the caller keeps readable.
    const float* __restrict s0 = rowPtr(src, srcStep, y - anchor);
    const float k0 = kernel[0];
    // The first tap assigns rather than adds, so dst needs no clearing and its old contents never
    // enter the sum.
    for (int32_t x = 0; x < roi.width; ++x) d[x] = k0 * s0[x];
    for (int32_t i = 1; i < size; ++i) {
      const float* __restrict s = rowPtr(src, srcStep, y - anchor + i);
      const float k = kernel[i];
      for (int32_t x = 0; x < roi.width; ++x) d[x] = d[x] + k * s[x];
    }
  }
  return kOk;
}

Status filterRow_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi, const float* kernel,
                     int32_t size, int32_t anchor) {
  if (Status s = checkFilter(src, srcStep, dst, dstStep, roi, kernel, size, anchor)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    float* __restrict d = rowPtr(dst, dstStep, y);
    // Shifting by anchor elements makes s + i the sample for tap i: size 5 with anchor 2 reads x -
    // 2 .. x + 2.
    const float* __restrict s = rowPtr(src, srcStep, y) - anchor;
    const float k0 = kernel[0];
    for (int32_t x = 0; x < roi.width; ++x) d[x] = k0 * s[x];
    for (int32_t i = 1; i < size; ++i) {
      const float k = kernel[i];
      const float* __restrict si = s + i;
      for (int32_t x = 0; x < roi.width; ++x) d[x] = d[x] + k * si[x];
    }
  }
  return kOk;
}

}  // namespace prim
