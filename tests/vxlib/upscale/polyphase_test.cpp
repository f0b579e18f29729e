/*
 * Checks the polyphase half-sample interpolators: the four kernel tables (sizes, divisors, mirror
 * symmetry, sums), the offset-pair lists, and interpolatePhase in 8-bit, 16-bit and three-plane
 * forms. reference() convolves with phaseKernels[px + 2 py], rounds with nearbyint and saturates.
 * checkAgainstReference then requires every sample of the interior x 3 .. w-4, y 3 .. h-4 to match
 * and every other sample to keep its fill. Further tests trace constant planes, a single impulse,
 * refusals and the three-plane forms against single-plane calls.
 */
#include "upscale/polyphase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;

// Taps are stored row-major, r giving the row and c the column.
int tap(const vx::PhaseKernel& k, int r, int c) { return k.taps[r * k.width + c]; }

TEST(PhaseTables, KernelsAreSymmetricAndSumToTheirDivisors) {
  // Each entry is width, height and divisor for table p; the six-tap axes and the 1028 divisor of
  // the last table show which axes sit on a half sample.
  const int sizes[4][3] = {{7, 7, 1024}, {6, 7, 1024}, {7, 6, 1024}, {6, 6, 1028}};
  for (int p = 0; p < 4; ++p) {
    const vx::PhaseKernel& k = vx::phaseKernels[p];
    EXPECT_EQ(k.width, sizes[p][0]);
    EXPECT_EQ(k.height, sizes[p][1]);
    EXPECT_EQ(k.divisor, sizes[p][2]);
    int sum = 0;
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < k.width; ++c) {
        sum += tap(k, r, c);
        // Each kernel must equal its mirror image top to bottom and left to right.
        EXPECT_EQ(tap(k, r, c), tap(k, k.height - 1 - r, c));
        EXPECT_EQ(tap(k, r, c), tap(k, r, k.width - 1 - c));
      }
    EXPECT_EQ(sum, k.divisor) << p;
  }
  // Table 2 must be the transpose of table 1.
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_EQ(tap(vx::phaseKernels[2], r, c), tap(vx::phaseKernels[1], c, r));
  // The centre tap of the full-sample kernel, used in the impulse test: 100 * 724 / 1024 rounds to
  // 71.
  EXPECT_EQ(tap(vx::phaseKernels[0], 3, 3), 724);
}

// Every pair lies within the stated reach, and no pair is listed twice
// (also not as its own mirror image).
TEST(PhaseTables, OffsetPairsStayWithinReachAndAreDistinct) {
  const int counts[4] = {16, 15, 15, 18};
  for (int py = 0; py < 2; ++py)
    for (int px = 0; px < 2; ++px) {
      const vx::PhaseOffsetList& l = vx::phaseOffsetLists[vx::phaseIndex(px, py)];
      EXPECT_EQ(l.count, counts[vx::phaseIndex(px, py)]);
      std::set<std::pair<int, int>> seen;
      for (int k = 0; k < l.count; ++k) {
        // Each entry pairs (dx, dy) with its mirror (px - dx, py - dy) about the half-sample
        // point, and both must lie in -3 .. 4.
        const int ax = l.dx[k], ay = l.dy[k], bx = px - l.dx[k], by = py - l.dy[k];
        for (int v : {ax, bx}) {
          EXPECT_GE(v, -3);
          EXPECT_LE(v, 4);
        }
        for (int v : {ay, by}) {
          EXPECT_GE(v, -3);
          EXPECT_LE(v, 4);
        }
        // Both members go into one set, so an entry that mirrors onto itself, or repeats another
        // entry or its mirror, fails an insert.
        EXPECT_TRUE(seen.insert({ax, ay}).second) << k;
        EXPECT_TRUE(seen.insert({bx, by}).second) << k;
      }
    }
}

