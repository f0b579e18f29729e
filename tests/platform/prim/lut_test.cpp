#include "platform/prim/lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Lut8u, MapsEverySampleOfTheRegionThroughTheTable) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  uint8_t img[2][4] = {{0, 1, 200, 7}, {255, 128, 9, 9}};
  ASSERT_EQ(prim::lut_8u(&img[0][0], 4, &img[0][0], 4, {3, 2}, table), prim::kOk);  // in place
  const uint8_t want[2][4] = {{255, 254, 55, 7}, {0, 127, 246, 9}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img[y][x], want[y][x]) << x << "," << y;
  EXPECT_EQ(prim::lut_8u(&img[0][0], 4, &img[0][0], 4, {3, 2}, nullptr), prim::kNullPtrErr);
  EXPECT_EQ(prim::lut_8u(&img[0][0], 4, &img[0][0], 4, {3, 0}, table), prim::kSizeErr);
}

TEST(LutLinear32f, InterpolatesInsideIntervalsAndCopiesOutside) {
  const float levels[] = {0.f, 2.f, 4.f, 10.f};
  const float values[] = {1.f, 0.5f, 0.25f, 0.f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float in, out;
  } cases[] = {
      {0.f, 1.f},       // the first level itself
      {1.f, 0.75f},     // halfway in [0, 2)
      {2.f, 0.5f},      // a level starts its own interval
      {3.f, 0.375f},    // halfway in [2, 4)
      {7.f, 0.125f},    // halfway in [4, 10)
      {10.f, 10.f},     // the last level belongs to no interval
      {-1.f, -1.f},     // below the first level
      {50.f, 50.f},
  };
  for (const auto& c : cases) {
    float v = c.in;
    ASSERT_EQ(prim::lutLinear_32f(&v, 4, &v, 4, {1, 1}, values, levels, 4), prim::kOk);
    EXPECT_EQ(v, c.out) << c.in;
  }
  float v = nan;
  ASSERT_EQ(prim::lutLinear_32f(&v, 4, &v, 4, {1, 1}, values, levels, 4), prim::kOk);
  EXPECT_TRUE(std::isnan(v));
  // Levels that do not ascend form intervals that match nothing (no
  // division by zero): 5 skips [5, 5) and [5, 3) and lands in [3, 20).
  const float bumpy[] = {0.f, 5.f, 5.f, 3.f, 20.f};
  const float vals[] = {0.f, 5.f, 7.f, 9.f, 11.f};
  float w = 5.f;
  ASSERT_EQ(prim::lutLinear_32f(&w, 4, &w, 4, {1, 1}, vals, bumpy, 5), prim::kOk);
  EXPECT_EQ(w, 9.f + (2.f * 2.f) / 17.f);
  EXPECT_EQ(prim::lutLinear_32f(&v, 4, &v, 4, {1, 1}, values, levels, 1), prim::kBadArgErr);
  EXPECT_EQ(prim::lutLinear_32f(&v, 4, &v, 4, {1, 1}, nullptr, levels, 4), prim::kNullPtrErr);
}

}  // namespace
