/*
 * Implements element-wise arithmetic, comparison, extreme-value and masked-copy routines on 8-bit
 * and float regions. Each public routine passes a lambda to one of a few templates. These check
 * every image with checkImage, stop at the first status that tests true, and then walk the region
 * row by row through rowPtr. 8-bit arithmetic saturates to 0..255 through sat8 or the rounding in
 * mulScaleRow, while float results are left unclamped. Comparisons write 255 where the relation
 * holds and 0 elsewhere, giving masks that copyMasked reads.
 */
#include "platform/prim/arith.h"

#include <algorithm>
#include <cmath>

namespace prim {
namespace {

// Applies f to every element of one in-place region.
template <class T, class F>
Status unaryI(T* srcDst, int32_t step, RoiSize roi, F f) {
  // Any status that tests true is returned before a single element is written.
  if (Status s = checkImage(srcDst, step, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    T* d = rowPtr(srcDst, step, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = f(d[x]);
  }
  return kOk;
}

// srcDst = f(srcDst, src) element by element.
template <class T, class F>
Status binaryI(const T* src, int32_t srcStep, T* srcDst, int32_t srcDstStep, RoiSize roi, F f) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(srcDst, srcDstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* a = rowPtr(src, srcStep, y);
    T* d = rowPtr(srcDst, srcDstStep, y);
    // The in-place value is the lambda's first argument, so sub_8u_I gives srcDst minus src.
    for (int32_t x = 0; x < roi.width; ++x) d[x] = f(d[x], a[x]);
  }
  return kOk;
}

// dst = f(src1, src2) element by element.
template <class S, class D, class F>
Status binary(const S* src1, int32_t s1, const S* src2, int32_t s2, D* dst, int32_t ds, RoiSize roi, F f) {
  if (Status s = checkImage(src1, s1, roi)) return s;
  if (Status s = checkImage(src2, s2, roi)) return s;
  // All three images are checked before any row is written, so a bad destination leaves the other
  // buffers untouched.
  if (Status s = checkImage(dst, ds, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const S* a = rowPtr(src1, s1, y);
    const S* b = rowPtr(src2, s2, y);
    D* d = rowPtr(dst, ds, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = f(a[x], b[x]);
  }
  return kOk;
}

// Clamps an int to 0..255: 300 gives 255, and -4 gives 0.
inline uint8_t sat8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

template <class T>
bool holds(T a, T b, Cmp op) {
  switch (op) {
    case Cmp::Less: return a < b;
    case Cmp::LessEq: return a <= b;
    case Cmp::Eq: return a == b;
    case Cmp::GreaterEq: return a >= b;
    case Cmp::Greater: return a > b;
  }
  // Reached only for a value outside the five comparisons, which then never holds.
  return false;
}

template <class T, class Better>
Status extreme(const T* src, int32_t step, RoiSize roi, T* out, Better better) {
  // A null out fails before the image is checked.
  if (!out) return kNullPtrErr;
  if (Status s = checkImage(src, step, roi)) return s;
  T best = src[0];
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* r = rowPtr(src, step, y);
    // The best != best test replaces a NaN running value with the next element, so a leading NaN
    // does not stick. A NaN met later loses every comparison and is skipped. Integer values never
    // differ from themselves, so the test is always false for them.
    for (int32_t x = 0; x < roi.width; ++x)
      if (better(r[x], best) || best != best) best = r[x];
  }
  *out = best;
  return kOk;
}

template <class T>
Status copyMasked(const T* src, int32_t srcStep, T* dst, int32_t dstStep, RoiSize roi, const uint8_t* mask,
                  int32_t maskStep) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  if (Status s = checkImage(mask, maskStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const T* a = rowPtr(src, srcStep, y);
    const uint8_t* m = rowPtr(mask, maskStep, y);
    T* d = rowPtr(dst, dstStep, y);
    // Only elements whose mask byte is nonzero are copied; the rest of dst keeps its old values.
    for (int32_t x = 0; x < roi.width; ++x)
      if (m[x]) d[x] = a[x];
  }
  return kOk;
}

}  // namespace

Status addC_8u_I(uint8_t v, uint8_t* p, int32_t step, RoiSize roi) {
  // Adds in int before clamping, so 250 + 10 gives 255 rather than wrapping to 4.
  return unaryI(p, step, roi, [v](uint8_t x) { return sat8(int(x) + v); });
}
Status subC_8u_I(uint8_t v, uint8_t* p, int32_t step, RoiSize roi) {
  return unaryI(p, step, roi, [v](uint8_t x) { return sat8(int(x) - v); });
}
Status subCRev_8u_I(uint8_t v, uint8_t* p, int32_t step, RoiSize roi) {
  // Reversed: v minus the pixel, so v 100 and pixel 130 gives 0.
  return unaryI(p, step, roi, [v](uint8_t x) { return sat8(int(v) - x); });
}
Status sub_8u_I(const uint8_t* src, int32_t srcStep, uint8_t* p, int32_t step, RoiSize roi) {
  return binaryI(src, srcStep, p, step, roi, [](uint8_t d, uint8_t a) { return sat8(int(d) - a); });
}
Status sub_8u(const uint8_t* a, int32_t as, const uint8_t* b, int32_t bs, uint8_t* d, int32_t ds, RoiSize roi) {
  return binary(a, as, b, bs, d, ds, roi, [](uint8_t x, uint8_t y) { return sat8(int(x) - y); });
}
namespace {

// d[x] = d[x] * b(x) / 2^shift, rounded half to even, saturated at 255, for
// shift 0..30. A product of two bytes is at most 65025, so the rounding
// (floor shift of p + half - 1, plus one when the floor quotient is odd) is
// exact in 32 bits (p + 2^29 < 2^31), and 32-bit lanes let the loop
// vectorise.
template <class B>
void mulScaleRow(uint8_t* d, int32_t w, int shift, B b) {
  // Shift 0 is split out because bias below needs shift - 1 to be at least 0. The plain product
  // saturates at 255, so 20 times 20 gives 255.
  if (shift == 0) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = static_cast<uint32_t>(d[x]) * b(x);
      d[x] = static_cast<uint8_t>(p > 255 ? 255 : p);
    }
    return;
  }
  // Half to even: with shift 1, p 3 (1.5) gives (3 + 0 + 1) >> 1 = 2, and p 5 (2.5) gives (5 + 0 +
  // 0) >> 1 = 2.
  const uint32_t bias = (1u << (shift - 1)) - 1;
  if (shift >= 8) {  // q <= 65025 / 256 + 1: no saturation needed
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = static_cast<uint32_t>(d[x]) * b(x);
      // At shift 8 the largest product gives (65025 + 127 + 0) >> 8 = 254, which fits a byte
      // unclamped.
      d[x] = static_cast<uint8_t>((p + bias + ((p >> shift) & 1)) >> shift);
    }
    return;
  }
  // Shifts 1..7 can exceed 255: at shift 1, 200 times 200 gives 20000, which clamps to 255.
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t p = static_cast<uint32_t>(d[x]) * b(x);
    // q <= 32513 fits 16 signed bits, where the saturation is one instruction.
    const int16_t q = static_cast<int16_t>((p + bias + ((p >> shift) & 1)) >> shift);
    d[x] = static_cast<uint8_t>(q > 255 ? 255 : q);
  }
}

}  // namespace

