/*
 * Checks the Bartlett window values and the separable in-place Bartlett window, which scales each
 * sample of a region by its column's window value times its row's.
 */
#include "platform/prim/window.h"

#include <gtest/gtest.h>

namespace {

TEST(Window, BartlettValues) {
  // Odd length: 0, 0.5, 1, 0.5, 0; even length: 0, 2/3, 2/3, 0.
  const double odd[] = {0, 0.5, 1, 0.5, 0};
  for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(prim::bartlett(k, 5), odd[k]) << k;
  // With four points the triangle peaks between samples 1 and 2, so both middle values are 2/3.
  const double even[] = {0, 2.0 / 3, 2.0 / 3, 0};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(prim::bartlett(k, 4), even[k]) << k;
}

TEST(Window, SeparableWindowMultipliesTheRegion) {
  // A 5 x 3 region inside rows of 6 floats; the sixth column stays.
  float img[3][6];
  for (auto& r : img)
    for (float& v : r) v = 2.f;
  ASSERT_EQ(prim::winBartlettSep_32f_I(&img[0][0], 24, {5, 3}), prim::kOk);
  const double across[] = {0, 0.5, 1, 0.5, 0}, down[] = {0, 1, 0};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_FLOAT_EQ(img[y][x], static_cast<float>(2 * across[x] * down[y])) << x << "," << y;
    EXPECT_EQ(img[y][5], 2.f);
  }
  // A width or a height of 2 is a size error.
  EXPECT_EQ(prim::winBartlettSep_32f_I(&img[0][0], 24, {2, 3}), prim::kSizeErr);
  EXPECT_EQ(prim::winBartlettSep_32f_I(&img[0][0], 24, {5, 2}), prim::kSizeErr);
  EXPECT_EQ(img[0][5], 2.f);
}

}  // namespace
