/*
 * Checks CubicCurve9 and its helpers. cubicCurveValue maps a value through the cubic on four of
 * the nine (x, y) knots around its interval. It leaves unchanged any value below x_0, any value
 * from x_8 up, and any value on an interval whose support points don't rise. powerCurvePoints(mx,
 * e) lays knots at x_k = mx k / 8 with y_k = mx (k / 8)^e, and powerCurveWanted says whether e
 * lies far enough from 1. applyPowerCurve takes mx from the largest value in a plane's region,
 * capped at 1, and maps that region through those knots.
 */
#include "klenhlib/cubic_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Neville's scheme on the four support points of interval k, in long double:
// an independent way to the same cubic.
long double nevilleCubic(const CubicCurve9& c, int k, long double v) {
  // Interval k uses points k-1..k+2, clamped into 0..8: interval 0 uses points 0..3, interval 3
  // uses 2..5 and interval 7 uses 5..8.
  const int s = k - 1 < 0 ? 0 : (k - 1 > 5 ? 5 : k - 1);
  long double p[4];
  for (int j = 0; j < 4; ++j) p[j] = c.y[s + j];
  for (int level = 1; level < 4; ++level)
    for (int j = 0; j + level < 4; ++j) {
      const long double xa = c.x[s + j], xb = c.x[s + j + level];
      // Each level merges two neighbouring interpolants of one degree lower into one of degree
      // level. After three levels, p[0] holds the value at v of the cubic through all four points.
      p[j] = ((v - xb) * p[j] + (xa - v) * p[j + 1]) / (xa - xb);
    }
  return p[0];
}

CubicCurve9 pointsOf(const float (&x)[9], long double (*f)(long double)) {
  CubicCurve9 c;
  for (int k = 0; k < 9; ++k) {
    c.x[k] = x[k];
    // y is rounded to float, so even an exact cubic can only be matched within a few ulps.
    c.y[k] = static_cast<float>(f(x[k]));
  }
  return c;
}

const float kUneven[9] = {0.0f, 0.05f, 0.2f, 0.3f, 0.45f, 0.5f, 0.7f, 0.85f, 1.0f};

TEST(CubicCurve, ReproducesACubicExactlyOnUnevenPoints) {
  auto cubic = [](long double x) { return 0.3L - x + 2.0L * x * x - 0.7L * x * x * x; };
  const CubicCurve9 c = pointsOf(kUneven, cubic);
  for (int i = 0; i < 1000; ++i) {
    const float v = i / 1000.0f;
    // Four points determine a cubic, so every interval must reproduce the cubic itself.
    EXPECT_NEAR(cubicCurveValue(c, v), static_cast<double>(cubic(v)), 2e-6) << v;
  }
}

TEST(CubicCurve, EachIntervalUsesItsFourSupportPoints) {
  // sqrt is no cubic, so a wrong choice of support points shows.
  const CubicCurve9 c = pointsOf(kUneven, [](long double x) { return std::sqrt(x); });
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 16; ++i) {
      const float v = c.x[k] + (c.x[k + 1] - c.x[k]) * (i / 16.0f);
      // A v that rounds up to x[k + 1] belongs to the next interval and is skipped.
      if (!(v < c.x[k + 1])) continue;
      EXPECT_NEAR(cubicCurveValue(c, v), static_cast<double>(nevilleCubic(c, k, v)), 1e-6) << "k " << k << " v " << v;
    }
}

TEST(CubicCurve, ValuesOutsideTheKnotsPassUnchanged) {
  const CubicCurve9 c = pointsOf(kUneven, [](long double x) { return x * x; });
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // x_8 = 1.0 counts as outside, so the covered range is half open; infinities also pass
  // unchanged.
  for (float v : {-0.5f, -1e-9f, 1.0f, 1.25f, inf, -inf}) EXPECT_EQ(cubicCurveValue(c, v), v) << v;
  EXPECT_TRUE(std::isnan(cubicCurveValue(c, nan)));
  EXPECT_EQ(cubicCurveValue(c, 0.0f), 0.0f);  // x_0 itself is inside: y_0
}

TEST(CubicCurve, IntervalsThatDoNotRiseAreSkipped) {
  CubicCurve9 c = pointsOf(kUneven, [](long double x) { return x * x; });
  c.x[4] = c.x[3];  // interval 3 is now empty
  EXPECT_EQ(cubicCurveValue(c, 0.35f), 0.35f);  // interval 4 rests on points 3..6: two share x, left alone
  EXPECT_EQ(cubicCurveValue(c, 0.25f), 0.25f);  // interval 2 rests on points 1..4: the same
  EXPECT_NEAR(cubicCurveValue(c, 0.1f), 0.01, 1e-6);  // interval 1 rests on points 0..3: fine
  EXPECT_NEAR(cubicCurveValue(c, 0.9f), 0.81, 1e-6);  // interval 7 uses points 5..8
  // With mx 0, every knot shares x = 0, so no interval rises and 0 passes unchanged. A negative mx
  // gives falling knots, so -0.25 passes unchanged too.
  CubicCurve9 flat = powerCurvePoints(0.0f, 2.0f);
  EXPECT_EQ(cubicCurveValue(flat, 0.0f), 0.0f);
  CubicCurve9 falling = powerCurvePoints(-0.5f, 2.0f);
  EXPECT_EQ(cubicCurveValue(falling, -0.25f), -0.25f);
}

