/*
 * Checks the border fills. The replicate functions overwrite the given numbers of outer rows and
 * columns from the inner block. The copyBorder functions copy one plane's outer frame into another
 * plane. The 8-bit, 16-bit and three-plane forms follow the nearest-inner-pixel rule. Single-plane
 * 32f fills the rows first and then only the inner rows' columns, and it takes its counts as left,
 * right, top, bottom.
 */
#include "planes/plane_border.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;

struct Counts { int top, bottom, left, right; };
// The widths range from no border to uneven ones, up to 6 of the 8 columns and 6 of the 7 rows.
const Counts kCounts[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 1, 0, 3}, {0, 3, 2, 0}, {3, 0, 1, 1}, {4, 2, 4, 2}};
const int kW = 8, kH = 7;

// Reference of the all-rows rule: every pixel takes the nearest inner pixel.
int nearestInner(int x, int y, Counts c) {
  return pattern(std::clamp(x, c.left, kW - c.right - 1), std::clamp(y, c.top, kH - c.bottom - 1));
}
// Reference of the 32f rule: rows first over the full width, then the
// columns only in the inner rows; corners keep their row copy.
int rowsThenInnerColumns(int x, int y, Counts c) {
  // A border row copies its nearest inner row as that row stood before, border columns included.
  // So a corner takes the original value beside it, not the nearest inner pixel.
  const int sy = std::clamp(y, c.top, kH - c.bottom - 1);
  if (y != sy) return pattern(x, sy);
  return pattern(std::clamp(x, c.left, kW - c.right - 1), y);
}

TEST(PlaneBorder, ReplicateMatchesNearestInnerPixel) {
  for (Counts c : kCounts) {
    SCOPED_TRACE(testing::Message() << c.top << c.bottom << c.left << c.right);
    PlaneBuf<uint8_t> a(kW, kH);
    PlaneBuf<int16_t> b(kW, kH);
    Plane3Buf<uint8_t> p3(kW, kH);
    Plane3Buf<float> f3(kW, kH);
    PlaneBuf<float> f(kW, kH);
    auto pat = [](int x, int y) { return pattern(x, y); };
    auto pat3 = [](int k, int x, int y) { return pattern(x, y) + k; };
    vxtest::fill(a, pat);
    vxtest::fill(b, pat);
    vxtest::fill(p3, pat3);
    vxtest::fill(f3, pat3);
    vxtest::fill(f, pat);
    EXPECT_EQ(vx::replicateBorder_8u(a, c.top, c.bottom, c.left, c.right), 1);
    EXPECT_EQ(vx::replicateBorder_16s(b, c.top, c.bottom, c.left, c.right), 1);
    EXPECT_EQ(vx::replicateBorders3_8u(p3, c.top, c.bottom, c.left, c.right), 1);
    EXPECT_EQ(vx::replicateBorders3_32f(f3, c.top, c.bottom, c.left, c.right), 1);
    // The 32f single-plane form takes left and right before top and bottom.
    EXPECT_EQ(vx::replicateBorder_32f(f, c.left, c.right, c.top, c.bottom), 1);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int want = nearestInner(x, y, c);
        EXPECT_EQ(a.at(x, y), want);
        EXPECT_EQ(b.at(x, y), want);
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(p3.at(k, x, y), want + k);
          EXPECT_EQ(f3.at(k, x, y), want + k);
        }
        EXPECT_EQ(f.at(x, y), rowsThenInnerColumns(x, y, c));
      }
  }
}