Status mulCScale_8u_I(uint8_t v, int shift, uint8_t* p, int32_t step, RoiSize roi) {
  if (Status s = checkImage(p, step, roi)) return s;
  // The image is checked before the shift, so a bad image reports its own status even when the
  // shift is also bad.
  if (shift < 0 || shift > 30) return kBadArgErr;
  // The constant is passed as a lambda that ignores x, so both public forms share one row kernel.
  for (int32_t y = 0; y < roi.height; ++y) mulScaleRow(rowPtr(p, step, y), roi.width, shift, [v](int32_t) { return v; });
  return kOk;
}
Status mulScale_8u_I(const uint8_t* src, int32_t srcStep, uint8_t* p, int32_t step, int shift, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(p, step, roi)) return s;
  if (shift < 0 || shift > 30) return kBadArgErr;
  for (int32_t y = 0; y < roi.height; ++y) {
    const uint8_t* a = rowPtr(src, srcStep, y);
    mulScaleRow(rowPtr(p, step, y), roi.width, shift, [a](int32_t x) { return a[x]; });
  }
  return kOk;
}
Status min_8u(const uint8_t* src, int32_t step, RoiSize roi, uint8_t* out) {
  return extreme(src, step, roi, out, [](uint8_t a, uint8_t b) { return a < b; });
}
Status max_8u(const uint8_t* src, int32_t step, RoiSize roi, uint8_t* out) {
  return extreme(src, step, roi, out, [](uint8_t a, uint8_t b) { return a > b; });
}
Status alphaCompCPlus_8u(const uint8_t* s1, int32_t s1Step, uint8_t a1, const uint8_t* s2, int32_t s2Step, uint8_t a2,
                         uint8_t* dst, int32_t dstStep, RoiSize roi) {
  // Divides by 255 with shifts: x 65025 gives 255, and x 32640 (255 times 128) gives 128.
  auto div = [](int x) { return (x + (x >> 8) + 1) >> 8; };
  // Each source is scaled by its own alpha over 255, then the two are summed and capped at 255.
  // For example, pixels 200 and 100 at alphas 255 and 128 give 200 + 50 = 250.
  return binary(s1, s1Step, s2, s2Step, dst, dstStep, roi,
                [=](uint8_t x, uint8_t y) { return sat8(std::min(255, div(x * a1) + div(y * a2))); });
}

