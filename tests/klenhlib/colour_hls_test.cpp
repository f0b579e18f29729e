#include "klenhlib/colour_hls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "colour_test_util.h"

namespace {

using colourtest::Planes;
using colourtest::Rgb;

using ColourHls = colourtest::LeakCheck;

struct HlsCase {
  const char* what;
  Rgb rgb;
  Rgb hls;  // worked out by hand from the conversion's formulas
};

const HlsCase kCases[] = {
    {"grey", {0.3f, 0.3f, 0.3f}, {0, 0.3f, 0}},
    {"black", {0, 0, 0}, {0, 0, 0}},
    {"white", {1, 1, 1}, {0, 1, 0}},
    {"red", {1, 0, 0}, {0, 0.5f, 1}},
    {"green", {0, 1, 0}, {1 / 3.0f, 0.5f, 1}},
    {"blue", {0, 0, 1}, {2 / 3.0f, 0.5f, 1}},
    // B largest: H = (R - G) * 60 / d + 240 = 210 degrees; S = d / (mx + mn).
    {"dark azure", {0.2f, 0.4f, 0.6f}, {210 / 360.0f, 0.4f, 0.5f}},
    // R largest with G < B: H = -30 + 360; L > 0.5: S = d / (2 - (mx + mn)).
    {"light pink", {0.9f, 0.7f, 0.8f}, {330 / 360.0f, 0.8f, 0.5f}},
    // Out of gamut: nothing is clamped on the way in.
    {"bright red", {1.2f, 0, 0}, {0, 0.6f, 1.5f}},
    // mx + mn = 0 and 2: the two zero denominators of S give S = 1.
    {"sum zero", {0.5f, -0.5f, 0}, {330 / 360.0f, 0, 1}},
    {"sum two", {1.5f, 0.5f, 0.5f}, {0, 1, 1}},
};

TEST_F(ColourHls, RgbToHlsFollowsTheFormulas) {
  for (const HlsCase& t : kCases) {
    Planes p({t.rgb});
    EXPECT_EQ(rgbToHLS_32f(p.p), 1);
    const Rgb got = p.get(0, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], t.hls[c], 2e-6) << t.what << " channel " << c;
  }
}

TEST_F(ColourHls, HlsToRgbFollowsTheFormulas) {
  for (const HlsCase& t : kCases) {
    if (t.hls[1] > 1 || t.hls[2] > 1 || t.rgb[0] > 1 || t.rgb[1] < 0) continue;  // in-gamut ones only
    Planes p({t.hls});
    EXPECT_EQ(hlsToRGB_32f(p.p), 1);
    const Rgb got = p.get(0, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], t.rgb[c], 2e-6) << t.what << " channel " << c;
  }
  // H = 0.5, L = 0.25, S = 1: m2 = 0.5, m1 = 0, h = 180 -> (v(300), v(180), v(60)).
  Planes cyan({{0.5f, 0.25f, 1.0f}});
  hlsToRGB_32f(cyan.p);
  EXPECT_NEAR(cyan.get(0, 0)[0], 0.0, 1e-7);
  EXPECT_NEAR(cyan.get(0, 0)[1], 0.5, 1e-7);
  EXPECT_NEAR(cyan.get(0, 0)[2], 0.5, 1e-7);
}

TEST_F(ColourHls, HlsToRgbLimitsItsInputsFirst) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Rgb hls;
    Rgb rgb;
  } cases[] = {
      {{0, 0.6f, 1.5f}, {1, 0.2f, 0.2f}},   // S above 1 counts as 1
      {{1.25f, 0.5f, 1}, {1, 0, 0}},        // H above 1 counts as 1 (= red)
      {{-0.5f, 0.5f, 1}, {1, 0, 0}},        // H below 0 counts as 0
      {{0.3f, 1.7f, 0.5f}, {1, 1, 1}},      // lightness above 1: white
      {{0.3f, -0.2f, 0.5f}, {0, 0, 0}},     // below 0: black
      {{0.3f, 0.5f, -2}, {0.5f, 0.5f, 0.5f}},
      {{nan, 0.5f, 1}, {1, 0, 0}},          // NaN counts as 0
      {{0.2f, nan, 1}, {0, 0, 0}},
      {{0.2f, 0.4f, nan}, {0.4f, 0.4f, 0.4f}},
      {{0.2f, inf, inf}, {1, 1, 1}},
  };
  for (const Case& t : cases) {
    Planes p({t.hls});
    hlsToRGB_32f(p.p);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(p.get(0, 0)[c], t.rgb[c], 1e-6) << t.hls[0] << "," << t.hls[1] << "," << t.hls[2] << " c" << c;
  }
}

TEST_F(ColourHls, RoundTripOfInGamutColours) {
  Planes p(11, 121), in(11, 121);
  for (int i = 0; i < 11 * 121; ++i) {
    const Rgb v = {(i % 11) / 10.0f, ((i / 11) % 11) / 10.0f, (i / 121) / 10.0f};
    p.set(i % 11, i / 11, v);
    in.set(i % 11, i / 11, v);
  }
  rgbToHLS_32f(p.p);
  for (int y = 0; y < 121; ++y)
    for (int x = 0; x < 11; ++x)
      for (int c = 0; c < 3; ++c) {
        // Rounding may leave S an ulp or two above 1; the way back limits it.
        EXPECT_GE(p.get(x, y)[c], 0.0f);
        EXPECT_LE(p.get(x, y)[c], 1.0f + 1e-6f) << x << "," << y << " c" << c;
      }
  hlsToRGB_32f(p.p);
  for (int y = 0; y < 121; ++y)
    for (int x = 0; x < 11; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.get(x, y)[c], in.get(x, y)[c], 2e-6) << x << "," << y;
}

TEST_F(ColourHls, NonFiniteInputsComeBackFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Planes p({{nan, 0.5f, 0.5f}, {inf, 0, 0}, {-inf, 0.2f, 0.1f}, {nan, nan, nan}, {1e30f, -1e30f, 0}});
  rgbToHLS_32f(p.p);
  hlsToRGB_32f(p.p);
  for (int x = 0; x < 5; ++x)
    for (int c = 0; c < 3; ++c) {
      EXPECT_TRUE(std::isfinite(p.get(x, 0)[c])) << x;
      EXPECT_GE(p.get(x, 0)[c], 0.0f);
      EXPECT_LE(p.get(x, 0)[c], 1.0f);
    }
}

TEST_F(ColourHls, WorkImageFailuresRaiseTheirCodesAndKeepThePlanes) {
  struct Case {
    int32_t w, h;
    long firstFailingImageCall;  // 1: the first work image, 2: the second
    int code;
  } cases[] = {{4, 3, 1, kl::KLE_IMAGE_ALLOC}, {4, 3, 2, kl::KLE_IMAGE_ALLOC}, {3001, 1, 1, kl::KLE_IMAGE_WIDTH},
               {1, 3001, 2, kl::KLE_IMAGE_HEIGHT}};
  for (const Case& t : cases)
    for (bool forward : {true, false}) {
      Planes p(t.w, t.h);
      p.set(0, 0, {0.25f, 0.5f, 0.75f});
      const int code = colourtest::codeWhenAllocationsFail(
          [&] { forward ? rgbToHLS_32f(p.p) : hlsToRGB_32f(p.p); }, t.firstFailingImageCall, 1);
      EXPECT_EQ(code, t.code) << t.w << "x" << t.h << " from call " << t.firstFailingImageCall;
      EXPECT_EQ(p.get(0, 0), (Rgb{0.25f, 0.5f, 0.75f}));
    }
}

}  // namespace
