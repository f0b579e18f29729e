/*
 * Implements the six conversions as thin wrappers over two templates. toFloat widens integer
 * samples with a plain cast. fromFloat narrows each sample through saturateRound, using bounds
 * taken from the destination type. Both check both images before touching any row.
 */
#include "platform/prim/convert.h"

#include <limits>

namespace prim {
namespace {

template <class S>
Status toFloat(const S* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const S* s = rowPtr(src, srcStep, y);
    float* d = rowPtr(dst, dstStep, y);
    // Every 8- and 16-bit value fits exactly in a float's 24-bit significand, so this cast never
    // rounds.
    for (int32_t x = 0; x < roi.width; ++x) d[x] = static_cast<float>(s[x]);
  }
  return kOk;
}

template <class D>
Status fromFloat(const float* src, int32_t srcStep, D* dst, int32_t dstStep, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  // The limits of uint8_t, uint16_t and int16_t are exact in float, so clamping is exact. For
  // uint8_t: 300.7 gives 255, -0.5 gives 0 and 2.5 gives 2.
  const float lo = static_cast<float>(std::numeric_limits<D>::min());
  const float hi = static_cast<float>(std::numeric_limits<D>::max());
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* s = rowPtr(src, srcStep, y);
    D* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = saturateRound<D>(s[x], lo, hi);
  }
  return kOk;
}

}  // namespace

Status convert_8u32f(const uint8_t* s, int32_t ss, float* d, int32_t ds, RoiSize r) { return toFloat(s, ss, d, ds, r); }
Status convert_16u32f(const uint16_t* s, int32_t ss, float* d, int32_t ds, RoiSize r) { return toFloat(s, ss, d, ds, r); }
Status convert_16s32f(const int16_t* s, int32_t ss, float* d, int32_t ds, RoiSize r) { return toFloat(s, ss, d, ds, r); }
Status convert_32f8u(const float* s, int32_t ss, uint8_t* d, int32_t ds, RoiSize r) { return fromFloat(s, ss, d, ds, r); }
Status convert_32f16u(const float* s, int32_t ss, uint16_t* d, int32_t ds, RoiSize r) { return fromFloat(s, ss, d, ds, r); }
Status convert_32f16s(const float* s, int32_t ss, int16_t* d, int32_t ds, RoiSize r) { return fromFloat(s, ss, d, ds, r); }

}  // namespace prim
