/*
 * Checks ColorAdjust::Adjust, which takes three float planes of RGB and returns them with
 * contrast, brightness and saturation changed, plus an optional power curve on saturation. The
 * expected values come from HLS. Lightness becomes (L - 0.5) * contrast + 0.5 + brightness.
 * Saturation is multiplied by the saturation factor and then bent by the curve. The conversion
 * back limits every channel to 0..1. adjustStageByStage runs these stages one at a time on whole
 * planes, and the last test requires Adjust to give the same bits at several thread counts.
 */
#include "klenhlib/colour_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <omp.h>

#include "colour_test_util.h"
#include "klenhlib/colour_hls.h"
#include "klenhlib/cubic_curve.h"
#include "platform/prim/arith.h"

namespace {

using colourtest::Planes;
using colourtest::Rgb;

using ColourAdjust = colourtest::LeakCheck;

// HLS lightness is the mean of the largest and the smallest channel; for example, (0.75, 0.25,
// 0.5) gives 0.5.
float lightness(Rgb v) { return (std::max({v[0], v[1], v[2]}) + std::min({v[0], v[1], v[2]})) * 0.5f; }

// An RGB grid over 0..1 in steps of 1/8.
struct Cube : Planes {
  // The grid is nine columns by 81 rows. x is the red step, and row y holds green step y % 9 with
  // blue step y / 9.
  Cube() : Planes(9, 81) {
    for (int i = 0; i < 729; ++i) set(i % 9, i / 9, at(i));
  }
  // Cell i holds all three channels, so the 729 cells cover every combination once; i = 100 sits
  // at x 1, row 11, as (1/8, 2/8, 1/8).
  static Rgb at(int i) { return {(i % 9) / 8.0f, ((i / 9) % 9) / 8.0f, (i / 81) / 8.0f}; }
};

TEST_F(ColourAdjust, NeutralSettingsKeepColoursInRange) {
  // 1.00005 lies too close to 1 for powerCurveWanted, so the curve is skipped and the colours must
  // come back just as with exponent 1.
  for (float exponent : {1.0f, 1.00005f}) {
    Cube p;
    // Adjust reports 1 here. With contrast 1, brightness 0 and saturation 1, the round trip
    // through HLS must return each channel within 2e-6.
    EXPECT_EQ(ColorAdjust().Adjust(p.p, 1.0f, 0.0f, 1.0f, exponent), 1);
    for (int i = 0; i < 729; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.get(i % 9, i / 9)[c], Cube::at(i)[c], 2e-6) << i << " c" << c;
  }
}

TEST_F(ColourAdjust, NeutralSettingsLimitOutOfGamutColours) {
  // Out-of-gamut colours keep their hue, lightness and saturation on the way
  // in; only the way out limits them.
  Planes p({{1.2f, 0, 0}, {-0.3f, -0.1f, -0.2f}, {1.4f, 1.2f, 1.3f}});
  ColorAdjust().Adjust(p.p, 1.0f, 0.0f, 1.0f, 1.0f);
  // Traced: (1.2, 0, 0) has L 0.6 and S 1.5. S is limited to 1 on the way out, so m2 = 1 and m1 =
  // 0.2. The dark pixel has a negative L and becomes black. The light pixel has L 1.3 and becomes
  // white.
  const Rgb want[3] = {{1, 0.2f, 0.2f}, {0, 0, 0}, {1, 1, 1}};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.get(x, 0)[c], want[x][c], 1e-6) << x << " c" << c;
}

TEST_F(ColourAdjust, SaturationZeroOrBelowGivesGreyAtItsLightness) {
  for (float saturation : {0.0f, -0.5f}) {
    Cube p;
    // A factor of 0 or below leaves S at 0 or below, which the way back limits to 0, so each pixel
    // turns grey at its own lightness.
    ColorAdjust().Adjust(p.p, 1.0f, 0.0f, saturation, 1.0f);
    for (int i = 0; i < 729; ++i) {
      const Rgb got = p.get(i % 9, i / 9);
      const float l = lightness(Cube::at(i));
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], l, 1e-6) << i << " saturation " << saturation;
    }
  }
}

