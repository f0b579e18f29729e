/*
 * Applies a 3x4 affine colour matrix in place over three separate float planes, and converts
 * interleaved three-channel float pixels between RGB and HLS. Both conversions go through
 * convertC3, which checks both images, walks the rows by byte step and hands each pixel's three
 * channels to a per-pixel function. That function writes into a small local array, so a pixel is
 * fully read before any of its channels is overwritten.
 */
#include "platform/prim/colour.h"

namespace prim {

Status colorTwist_32f_P3R(float* const planes[3], const int32_t steps[3], RoiSize roi, const float m[3][4]) {
  if (!planes || !steps || !m) return kNullPtrErr;
  for (int c = 0; c < 3; ++c)
    if (Status s = checkImage(planes[c], steps[c], roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    float* p0 = rowPtr(planes[0], steps[0], y);
    float* p1 = rowPtr(planes[1], steps[1], y);
    float* p2 = rowPtr(planes[2], steps[2], y);
    for (int32_t x = 0; x < roi.width; ++x) {
      // All three inputs are saved before any plane is written, so each output uses the original
      // values even though every plane is overwritten.
      const float a = p0[x], b = p1[x], c = p2[x];
      p0[x] = m[0][0] * a + m[0][1] * b + m[0][2] * c + m[0][3];
      p1[x] = m[1][0] * a + m[1][1] * b + m[1][2] * c + m[1][3];
      p2[x] = m[2][0] * a + m[2][1] * b + m[2][2] * c + m[2][3];
    }
  }
  return kOk;
}

namespace {

inline void rgbToHls(float r, float g, float b, float* out) {
  const float mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const float mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const float d = mx - mn;
  const float sum = mx + mn;
  const float l = sum * 0.5f;
  float h = 0.0f, s = 0.0f;
  // At or below the threshold the pixel counts as grey and keeps H = S = 0.
  if (!(d <= 1.1920929e-7f)) {
    const float den = l <= 0.5f ? sum : 2.0f - sum;
    // Example: (1, -1, -1) gives sum 0 and L = 0, so den is 0 and S becomes 1.
    s = den == 0.0f ? 1.0f : d / den;
    // On ties the earlier test wins: (1, 1, 0) takes the R branch, giving H = 60 / 360.
    if (r == mx)
      h = (g - b) * 60.0f / d;
    else if (g == mx)
      h = (b - r) * 60.0f / d + 120.0f;
    else
      h = (r - g) * 60.0f / d + 240.0f;
    if (h < 0.0f) h += 360.0f;
    h = h / 360.0f;
  }
  out[0] = h;
  out[1] = l;
  out[2] = s;
}

// x is a hue in degrees, 0..360; the result ramps from m1 up to m2, holds at m2, then ramps back
// down to m1.
inline float hueValue(float m1, float m2, float x) {
  if (x < 60.0f) return m1 + (m2 - m1) * x / 60.0f;
  if (x < 180.0f) return m2;
  if (x < 240.0f) return m1 + (m2 - m1) * (240.0f - x) / 60.0f;
  return m1;
}

inline void hlsToRgb(float hh, float l, float s, float* out) {
  if (s == 0.0f) {
    out[0] = out[1] = out[2] = l;
    return;
  }
  // Example: L = 0.5, S = 1 gives m2 = 1 and m1 = 0. With H = 0, R = v(120) = 1, G = v(0) = 0 and
  // B = v(240) = 0, which is pure red.
  const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const float m1 = 2.0f * l - m2;
  const float h = hh * 360.0f;
  float hr = h + 120.0f;
  if (hr > 360.0f) hr -= 360.0f;
  float hb = h - 120.0f;
  if (hb < 0.0f) hb += 360.0f;
  out[0] = hueValue(m1, m2, hr);
  out[1] = hueValue(m1, m2, h);
  out[2] = hueValue(m1, m2, hb);
}

template <class Convert>
Status convertC3(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi, Convert convert) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(dst, dstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* s = rowPtr(src, srcStep, y);
    float* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) {
      // The local buffer lets src equal dst, because all three channels are read before any is
      // written.
      float out[3];
      convert(s[3 * x], s[3 * x + 1], s[3 * x + 2], out);
      d[3 * x] = out[0];
      d[3 * x + 1] = out[1];
      d[3 * x + 2] = out[2];
    }
  }
  return kOk;
}

}  // namespace

Status rgbToHLS_32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi) {
  return convertC3(src, srcStep, dst, dstStep, roi, rgbToHls);
}

Status hlsToRGB_32f_C3R(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi) {
  return convertC3(src, srcStep, dst, dstStep, roi, hlsToRgb);
}

}  // namespace prim
