/*
 * Checks that set_C1 and copy touch only the given region under their byte steps, and that the
 * three-channel to single-plane channel copies round-trip and refuse channel 3.
 */
#include "platform/prim/copy.h"

#include <gtest/gtest.h>

namespace {

TEST(Copy, SetAndCopyTouchOnlyTheRegion) {
  float img[3][6];
  for (auto& r : img)
    for (float& v : r) v = -1.f;
  // The region starts at column 1 with a step of 24 bytes (six floats), so columns 1 to 3 of rows
  // 0 and 1 become 5.
  ASSERT_EQ(prim::set_C1(5.f, &img[0][1], 24, {3, 2}), prim::kOk);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(img[y][x], (y < 2 && x >= 1 && x <= 3) ? 5.f : -1.f) << x << "," << y;

  float out[2][4] = {};
  ASSERT_EQ(prim::copy(&img[0][1], 24, &out[0][0], 16, {3, 2}), prim::kOk);
  EXPECT_EQ(out[1][2], 5.f);
  // Column 3 of out lies outside the 3-wide region and keeps its 0.
  EXPECT_EQ(out[1][3], 0.f);
}

TEST(Copy, ChannelCopiesRoundTrip) {
  uint8_t rgb[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  uint8_t plane[2][2];
  ASSERT_EQ(prim::copyChannel_C3C1(&rgb[0][0], 6, 1, &plane[0][0], 2, {2, 2}), prim::kOk);
  EXPECT_EQ(plane[0][0], 2);
  EXPECT_EQ(plane[0][1], 5);
  EXPECT_EQ(plane[1][1], 11);
  uint8_t back[2][6] = {};
  // The plane is written into channel 2, so channels 0 and 1 of back stay 0.
  ASSERT_EQ(prim::copyChannel_C1C3(&plane[0][0], 2, &back[0][0], 6, 2, {2, 2}), prim::kOk);
  EXPECT_EQ(back[1][5], 11);
  EXPECT_EQ(back[1][4], 0);
  EXPECT_EQ(prim::copyChannel_C3C1(&rgb[0][0], 6, 3, &plane[0][0], 2, {2, 2}), prim::kBadArgErr);
}

}  // namespace
