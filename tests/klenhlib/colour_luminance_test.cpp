/*
 * Checks luminance_32f, which writes 0.299 R + 0.587 G + 0.114 B from three float planes into a
 * separate output plane, and only over the region they all share.
 */
#include "klenhlib/colour_luminance.h"

#include <gtest/gtest.h>

#include "colour_test_util.h"

namespace {

using Luminance = colourtest::LeakCheck;

TEST_F(Luminance, WeightsTheChannels) {
  colourtest::Planes in(7, 5);
  GIMG<float> out(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) in.set(x, y, {0.13f * x, 0.21f * y, 1.0f - 0.05f * (x + y)});
  luminance_32f(in.c0, in.c1, in.c2, out);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const auto v = in.get(x, y);
      // Step by step as single-precision planes: R * 0.299, + G * 0.587, + B * 0.114.
      float stepwise = v[0] * 0.299f;
      const float g = v[1] * 0.587f;
      stepwise = stepwise + g;
      const float b = v[2] * 0.114f;
      stepwise = stepwise + b;
      // Exact equality holds because each product is rounded to float before each addition, as in
      // the loop above.
      EXPECT_EQ(*out.pixel(x, y), stepwise) << x << "," << y;
      // The double-precision sum only bounds the error, here to 1e-6.
      EXPECT_NEAR(*out.pixel(x, y), 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2], 1e-6);
    }
  EXPECT_EQ(out.status, 0);
  colourtest::Planes white(1, 1);
  white.set(0, 0, {1, 1, 1});
  GIMG<float> one(1, 1);
  // The weights add up to 1, so white gives 1 within 1e-7.
  luminance_32f(white.c0, white.c1, white.c2, one);
  EXPECT_NEAR(*one.pixel(0, 0), 1.0, 1e-7);
}

TEST_F(Luminance, WritesOnlyTheSharedRegion) {
  colourtest::Planes in(4, 4);
  GIMG<float> out(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      in.set(x, y, {1, 1, 1});
      *out.pixel(x, y) = -1.0f;
    }
  out.shiftROI(1, 1);
  in.c1.roiHeight = 2;  // shared size 3 x 2, from out's origin (1, 1)
  luminance_32f(in.c0, in.c1, in.c2, out);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Out's region starts at (1, 1) and is three wide. Row 3 lies below the two shared rows and
      // keeps -1.
      const bool inside = x >= 1 && y >= 1 && y <= 2;
      if (inside)
        EXPECT_NEAR(*out.pixel(x, y), 1.0, 1e-6) << x << "," << y;
      else
        EXPECT_EQ(*out.pixel(x, y), -1.0f) << x << "," << y;
    }
}

}  // namespace
