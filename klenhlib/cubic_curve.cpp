#include "klenhlib/cubic_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/prim/arith.h"

namespace {

// Lagrange form of the cubic through four points, prepared once per interval
// in double so that narrow intervals (tiny mx) keep their precision.
struct Segment {
  bool valid = false;
  float lo = 0.0f, hi = 0.0f;  // the interval [lo, hi) it serves
  double px[4] = {};
  double w[4] = {};  // y_j / prod_{m != j} (x_j - x_m)
};

struct PreparedCurve {
  Segment seg[8];
};

PreparedCurve prepare(const CubicCurve9& c) {
  PreparedCurve p;
  for (int k = 0; k < 8; ++k) {
    Segment& s = p.seg[k];
    // Written so that a NaN bound also skips the interval.
    if (!(c.x[k + 1] > c.x[k])) continue;
    const int first = std::min(std::max(k - 1, 0), 5);
    bool distinct = true;
    for (int j = 0; j < 4; ++j) {
      s.px[j] = c.x[first + j];
      double den = 1.0;
      for (int m = 0; m < 4; ++m)
        if (m != j) den *= static_cast<double>(c.x[first + j]) - static_cast<double>(c.x[first + m]);
      if (!(den != 0.0) || !std::isfinite(den)) distinct = false;
      s.w[j] = static_cast<double>(c.y[first + j]) / den;
    }
    if (!distinct) continue;
    s.valid = true;
    s.lo = c.x[k];
    s.hi = c.x[k + 1];
  }
  return p;
}

inline float evaluate(const PreparedCurve& p, float v) {
  for (const Segment& s : p.seg) {
    if (!s.valid || !(v >= s.lo && v < s.hi)) continue;
    const double d0 = v - s.px[0], d1 = v - s.px[1], d2 = v - s.px[2], d3 = v - s.px[3];
    const double r = s.w[0] * (d1 * d2 * d3) + s.w[1] * (d0 * d2 * d3) + s.w[2] * (d0 * d1 * d3) + s.w[3] * (d0 * d1 * d2);
    return static_cast<float>(r);
  }
  return v;
}

}  // namespace

bool powerCurveWanted(float exponent) { return std::fabs(exponent - 1.0f) > 0.0001f; }

CubicCurve9 powerCurvePoints(float mx, float exponent) {
  CubicCurve9 c;
  for (int k = 0; k <= 8; ++k) {
    const float t = static_cast<float>(k) / 8.0f;
    c.x[k] = mx * static_cast<float>(k) / 8.0f;
    c.y[k] = mx * std::pow(t, exponent);
  }
  return c;
}

float cubicCurveValue(const CubicCurve9& curve, float v) { return evaluate(prepare(curve), v); }

prim::Status applyCubicCurve_32f(float* pixels, int32_t step, prim::RoiSize roi, const CubicCurve9& curve) {
  if (prim::Status s = prim::checkImage(pixels, step, roi)) return s;
  const PreparedCurve p = prepare(curve);
  for (int32_t y = 0; y < roi.height; ++y) {
    float* row = prim::rowPtr(pixels, step, y);
    for (int32_t x = 0; x < roi.width; ++x) row[x] = evaluate(p, row[x]);
  }
  return prim::kOk;
}

prim::Status applyPowerCurve_32f(float* pixels, int32_t step, prim::RoiSize roi, float exponent) {
  float top = 0.0f;
  if (prim::Status s = prim::max_32f(pixels, step, roi, &top)) return s;
  // A region of NaNs only gives a NaN maximum: every interval is then skipped.
  const float mx = std::min(top, 1.0f);
  return applyCubicCurve_32f(pixels, step, roi, powerCurvePoints(mx, exponent));
}

void applyPowerCurve(GIMG<float>& plane, float exponent) {
  if (plane.roiWidth <= 0 || plane.roiHeight <= 0) return;
  plane.status = applyPowerCurve_32f(plane.roi, plane.stride, {plane.roiWidth, plane.roiHeight}, exponent);
}