TEST_F(ColourAdjust, ContrastPivotsAndBrightnessShiftsLightness) {
  struct Case {
    float contrast, brightness;
  } cases[] = {{0.0f, 0.0f}, {0.0f, 0.3f}, {0.0f, -0.2f}, {2.0f, 0.0f}, {0.5f, 0.1f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
  for (const Case& t : cases) {
    Cube p;
    ColorAdjust().Adjust(p.p, t.contrast, t.brightness, 1.0f, 1.0f);
    for (int i = 0; i < 729; ++i) {
      // The expected lightness is clamped because the way back limits L to 0..1. For example,
      // contrast 2 lifts L 0.75 to 1.0, and contrast 0 flattens every pixel to 0.5 + brightness.
      const float want = std::clamp((lightness(Cube::at(i)) - 0.5f) * t.contrast + (0.5f + t.brightness), 0.0f, 1.0f);
      EXPECT_NEAR(lightness(p.get(i % 9, i / 9)), want, 2e-6)
          << i << " contrast " << t.contrast << " brightness " << t.brightness;
    }
  }
}

TEST_F(ColourAdjust, BrightnessOfOneGivesWhiteAndMinusOneBlack) {
  for (float b : {1.0f, -1.0f}) {
    Cube p;
    // With contrast 1, brightness 1 puts L at l + 1, which is at least 1, and brightness -1 puts
    // it at l - 1, which is at most 0; so each channel is exactly 1 or exactly 0.
    ColorAdjust().Adjust(p.p, 1.0f, b, 1.0f, 1.0f);
    for (int i = 0; i < 729; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(p.get(i % 9, i / 9)[c], b > 0 ? 1.0f : 0.0f) << i;
  }
}

// Pixels of hue 0.1 and lightness 0.5 with the given saturations.
struct Saturations : Planes {
  // Each value is written as H 0.1, L 0.5, S v, and the planes are then converted to RGB in place.
  explicit Saturations(std::initializer_list<float> s) : Planes(static_cast<int32_t>(s.size()), 1) {
    int x = 0;
    for (float v : s) set(x++, 0, {0.1f, 0.5f, v});
    hlsToRGB_32f(p);
  }
  // Converts a one-pixel copy back to HLS to read its saturation; the planes themselves stay RGB.
  float saturation(int x) {
    Planes q({get(x, 0)});
    rgbToHLS_32f(q.p);
    return q.get(0, 0)[2];
  }
};

TEST_F(ColourAdjust, PowerCurveOnSaturation) {
  // Exponent 2 with saturations up to 0.8: v becomes v^2 / 0.8.
  Saturations p({0.0f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.8f});
  ColorAdjust().Adjust(p.p, 1.0f, 0.0f, 1.0f, 2.0f);
  const float in[] = {0.0f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.8f};
  // The largest saturation, 0.8, sets the knots, so the curve is 0.8 * (v / 0.8)^2; for example,
  // 0.4 maps to 0.2.
  for (int x = 0; x < 7; ++x) EXPECT_NEAR(p.saturation(x), in[x] * in[x] / 0.8, 3e-6) << in[x];
}

TEST_F(ColourAdjust, PowerCurveCapsAtOneAndTheClampEndsIt) {
  // A factor of 2 lifts 0.3 to 0.6 and 0.7 to 1.4: mx is capped at 1, 0.6
  // follows the curve (0.36), 1.4 passes and is limited to 1.
  Saturations p({0.3f, 0.7f});
  ColorAdjust().Adjust(p.p, 1.0f, 0.0f, 2.0f, 2.0f);
  EXPECT_NEAR(p.saturation(0), 0.36, 3e-6);
  EXPECT_NEAR(p.saturation(1), 1.0, 1e-6);
}

TEST_F(ColourAdjust, ZeroDenominatorsAndNonFiniteValuesStayFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // (0.5, -0.5, 0): mx + mn = 0, so L = 0 and S = 1, H = 330 degrees. With
  // brightness 0.2: L = 0.2, m2 = 0.4, m1 = 0 -> (v(90), v(330), v(210)).
  Planes lifted({{0.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 0.5f}});
  ColorAdjust().Adjust(lifted.p, 1.0f, 0.2f, 1.0f, 1.0f);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(lifted.get(0, 0)[c], (Rgb{0.4f, 0.0f, 0.2f})[c], 1e-6);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(lifted.get(1, 0)[c], 1.0f);  // L = 1.2: white
  // Every pair of saturation factor and exponent must keep all channels within 0..1, including
  // those from NaN, infinite and huge inputs.
  for (float saturation : {0.0f, 1.0f, 3.0f})
    for (float exponent : {1.0f, 2.0f, 0.5f}) {
      Planes p({{0.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 0.5f}, {nan, 0.2f, 0.3f}, {inf, 0, 0}, {1e-30f, -1e-30f, 0.2f},
                {1e30f, -1e30f, 0}});
      ColorAdjust().Adjust(p.p, 1.0f, 0.2f, saturation, exponent);
      for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) {
          const float v = p.get(x, 0)[c];
          // A NaN result fails this range test as well.
          EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << x << " c" << c << " = " << v << " saturation " << saturation;
        }
    }
}

// Image allocations fail from the first call on or from the second, with the heap failing
// throughout. Both must surface as KLE_IMAGE_ALLOC, so Adjust allocates at least two images.
TEST_F(ColourAdjust, WorkImageFailureRaisesItsCode) {
  for (long call : {1, 2}) {
    Planes p(5, 4);
    const int code =
        colourtest::codeWhenAllocationsFail([&] { ColorAdjust().Adjust(p.p, 1.0f, 0.0f, 1.0f, 1.0f); }, call, 1);
    EXPECT_EQ(code, kl::KLE_IMAGE_ALLOC) << "work image " << call;
  }
}

// The stages one after another on whole planes, as the adjustment is
// defined: the reference for the row-by-row pass.
void adjustStageByStage(GIMG<float>* const p[3], float contrast, float brightness, float saturation, float exponent) {
  // The arithmetic covers roi from commonRegion; hue in p[0] is not touched between the two
  // conversions.
  const prim::RoiSize roi = commonRegion(p);
  rgbToHLS_32f(p);
  GIMG<float>& l = *p[1];
  // Subtracting, multiplying and adding run as separate passes. Adjust must round in this same
  // order to match bit for bit, and 0.5 + brightness is formed as one float sum.
  prim::subC_32f_I(0.5f, l.roi, l.stride, roi);
  prim::mulC_32f_I(contrast, l.roi, l.stride, roi);
  prim::addC_32f_I(0.5f + brightness, l.roi, l.stride, roi);
  GIMG<float>& s = *p[2];
  prim::mulC_32f_I(saturation, s.roi, s.stride, roi);
  if (powerCurveWanted(exponent)) applyPowerCurve_32f(s.roi, s.stride, roi, exponent);
  hlsToRGB_32f(p);
}

// Compares bit patterns, so a NaN matches a NaN with the same bits where == would fail, and 0 and
// -0 count as different.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ColourAdjust, RowByRowGivesTheBitsOfTheStagesOneAfterAnother) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Setting {
    float contrast, brightness, saturation, exponent;
  } settings[] = {{1, 0, 1, 1},         {1.3f, 0.1f, 0.8f, 1},   {0.7f, -0.2f, 1.6f, 1.7f},
                  {2.0f, 0.05f, 3.0f, 0.4f}, {1, 0, 0, 2.0f}, {1, 0.3f, 1.2f, 1.00005f}};
  // The thread count is restored at the end, so later tests keep the default.
  const int saved = omp_get_max_threads();
  for (const Setting& t : settings)
    for (int threads : {1, 3, 8}) {
      omp_set_num_threads(threads);
      // 37 by 23 is an odd size that none of the thread counts used here divides evenly.
      Planes got(37, 23), want(37, 23);
      uint32_t seed = 7;
      for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
          Rgb v;
          for (float& c : v) {
            // A fixed linear congruential sequence fills both copies alike. The top 24 bits,
            // scaled by 1/2^24, give 0..1.
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<float>(seed >> 8) / 16777216.0f * 1.4f - 0.2f;  // a little outside 0..1 too
          }
          // A single NaN green channel checks that both paths turn it into the same bits.
          if (x == 5 && y == 3) v[1] = nan;
          got.set(x, y, v);
          want.set(x, y, v);
        }
      ColorAdjust().Adjust(got.p, t.contrast, t.brightness, t.saturation, t.exponent);
      adjustStageByStage(want.p, t.contrast, t.brightness, t.saturation, t.exponent);
      for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(sameBits(got.get(x, y)[c], want.get(x, y)[c]))
                << x << "," << y << " c" << c << " contrast " << t.contrast << " exponent " << t.exponent
                << " threads " << threads;
    }
  omp_set_num_threads(saved);
}

}  // namespace
