/*
 * Maps one-channel regions through either a 256-entry byte table or a piecewise-linear float
 * curve. Both functions check the images and the table pointers before writing any pixel, then
 * walk the region row by row.
 */
#include "platform/prim/lut.h"

namespace prim {

Status lut_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
              const uint8_t* table) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (table == nullptr) return kNullPtrErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const uint8_t* s = rowPtr(src, srcStep, y);
    uint8_t* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = table[s[x]];
  }
  return kOk;
}

Status lutLinear_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi,
                     const float* values, const float* levels, int32_t count) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (values == nullptr || levels == nullptr) return kNullPtrErr;
  if (count < 2) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* s = rowPtr(src, srcStep, y);
    float* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      const float v = s[x];
      // Starting from v lets values that match no interval, including NaN, pass through unchanged.
      float out = v;
      // The search is a linear scan and the first matching interval wins. For example, levels {0,
      // 10} and values {0, 100} turn v = 2.5 into 25, while v = 10 matches nothing and is copied.
      for (int32_t k = 0; k + 1 < count; ++k)
        if (levels[k] <= v && v < levels[k + 1]) {
          out = values[k] + (values[k + 1] - values[k]) * (v - levels[k]) / (levels[k + 1] - levels[k]);
          break;
        }
      d[x] = out;
    }
  }
  return kOk;
}

}  // namespace prim
