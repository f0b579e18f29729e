/*
 * Dilates or erodes with a 3 x 3 square through one template that receives the combining operation
 * as a functor. The four public entries differ only in element type and in whether they pick max
 * or min. Every output pixel combines its nine neighbours, reading one row above, one row below
 * and one column on each side of the region.
 */
#include "platform/prim/morph3x3.h"

#include <algorithm>

namespace prim {
namespace {

template <class T, class Pick>
Status morph3x3(const T* src, int32_t srcStep, T* dst, int32_t dstStep, RoiSize roi, Pick pick) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    // At y = 0 this points at the row above the region, and at the last y, down points below it.
    const T* up = rowPtr(src, srcStep, y - 1);
    const T* mid = rowPtr(src, srcStep, y);
    const T* down = rowPtr(src, srcStep, y + 1);
    T* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      // Column extremes first, then across the three columns.
      const T l = pick(pick(up[x - 1], mid[x - 1]), down[x - 1]);
      const T c = pick(pick(up[x], mid[x]), down[x]);
      const T r = pick(pick(up[x + 1], mid[x + 1]), down[x + 1]);
      d[x] = pick(pick(l, c), r);
    }
  }
  return kOk;
}

}  // namespace

Status dilate3x3_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi) {
  // The lambda is passed by value, so each call of pick can be inlined in the loop.
  return morph3x3(src, srcStep, dst, dstStep, roi, [](uint8_t a, uint8_t b) { return std::max(a, b); });
}
Status erode3x3_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi) {
  return morph3x3(src, srcStep, dst, dstStep, roi, [](uint8_t a, uint8_t b) { return std::min(a, b); });
}
Status dilate3x3_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi) {
  return morph3x3(src, srcStep, dst, dstStep, roi, [](float a, float b) { return std::max(a, b); });
}
Status erode3x3_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi) {
  return morph3x3(src, srcStep, dst, dstStep, roi, [](float a, float b) { return std::min(a, b); });
}

}  // namespace prim