TEST(CubicCurve, PowerPointsAndTheWantedTest) {
  const CubicCurve9 c = powerCurvePoints(0.8f, 2.0f);
  for (int k = 0; k <= 8; ++k) {
    // The knots are compared exactly, so they must be formed by these same float expressions.
    EXPECT_EQ(c.x[k], 0.8f * static_cast<float>(k) / 8.0f);
    EXPECT_EQ(c.y[k], 0.8f * std::pow(k / 8.0f, 2.0f));
  }
  struct Case {
    float exponent;
    bool wanted;
  } cases[] = {{1.0f, false}, {1.00005f, false}, {0.99995f, false}, {1.0002f, true}, {0.9998f, true}, {2.0f, true}, {0.5f, true}};
  for (const Case& t : cases) EXPECT_EQ(powerCurveWanted(t.exponent), t.wanted) << t.exponent;
}

TEST(CubicCurve, PowerCurveOnAPlane) {
  // Exponent 2 with values up to 0.8: v becomes v^2 / 0.8, the largest keeps 0.8.
  GIMG<float> p(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) *p.pixel(x, y) = 0.8f * (y * 7 + x) / 20.0f;
  applyPowerCurve(p, 2.0f);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const double v = 0.8 * (y * 7 + x) / 20.0;
      EXPECT_NEAR(*p.pixel(x, y), v * v / 0.8, 1e-6) << x << "," << y;
    }
  EXPECT_EQ(*p.pixel(6, 2), 0.8f);
  EXPECT_EQ(p.status, prim::kOk);
}

TEST(CubicCurve, PowerCurveCapsTheMaximumAtOneAndIgnoresNaN) {
  GIMG<float> p(4, 1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float in[4] = {0.5f, 1.0f, 1.7f, nan};
  for (int x = 0; x < 4; ++x) *p.pixel(x, 0) = in[x];
  // The largest value, 1.7, is capped at 1, so the curve is plain v^2. 1.0 sits on x_8 and 1.7
  // lies above it, so both stay unchanged, and the NaN stays NaN.
  applyPowerCurve(p, 2.0f);
  EXPECT_NEAR(*p.pixel(0, 0), 0.25, 1e-6);  // mx = 1
  EXPECT_EQ(*p.pixel(1, 0), 1.0f);
  EXPECT_EQ(*p.pixel(2, 0), 1.7f);
  EXPECT_TRUE(std::isnan(*p.pixel(3, 0)));

  GIMG<float> zero(3, 2), negative(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      *zero.pixel(x, y) = 0.0f;
      *negative.pixel(x, y) = -0.1f * (x + 1);
    }
  // An all-zero plane gives mx 0 and an all-negative one a negative mx. Neither yields rising
  // knots, so both planes come back unchanged.
  applyPowerCurve(zero, 2.0f);
  applyPowerCurve(negative, 2.0f);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(*zero.pixel(x, y), 0.0f);
      EXPECT_EQ(*negative.pixel(x, y), -0.1f * (x + 1));
    }
}

TEST(CubicCurve, PowerCurveTakesTheLargestValueNotTheLargestMagnitude) {
  // mx = 0.4, not 0.8: 0.4 is x_8 and stays, 0.2 becomes 0.2^2 / 0.4 = 0.1,
  // -0.8 lies below x_0 and stays. (With mx = 0.8, 0.4 would become 0.2.)
  GIMG<float> p(3, 1);
  const float in[3] = {0.4f, -0.8f, 0.2f};
  for (int x = 0; x < 3; ++x) *p.pixel(x, 0) = in[x];
  applyPowerCurve(p, 2.0f);
  EXPECT_EQ(*p.pixel(0, 0), 0.4f);
  EXPECT_EQ(*p.pixel(1, 0), -0.8f);
  EXPECT_NEAR(*p.pixel(2, 0), 0.1, 1e-6);
}

TEST(CubicCurve, PowerCurveWorksOnTheRegionOnly) {
  GIMG<float> p(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *p.pixel(x, y) = (x == 0 || y == 0) ? 0.9f : 0.4f + 0.1f * x;
  p.shiftROI(1, 1);
  applyPowerCurve(p, 2.0f);  // region max 0.7
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      if (x == 0 || y == 0) {
        EXPECT_EQ(*p.pixel(x, y), 0.9f);
      } else {
        const double v = 0.4 + 0.1 * x;
        // The region values by column are 0.5, 0.6 and 0.7. 0.7 sits on x_8 and stays, and 0.5
        // maps to 0.25 / 0.7. The 0.9 border is neither read for the maximum nor written.
        EXPECT_NEAR(*p.pixel(x, y), x == 3 ? 0.7 : v * v / 0.7, 1e-6);
      }
    }
}

}  // namespace
