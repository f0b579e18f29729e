// The nine-point power curve shared by the colour adjustment (on saturation)
// and the details layer (on detail magnitudes).
//
// The curve passes through (x_k, y_k), k = 0..8, with x_k = mx * k / 8 and
// y_k = mx * (k / 8)^exponent. A value v with x_k <= v < x_(k+1) is replaced
// by the cubic polynomial through the four points s .. s + 3,
// s = min(max(k - 1, 0), 5), evaluated at v. Values below x_0, at or above
// x_8, and NaN are left as they are; so is every interval with
// x_(k+1) <= x_k (an all-zero or all-negative plane passes unchanged) and,
// as a guard for degenerate point sets, every interval whose four support
// points do not have distinct x.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "platform/prim/prim.h"

struct CubicCurve9 {
  float x[9];
  float y[9];
};

// True when the exponent is far enough from 1 for the curve to run:
// |exponent - 1| > 0.0001 in single precision.
bool powerCurveWanted(float exponent);

// The nine points of the power curve for a maximum mx (single precision, the
// power by the single-precision std::pow).
CubicCurve9 powerCurvePoints(float mx, float exponent);

// One value through the curve.
float cubicCurveValue(const CubicCurve9& curve, float v);

// Every value of a one-channel float region through the curve, in place.
// Returns prim::kOk, or the region check's status (nothing written).
prim::Status applyCubicCurve_32f(float* pixels, int32_t step, prim::RoiSize roi, const CubicCurve9& curve);

// The whole power curve on an image's region of interest, in place:
// mx = min(largest value of the region, 1.0) (the largest value, not the
// largest magnitude; NaN ignored), the points of powerCurvePoints(mx,
// exponent), then the cubic. Does not test powerCurveWanted: the caller
// decides whether the curve runs. An empty region is left alone. The raw
// form returns the primitives' status (kOk, or the refused region's).
prim::Status applyPowerCurve_32f(float* pixels, int32_t step, prim::RoiSize roi, float exponent);
void applyPowerCurve(GIMG<float>& plane, float exponent);