// Brute force, straight from the kernel rule: column x + c - 3 for a 7-wide
// axis, x + c - 2 for a 6-wide one.
template <class T>
int reference(const PlaneBuf<T>& s, int x, int y, int px, int py, int lo, int hi) {
  const vx::PhaseKernel& k = vx::phaseKernels[px + 2 * py];
  long sum = 0;
  for (int r = 0; r < k.height; ++r)
    for (int c = 0; c < k.width; ++c)
      sum += static_cast<long>(tap(k, r, c)) * s.at(x + c - (k.width == 7 ? 3 : 2), y + r - (k.height == 7 ? 3 : 2));
  // nearbyint rounds ties to even under the default mode before saturating to lo .. hi.
  const double v = std::nearbyint(static_cast<double>(sum) / k.divisor);
  return static_cast<int>(std::fmin(std::fmax(v, lo), hi));
}

template <class T>
void checkAgainstReference(int w, int h, int lo, int hi, int scale, int offset) {
  PlaneBuf<T> src(w, h);
  vxtest::fill(src, [&](int x, int y) { return pattern(x * 7, y * 3) % 2 ? lo + (pattern(x, y) * scale) % (hi - lo) : hi - offset; });
  for (int py = 0; py < 2; ++py)
    for (int px = 0; px < 2; ++px) {
      SCOPED_TRACE(testing::Message() << "phase " << px << py);
      // The destination is one column and two rows larger than the source and filled with 5, so
      // anything written outside the interior is caught.
      PlaneBuf<T> dst(w + 1, h + 2);
      vxtest::fill(dst, [](int, int) { return 5; });
      int rc;
      if constexpr (sizeof(T) == 1) rc = vx::interpolatePhase_8u(src, dst, px, py);
      else rc = vx::interpolatePhase_16s(src, dst, px, py);
      EXPECT_EQ(rc, 1);
      for (int y = 0; y < h + 2; ++y)
        for (int x = 0; x < w + 1; ++x) {
          // The same interior, 3 samples in from each source edge, is written for every phase,
          // including the 6-tap ones.
          const bool inside = x >= 3 && x <= w - 4 && y >= 3 && y <= h - 4;
          ASSERT_EQ(dst.at(x, y), inside ? reference(src, x, y, px, py, lo, hi) : 5) << x << "," << y;
        }
    }
}

TEST(Polyphase, MatchesBruteForce) {
  vxtest::onEveryVectorPath([] {
    checkAgainstReference<uint8_t>(13, 11, 0, 255, 1, 0);
    checkAgainstReference<int16_t>(12, 10, -32768, 32767, 263, 1);  // sharp extremes saturate
    checkAgainstReference<uint8_t>(75, 9, 0, 255, 1, 0);             // rows of whole vectors and a tail
    checkAgainstReference<int16_t>(61, 9, -32768, 32767, 263, 1);
  });
}

TEST(Polyphase, ConstantPlaneStaysConstant) {
  for (int v : {0, 200, 255}) {
    PlaneBuf<uint8_t> src(9, 8), dst(9, 8);
    // The kernels sum to their divisors, so a constant plane maps to itself; the 9x8 interior is x
    // 3 .. 5, y 3 .. 4.
    vx::setPlane_8u(static_cast<uint8_t>(v), src);
    for (int p = 0; p < 4; ++p) {
      vx::setPlane_8u(1, dst);
      EXPECT_EQ(vx::interpolatePhase_8u(src, dst, p & 1, p >> 1), 1);
      for (int y = 3; y <= 4; ++y)
        for (int x = 3; x <= 5; ++x) EXPECT_EQ(dst.at(x, y), v) << p;
    }
  }
  PlaneBuf<int16_t> src(8, 8), dst(8, 8);
  vx::setPlane_16s(-1234, src);
  EXPECT_EQ(vx::interpolatePhase_16s(src, dst, 1, 1), 1);
  EXPECT_EQ(dst.at(4, 4), -1234);
}

