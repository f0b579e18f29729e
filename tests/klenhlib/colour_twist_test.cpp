/*
 * Checks colorTwistFwd_32f and colorTwistInv_32f, which apply a fixed 3 x 4 matrix in place, pixel
 * by pixel, to three float planes over their shared region. A flag of 0 adds the last column as an
 * offset; the other flags tested (1 and 7) leave it out. apply recomputes each pixel in double
 * from the tables here. The tests compare both directions with it, run them as a round trip, and
 * try corner colours and planes with different strides and regions.
 */
#include "klenhlib/colour_twist.h"

#include <gtest/gtest.h>

#include <cmath>

#include "colour_test_util.h"

namespace {

using colourtest::Planes;
using colourtest::Rgb;

// The matrices as published: rows are outputs, the last column the offset.
const double kFwd[3][4] = {{0.21327, 0.41869, 0.081312, 0},
                           {-0.13062, -0.25644, 0.38706, 0.61176},
                           {0.37288, -0.31224, -0.060639, 0.53725}};
// The inverse's offsets undo the forward ones, so these rows map a forward result back to RGB
// within the round-trip tolerance below.
const double kInv[3][4] = {{1.402, 0, 1.88, -1.0100299},
                           {1.402, -0.44455, -0.9576, 0.7864285},
                           {1.402, 2.289, 0, -1.4003187}};

// Multiplies row i of m by (R, G, B) and adds m[i][3] when offsets is set, all in double, rounding
// to float once at the end.
Rgb apply(const double (&m)[3][4], Rgb v, bool offsets) {
  Rgb o;
  for (int i = 0; i < 3; ++i)
    o[i] = static_cast<float>(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + (offsets ? m[i][3] : 0.0));
  return o;
}

// A grid over RGB, reaching a little past 0..1 as filtered values do.
struct Grid : Planes {
  // Each channel takes nine steps of 0.15 from -0.1 to 1.1, laid out as a 9 x 81 cube with red
  // along x.
  Grid() : Planes(9, 81) {
    for (int i = 0; i < 9 * 81; ++i)
      set(i % 9, i / 9, {-0.1f + 0.15f * (i % 9), -0.1f + 0.15f * ((i / 9) % 9), -0.1f + 0.15f * (i / 81)});
  }
};

using ColourTwist = colourtest::LeakCheck;

TEST_F(ColourTwist, ForwardAppliesTheMatrix) {
  for (unsigned char flag : {0, 1, 7}) {
    Grid p;
    Grid in;
    // Only flag 0 adds offsets; 1 and 7 give the same plain product.
    EXPECT_EQ(colorTwistFwd_32f(p.p, flag), 1);
    for (int y = 0; y < 81; ++y)
      for (int x = 0; x < 9; ++x) {
        const Rgb want = apply(kFwd, in.get(x, y), flag == 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.get(x, y)[c], want[c], 1e-6) << x << "," << y << " c" << c;
      }
    EXPECT_EQ(p.c0.status, 0);
  }
}

TEST_F(ColourTwist, InverseAppliesTheMatrix) {
  for (unsigned char flag : {0, 1}) {
    Grid p;
    Grid in;
    colorTwistInv_32f(p.p, flag);
    for (int y = 0; y < 81; ++y)
      for (int x = 0; x < 9; ++x) {
        const Rgb want = apply(kInv, in.get(x, y), flag == 0);
        // The wider tolerance suits the larger inverse coefficients, up to 2.289, which magnify
        // float rounding.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.get(x, y)[c], want[c], 4e-6) << x << "," << y << " c" << c;
      }
  }
}

TEST_F(ColourTwist, ForwardThenBackReturnsThePlanes) {
  for (unsigned char flag : {0, 1}) {
    Grid p;
    Grid in;
    colorTwistFwd_32f(p.p, flag);
    colorTwistInv_32f(p.p, flag);
    double worst = 0;
    for (int y = 0; y < 81; ++y)
      for (int x = 0; x < 9; ++x)
        for (int c = 0; c < 3; ++c) worst = std::fmax(worst, std::fabs(p.get(x, y)[c] - in.get(x, y)[c]));
    // kInv is a rounded inverse of kFwd, so the round trip is held to 5e-5 rather than to float
    // precision.
    EXPECT_LT(worst, 5e-5) << "flag " << int(flag);
  }
}

TEST_F(ColourTwist, WhiteAndBlackWithOffsets) {
  Planes p({{1, 1, 1}, {0, 0, 0}});
  colorTwistFwd_32f(p.p, 0);
  const Rgb white = p.get(0, 0), black = p.get(1, 0);
  // Row 0 sums to 0.713272. Rows 1 and 2 sum to about zero, so white gets almost exactly their
  // offsets, as black does.
  EXPECT_NEAR(white[0], 0.71327, 2e-6);
  EXPECT_NEAR(white[1], 0.61176, 2e-5);
  EXPECT_NEAR(white[2], 0.53725, 2e-5);
  EXPECT_FLOAT_EQ(black[1], 0.61176f);
  EXPECT_FLOAT_EQ(black[2], 0.53725f);
  // The luma row is the luminance weights times 0.71327.
  EXPECT_NEAR(kFwd[0][0] / 0.71327, 0.299, 1e-5);
  EXPECT_NEAR(kFwd[0][1] / 0.71327, 0.587, 1e-5);
  EXPECT_NEAR(kFwd[0][2] / 0.71327, 0.114, 1e-5);
  // Every RGB corner lands inside 0..1.
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i give red, green and blue, so i runs through all eight corners.
    Planes q({{float(i & 1), float((i >> 1) & 1), float(i >> 2)}});
    colorTwistFwd_32f(q.p, 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(q.get(0, 0)[c], -1e-6f);
      EXPECT_LE(q.get(0, 0)[c], 1.0f + 1e-6f);
    }
  }
  colorTwistInv_32f(p.p, 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(p.get(0, 0)[c], 1.0, 2e-5);
    EXPECT_NEAR(p.get(1, 0)[c], 0.0, 2e-5);
  }
}