TEST(PlaneBorder, FourByFourRingFromInnerBlock) {
  PlaneBuf<int16_t> p(4, 4);
  vxtest::fill(p, [](int x, int y) { return 10 * y + x; });
  EXPECT_EQ(vx::replicateBorder_16s(p, 1, 1, 1, 1), 1);
  // The inner 2 x 2 block holds 11, 12, 21 and 22, and each border pixel takes the nearest of
  // these.
  const int16_t want[4][4] = {{11, 11, 12, 12}, {11, 11, 12, 12}, {21, 21, 22, 22}, {21, 21, 22, 22}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(p.at(x, y), want[y][x]);

  // Under the 32f rule the corners differ: (0, 0) gets 10, where the 16-bit rule gave 11.
  PlaneBuf<float> f(4, 4);
  vxtest::fill(f, [](int x, int y) { return 10 * y + x; });
  EXPECT_EQ(vx::replicateBorder_32f(f, 1, 1, 1, 1), 1);
  EXPECT_EQ(f.at(0, 0), 10.f);  // the value (0, 1) had before the call
  EXPECT_EQ(f.at(3, 3), 23.f);  // the value (3, 2) had
  EXPECT_EQ(f.at(0, 1), 11.f);
}

TEST(PlaneBorder, CopyBorderTouchesOnlyTheFrame) {
  PlaneBuf<uint8_t> src(8, 6), dst(8, 6);
  vxtest::fill(src, [](int x, int y) { return pattern(x, y); });
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) dst.at(x, y) = 0xEE;
  EXPECT_EQ(vx::copyBorder_8u(src, dst, 2, 1), 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // With bx = 2 and by = 1, the frame is rows 0 and 5 plus columns 0, 1, 6 and 7.
      const bool frame = y == 0 || y == 5 || x < 2 || x > 5;
      EXPECT_EQ(dst.at(x, y), frame ? src.at(x, y) : 0xEE) << x << "," << y;
    }

  // The destination is larger than the source. Only pixels within the source's 5 x 4 are written,
  // so column 5 and row 4 keep -1.
  PlaneBuf<float> fs(5, 4), fd(6, 5);
  vxtest::fill(fs, [](int x, int y) { return x + 0.5f * y; });
  vxtest::fill(fd, [](int, int) { return -1.f; });
  EXPECT_EQ(vx::copyBorder_32f(fs, fd, 1, 2), 1);  // 2 * by == H copies all rows
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool frame = x < 5 && y < 4;  // inside the source: every row is a frame row
      EXPECT_EQ(fd.at(x, y), frame ? fs.at(x, y) : -1.f) << x << "," << y;
    }
  PlaneBuf<int16_t> ss(3, 3), sd(3, 3);
  vxtest::fill(ss, [](int x, int y) { return -x - 3 * y; });
  vxtest::fill(sd, [](int, int) { return 99; });
  EXPECT_EQ(vx::copyBorder_16s(ss, sd, 1, 1), 1);
  EXPECT_EQ(sd.at(1, 1), 99);
  // Border pixel (2, 1) gets the source's -2 - 3 = -5, while the centre keeps 99.
  EXPECT_EQ(sd.at(2, 1), -5);
}

// Counts that would read or write outside the plane are refused untouched.
TEST(PlaneBorder, BadCountsAreRefused) {
  struct Bad { int top, bottom, left, right; };
  // {4, 3, 0, 0} and {0, 0, 5, 3} leave no inner row or column. The other cases are negative or
  // reach the plane's full height or width.
  const Bad bad[] = {{-1, 0, 0, 0}, {0, 0, 0, -2}, {4, 3, 0, 0}, {0, 0, 5, 3}, {7, 0, 0, 0}, {0, 0, 0, 8}};
  for (Bad c : bad) {
    SCOPED_TRACE(testing::Message() << c.top << c.bottom << c.left << c.right);
    PlaneBuf<uint8_t> a(kW, kH);
    vxtest::fill(a, [](int x, int y) { return pattern(x, y); });
    const auto before = vxtest::samples(a);
    EXPECT_EQ(vx::replicateBorder_8u(a, c.top, c.bottom, c.left, c.right), 0);
    // These planes are left unfilled, since only the refusal is checked for them.
    PlaneBuf<float> f(kW, kH);
    EXPECT_EQ(vx::replicateBorder_32f(f, c.left, c.right, c.top, c.bottom), 0);
    Plane3Buf<float> f3(kW, kH);
    EXPECT_EQ(vx::replicateBorders3_32f(f3, c.top, c.bottom, c.left, c.right), 0);
    EXPECT_EQ(vxtest::samples(a), before);
  }
  PlaneBuf<uint8_t> src(8, 6), small(7, 6), dst(8, 6);
  EXPECT_EQ(vx::copyBorder_8u(src, small, 1, 1), 0);  // destination smaller
  EXPECT_EQ(vx::copyBorder_8u(src, dst, 5, 1), 0);    // 2 * bx > W
  EXPECT_EQ(vx::copyBorder_8u(src, dst, 1, 4), 0);    // 2 * by > H
  EXPECT_EQ(vx::copyBorder_8u(src, dst, -1, 0), 0);
  PlaneBuf<uint8_t> empty(0, 0);
  // A 0 x 0 plane succeeds even with counts that exceed its size.
  EXPECT_EQ(vx::replicateBorder_8u(empty, 1, 1, 1, 1), 1);  // nothing to fill
}

}  // namespace