TEST(Polyphase, ImpulseResponse) {
  PlaneBuf<uint8_t> s8(21, 21), d8(21, 21);
  PlaneBuf<int16_t> s16(21, 21), d16(21, 21);
  vx::setPlane_8u(0, s8);
  vx::setPlane_16s(0, s16);
  s8.at(10, 10) = 100;
  s16.at(10, 10) = 100;
  vx::interpolatePhase_8u(s8, d8, 0, 0);
  vx::interpolatePhase_16s(s16, d16, 0, 0);
  EXPECT_EQ(d8.at(10, 10), 71);   // 72400 / 1024
  EXPECT_EQ(d8.at(11, 10), 12);   // 12200 / 1024
  // The 8-bit result saturates the negative value to 0, while the 16-bit one keeps -2.
  EXPECT_EQ(d8.at(12, 10), 0);    // -2300 / 1024 saturated
  EXPECT_EQ(d16.at(12, 10), -2);
  vx::interpolatePhase_8u(s8, d8, 1, 0);
  // A horizontal half-sample output at x stands for x + 0.5, so the symmetric kernel gives the
  // impulse the same weight at 9 and 10.
  EXPECT_EQ(d8.at(9, 10), 49);    // positions 9.5 and 10.5
  EXPECT_EQ(d8.at(10, 10), 49);
  vx::interpolatePhase_8u(s8, d8, 0, 1);
  EXPECT_EQ(d8.at(10, 9), 49);
  EXPECT_EQ(d8.at(10, 10), 49);
  vx::interpolatePhase_8u(s8, d8, 1, 1);
  for (int y = 9; y <= 10; ++y)
    for (int x = 9; x <= 10; ++x) EXPECT_EQ(d8.at(x, y), 33);  // 33900 / 1028
}

TEST(Polyphase, BadPhaseOrSizesAreRefused) {
  PlaneBuf<uint8_t> src(10, 10), dst(10, 10), small(9, 10);
  vx::setPlane_8u(100, src);
  vx::setPlane_8u(7, dst);
  vx::setPlane_8u(7, small);
  EXPECT_EQ(vx::interpolatePhase_8u(src, dst, 2, 0), 0);
  EXPECT_EQ(vx::interpolatePhase_8u(src, dst, 0, -1), 0);
  EXPECT_EQ(vx::interpolatePhase_8u(src, small, 0, 0), 0);
  for (uint8_t v : vxtest::samples(dst)) EXPECT_EQ(v, 7);
  for (uint8_t v : vxtest::samples(small)) EXPECT_EQ(v, 7);
  // A source under 7 x 7 has an empty region: accepted, nothing written.
  PlaneBuf<uint8_t> tiny(6, 9), out(6, 9);
  vx::setPlane_8u(50, tiny);
  vx::setPlane_8u(7, out);
  EXPECT_EQ(vx::interpolatePhase_8u(tiny, out, 1, 1), 1);
  for (uint8_t v : vxtest::samples(out)) EXPECT_EQ(v, 7);
  PlaneBuf<int16_t> none, none2;
  // Two empty planes are also accepted.
  EXPECT_EQ(vx::interpolatePhase_16s(none, none2, 0, 0), 1);
}

TEST(Polyphase, ThreePlaneFormsDoEachPlane) {
  Plane3Buf<int16_t> src(11, 9), dst(11, 9);
  vxtest::fill(src, [](int k, int x, int y) { return pattern(x, y, k) * 100 - 12000; });
  vxtest::fill(dst, [](int, int, int) { return 3; });
  EXPECT_EQ(vx::interpolatePhase3_16s(src, dst, 1, 0), 1);
  for (int k = 0; k < 3; ++k) {
    PlaneBuf<int16_t> one(11, 9), out(11, 9);
    vxtest::fill(one, [&](int x, int y) { return src.at(k, x, y); });
    vxtest::fill(out, [](int, int) { return 3; });
    vx::interpolatePhase_16s(one, out, 1, 0);
    EXPECT_EQ(vxtest::samples(dst, k), vxtest::samples(out)) << k;
  }
  Plane3Buf<uint8_t> s8(8, 8), d8(8, 8);
  vxtest::fill(s8, [](int k, int x, int y) { return pattern(x, y, k); });
  EXPECT_EQ(vx::interpolatePhase3_8u(s8, d8, 0, 1), 1);
  // Phase index 3 is refused, and so is a destination shorter than the source.
  EXPECT_EQ(vx::interpolatePhase3_8u(s8, d8, 0, 3), 0);
  Plane3Buf<uint8_t> smaller(8, 7);
  EXPECT_EQ(vx::interpolatePhase3_8u(s8, smaller, 0, 0), 0);
}

}  // namespace
