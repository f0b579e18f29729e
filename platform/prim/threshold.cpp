/*
 * Limits each float sample of every row to [lo, hi], walking width x channels values per row.
 */
#include "platform/prim/threshold.h"

namespace prim {

Status clamp_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi, int channels, float lo,
                 float hi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  // The negated test also rejects lo or hi being NaN, not only lo above hi.
  if (channels <= 0 || !(lo <= hi)) return kBadArgErr;
  const int64_t n = static_cast<int64_t>(roi.width) * channels;
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* s = rowPtr(src, srcStep, y);
    float* d = rowPtr(dst, dstStep, y);
    for (int64_t i = 0; i < n; ++i) {
      const float v = s[i];
      // NaN fails the first test and takes lo.
      d[i] = v > lo ? (v < hi ? v : hi) : lo;
    }
  }
  return kOk;
}

}  // namespace prim