TEST_F(ColourTwist, WorksOnTheSharedRegionWithEachPlanesOwnStride) {
  // The second plane comes from the heap fallback, whose stride is 16 bytes
  // longer than the others'.
  GIMG<float> a(6, 5);
  // Failing exactly the first image allocation makes b come from the heap fallback. The reset
  // before c leaves b as the only plane with a different stride.
  prim::fault::failImageAllocations(1, 1);
  GIMG<float> b(6, 5);
  prim::fault::reset();
  GIMG<float> c(6, 5);
  // Without differing strides the test would not exercise each plane's own stride.
  ASSERT_NE(a.stride, b.stride);
  GIMG<float>* const planes[3] = {&a, &b, &c};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      *a.pixel(x, y) = 0.1f * x;
      *b.pixel(x, y) = 0.1f * y;
      *c.pixel(x, y) = 0.5f;
    }
  for (GIMG<float>* p : planes) p->shiftROI(1, 2);
  // Every plane's region starts at (1, 2). b's width of 3 and the three rows left make the shared
  // region 3 x 3.
  b.roiWidth = 3;  // the shared region: columns 1..3, rows 2..4
  colorTwistFwd_32f(planes, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const Rgb in = {0.1f * x, 0.1f * y, 0.5f};
      const bool inside = x >= 1 && x <= 3 && y >= 2;
      // Inside pixels get the full product with offsets, because the flag is 0; every other pixel
      // must keep its input.
      const Rgb want = inside ? apply(kFwd, in, true) : in;
      const Rgb got = {*a.pixel(x, y), *b.pixel(x, y), *c.pixel(x, y)};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << x << "," << y;
    }
}

TEST_F(ColourTwist, EmptyOrMissingPlanesAreLeftAlone) {
  Planes p(3, 3);
  // A zero height empties the shared region; the call still returns 1 and writes nothing.
  p.c1.roiHeight = 0;
  p.set(1, 1, {0.25f, 0.5f, 0.75f});
  EXPECT_EQ(colorTwistFwd_32f(p.p, 0), 1);
  EXPECT_EQ(p.get(1, 1), (Rgb{0.25f, 0.5f, 0.75f}));
  // A null plane is left alone the same way, again returning 1.
  GIMG<float>* const missing[3] = {&p.c0, nullptr, &p.c2};
  EXPECT_EQ(colorTwistInv_32f(missing, 0), 1);
  EXPECT_EQ(p.get(1, 1), (Rgb{0.25f, 0.5f, 0.75f}));
}

}  // namespace
