/*
 * Checks the float clamp over rows of multi-channel pixels. Each channel is held between the
 * bounds, and NaN and minus infinity become the low bound. Padding in the destination stays, and
 * the clamp also works in place.
 */
#include "platform/prim/threshold.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

TEST(PrimThreshold, ClampLimitsEveryChannelAndTakesNaNAsLow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Two rows of two three-channel pixels, row step 8 floats (two unused).
  std::vector<float> src = {-1, 0.5f, 2, nan, inf, -inf, 7, 7, 0, 1, 0.25f, -0.0f, 1.5f, 0.75f, 7, 7};
  std::vector<float> dst(16, 9.0f);
  ASSERT_EQ(prim::clamp_32f(src.data(), 32, dst.data(), 32, {2, 2}, 3, 0.0f, 1.0f), prim::kOk);
  const std::vector<float> want = {0, 0.5f, 1, 0, 1, 0, 9, 9, 0, 1, 0.25f, 0, 1, 0.75f, 9, 9};
  EXPECT_EQ(dst, want);
  ASSERT_EQ(prim::clamp_32f(src.data(), 32, src.data(), 32, {2, 2}, 3, 0.0f, 1.0f), prim::kOk);
  // Indices 6, 7, 14 and 15 are padding: src keeps 7 there while want holds 9, so they are left
  // out.
  for (int i : {0, 1, 2, 3, 4, 5, 8, 9, 10, 12, 13}) EXPECT_EQ(src[i], want[i]) << i;
}

TEST(PrimThreshold, ClampRefusesBadArguments) {
  float p[2] = {5, -5};
  // Zero channels, reversed bounds and a NaN bound are argument errors.
  EXPECT_EQ(prim::clamp_32f(p, 8, p, 8, {2, 1}, 0, 0.0f, 1.0f), prim::kBadArgErr);
  EXPECT_EQ(prim::clamp_32f(p, 8, p, 8, {2, 1}, 1, 1.0f, 0.0f), prim::kBadArgErr);
  EXPECT_EQ(prim::clamp_32f(p, 8, p, 8, {2, 1}, 1, std::numeric_limits<float>::quiet_NaN(), 1.0f), prim::kBadArgErr);
  EXPECT_EQ(prim::clamp_32f(p, 8, nullptr, 8, {2, 1}, 1, 0.0f, 1.0f), prim::kNullPtrErr);
  EXPECT_EQ(p[0], 5.0f);
}

}  // namespace