Status mulC_32f_I(float v, float* p, int32_t step, RoiSize roi) {
  return unaryI(p, step, roi, [v](float x) { return x * v; });
}
Status addC_32f_I(float v, float* p, int32_t step, RoiSize roi) {
  return unaryI(p, step, roi, [v](float x) { return x + v; });
}
Status subC_32f_I(float v, float* p, int32_t step, RoiSize roi) {
  return unaryI(p, step, roi, [v](float x) { return x - v; });
}
Status subCRev_32f_I(float v, float* p, int32_t step, RoiSize roi) {
  // v minus the element, matching subCRev_8u_I without the clamp.
  return unaryI(p, step, roi, [v](float x) { return v - x; });
}
Status add_32f_I(const float* src, int32_t srcStep, float* p, int32_t step, RoiSize roi) {
  return binaryI(src, srcStep, p, step, roi, [](float d, float a) { return d + a; });
}
Status sub_32f_I(const float* src, int32_t srcStep, float* p, int32_t step, RoiSize roi) {
  return binaryI(src, srcStep, p, step, roi, [](float d, float a) { return d - a; });
}
Status mul_32f_I(const float* src, int32_t srcStep, float* p, int32_t step, RoiSize roi) {
  return binaryI(src, srcStep, p, step, roi, [](float d, float a) { return d * a; });
}
Status abs_32f_I(float* p, int32_t step, RoiSize roi) {
  return unaryI(p, step, roi, [](float x) { return std::fabs(x); });
}
Status min_32f(const float* src, int32_t step, RoiSize roi, float* out) {
  return extreme(src, step, roi, out, [](float a, float b) { return a < b; });
}
Status max_32f(const float* src, int32_t step, RoiSize roi, float* out) {
  return extreme(src, step, roi, out, [](float a, float b) { return a > b; });
}

Status compare_8u(const uint8_t* a, int32_t as, const uint8_t* b, int32_t bs, uint8_t* m, int32_t ms, RoiSize roi,
                  Cmp op) {
  return binary(a, as, b, bs, m, ms, roi, [op](uint8_t x, uint8_t y) { return uint8_t(holds(x, y, op) ? 255 : 0); });
}
Status compare_32f(const float* a, int32_t as, const float* b, int32_t bs, uint8_t* m, int32_t ms, RoiSize roi,
                   Cmp op) {
  // Every relation with a NaN operand is false, so NaN elements give 0 for all five comparisons.
  return binary(a, as, b, bs, m, ms, roi, [op](float x, float y) { return uint8_t(holds(x, y, op) ? 255 : 0); });
}
Status compareC_32f(const float* src, int32_t srcStep, float v, uint8_t* m, int32_t ms, RoiSize roi, Cmp op) {
  // Uses the same mask rule as compare_32f, but compares against one constant v instead of a
  // second image.
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(m, ms, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* a = rowPtr(src, srcStep, y);
    uint8_t* d = rowPtr(m, ms, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = holds(a[x], v, op) ? 255 : 0;
  }
  return kOk;
}
Status copyMasked_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                     const uint8_t* mask, int32_t maskStep) {
  // The mask is bytes for both element types, and its step is checked separately from those of src
  // and dst.
  return copyMasked(src, srcStep, dst, dstStep, roi, mask, maskStep);
}
Status copyMasked_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi,
                      const uint8_t* mask, int32_t maskStep) {
  return copyMasked(src, srcStep, dst, dstStep, roi, mask, maskStep);
}

}  // namespace prim
