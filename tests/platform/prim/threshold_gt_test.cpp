/*
 * Checks the in-place greater-than threshold on 16-bit samples: samples above the level become the
 * level, while the rest and the row padding stay.
 */
#include "platform/prim/threshold_gt.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ThresholdGT, SamplesAboveTheLevelBecomeTheLevel) {
  // Two rows of three samples, rows 8 bytes apart; the padding stays.
  uint16_t img[2][4] = {{0, 32767, 32768, 7}, {32769, 40000, 65535, 7}};
  ASSERT_EQ(prim::thresholdGT_I<uint16_t>(32768, &img[0][0], 8, {3, 2}), prim::kOk);
  const uint16_t expected[2][4] = {{0, 32767, 32768, 7}, {32768, 32768, 32768, 7}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img[y][x], expected[y][x]) << x << "," << y;
  // A zero width is a size error and leaves the image as the first call left it.
  EXPECT_EQ(prim::thresholdGT_I<uint16_t>(1, &img[0][0], 8, {0, 2}), prim::kSizeErr);
  EXPECT_EQ(img[1][0], 32768);
}

}  // namespace
