/*
 * Checks the strided channel copies between interleaved pixels and a single plane.
 * copyChannel_CnC1 reads one channel out into a plane, and copyChannel_C1Cn writes a plane into
 * one channel while the other channels keep their values. Both refuse bad channel counts, bad
 * channel indices, empty regions and null pointers, and write nothing when they do.
 */
#include "platform/prim/channel_copy.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ChannelCopy, FourChannelPixelsToOnePlaneAndBack) {
  // Two rows of two pixels, four 16-bit samples each, rows 20 bytes apart.
  uint16_t argb[2][10];
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 10; ++i) argb[y][i] = static_cast<uint16_t>(100 * y + i);
  // 32768 sets the top bit of a 16-bit sample, and it must come through the copy unchanged.
  argb[1][3] = 32768;
  uint16_t plane[2][2];
  for (int c = 0; c < 4; ++c) {
    // Steps are in bytes: 20 for a source row of ten samples and 4 for a plane row of two. The 4
    // and c after the source step are the channel count and the channel index.
    ASSERT_EQ(prim::copyChannel_CnC1(&argb[0][0], 20, 4, c, &plane[0][0], 4, {2, 2}), prim::kOk);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(plane[y][x], argb[y][4 * x + c]) << c;
  }

  uint16_t back[2][10] = {};
  const uint16_t values[2][2] = {{1, 2}, {3, 4}};
  ASSERT_EQ(prim::copyChannel_C1Cn(&values[0][0], 4, &back[0][0], 20, 4, 3, {2, 2}), prim::kOk);
  // Only channel 3 of each of the two pixels (indices 3 and 7) is written. The other samples and
  // the trailing padding samples 8 and 9 stay 0.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(back[y][i], (i < 8 && i % 4 == 3) ? values[y][i / 4] : 0) << y << "," << i;
}

TEST(ChannelCopy, RefusedArgumentsWriteNothing) {
  uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t dst[2] = {9, 9};
  // Channel 4 of four channels is out of range, and so are channel count 0 and channel -1. A zero
  // width is a size error instead.
  EXPECT_EQ(prim::copyChannel_CnC1(src, 8, 4, 4, dst, 2, {2, 1}), prim::kBadArgErr);
  EXPECT_EQ(prim::copyChannel_CnC1(src, 8, 0, 0, dst, 2, {2, 1}), prim::kBadArgErr);
  EXPECT_EQ(prim::copyChannel_CnC1(src, 8, 4, -1, dst, 2, {2, 1}), prim::kBadArgErr);
  EXPECT_EQ(prim::copyChannel_CnC1(src, 8, 4, 0, dst, 2, {0, 1}), prim::kSizeErr);
  EXPECT_EQ(prim::copyChannel_C1Cn(dst, 2, src, 8, 4, 4, {2, 1}), prim::kBadArgErr);
  EXPECT_EQ(prim::copyChannel_C1Cn<uint8_t>(nullptr, 2, src, 8, 4, 0, {2, 1}), prim::kNullPtrErr);
  EXPECT_EQ(dst[0], 9);
  EXPECT_EQ(src[0], 1);
}

}  // namespace
