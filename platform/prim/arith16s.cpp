#include "platform/prim/arith16s.h"

namespace prim {
namespace {

inline int32_t absSat16(int16_t v) { return v == -32768 ? 32767 : (v < 0 ? -v : v); }

// v / 2^shift rounded half to even, for shift 1..30 and |v| + 2^(shift - 1)
// below 2^31: adding half less one, plus one when the floor quotient is odd,
// turns the floor shift into rounding to nearest with ties to even.
inline int32_t roundShift(int32_t v, int shift) {
  return (v + ((1 << (shift - 1)) - 1) + ((v >> shift) & 1)) >> shift;
}

inline int16_t sat16(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

Status addAbsScale_16s(const int16_t* src1, int32_t src1Step, const int16_t* src2, int32_t src2Step, int16_t* dst,
                       int32_t dstStep, RoiSize roi, int shift) {
  if (Status s = checkImage(src1, src1Step, roi)) return s;
  if (Status s = checkImage(src2, src2Step, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (shift < 0 || shift > 30) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const int16_t* a = rowPtr(src1, src1Step, y);
    const int16_t* b = rowPtr(src2, src2Step, y);
    int16_t* d = rowPtr(dst, dstStep, y);
    if (shift == 0) {
      for (int32_t x = 0; x < roi.width; ++x) {
        const int32_t s = absSat16(a[x]) + absSat16(b[x]);
        d[x] = static_cast<int16_t>(s > 32767 ? 32767 : s);
      }
    } else {
      for (int32_t x = 0; x < roi.width; ++x)
        d[x] = sat16(roundShift(absSat16(a[x]) + absSat16(b[x]), shift));
    }
  }
  return kOk;
}

Status mulCScale_16s_I(int16_t value, int shift, int16_t* srcDst, int32_t step, RoiSize roi) {
  if (Status s = checkImage(srcDst, step, roi)) return s;
  if (shift < 0 || shift > 30) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    int16_t* d = rowPtr(srcDst, step, y);
    // |x * value| <= 2^30, so the product and its rounding fit 32 bits.
    if (shift == 0) {
      for (int32_t x = 0; x < roi.width; ++x) d[x] = sat16(static_cast<int32_t>(d[x]) * value);
    } else {
      for (int32_t x = 0; x < roi.width; ++x) d[x] = sat16(roundShift(static_cast<int32_t>(d[x]) * value, shift));
    }
  }
  return kOk;
}

Status convertSat_16s8u(const int16_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const int16_t* s = rowPtr(src, srcStep, y);
    uint8_t* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = static_cast<uint8_t>(s[x] < 0 ? 0 : (s[x] > 255 ? 255 : s[x]));
  }
  return kOk;
}

}  // namespace prim
