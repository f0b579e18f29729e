/*
 * Tests the temporal fusion core, which fuses 2n + 1 three-plane 8-bit frames into one output with
 * fuseFrames3_8u or fuseFramesBlur3_8u, plus the pairWindow and searchMargin helpers. frameSet
 * builds every frame from one pattern, offset by salt times the frame index, so salt 0 gives
 * identical frames. The tests check that rejected calls copy the centre frame, that weak strength
 * copies it and leaves the inputs alone, and that boost sharpens only plane 0. They also check
 * that identical frames return unchanged with a weight sum in plane 2 when show is set, that
 * balance turns passes off, and that allocation failures throw without leaks.
 */
#include "cores/temporal_fusion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/vxlib/cores/field_testing.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using Frame3 = Plane3Buf<uint8_t>;
using vxtest::samePlanes;

class TemporalFusion : public kltest::LeakChecked {};

// 2n + 1 frames of one picture (plus `salt` per frame when asked).
std::vector<Frame3> frameSet(int n, int w, int h, int salt = 0) {
  std::vector<Frame3> f(2 * n + 1);
  for (int i = 0; i < 2 * n + 1; ++i) {
    f[i].resize(w, h);
    // With salt nonzero, each frame i shifts the pattern index by salt·i, so frames differ.
    vxtest::fill(f[i], [&](int k, int x, int y) { return vxtest::pattern(x, y, k + salt * i); });
  }
  return f;
}

TEST(FusionWindows, SetsByGlobalMotion) {
  // Converts each radius into a candidate count (2r + 1)², with a negative radius counting as no
  // candidates.
  auto count = [](int gx, int gy) {
    std::vector<int> c;
    for (int k = 1; k <= 4; ++k) {
      const int r = vx::detail::pairWindow(gx, gy, k);
      c.push_back(r < 0 ? 0 : (2 * r + 1) * (2 * r + 1));
    }
    return c;
  };
  // Still motion gives radii 3, 2, 2 and 1 for k = 1 to 4. Some motion shrinks the third radius to
  // 1, and a motion of 2 removes k = 4 entirely.
  EXPECT_EQ(count(0, 0), (std::vector<int>{49, 25, 25, 9}));
  EXPECT_EQ(count(1, 1), (std::vector<int>{49, 25, 9, 9}));
  EXPECT_EQ(count(-5, 0), (std::vector<int>{49, 25, 9, 9}));
  EXPECT_EQ(count(2, 0), (std::vector<int>{49, 25, 9, 0}));
  EXPECT_EQ(vx::searchMargin(4, 4), 24);
}

TEST_F(TemporalFusion, RejectionsCopyTheCentreFrame) {
  struct Case { int n, w, h, s0, s1; };
  // n = 5 is rejected, as are slot counts of 0 or 7 and 49 pixels in either direction at n = 4.
  for (const Case& c : {Case{5, 60, 60, 2, 2}, Case{1, 40, 40, 6, 7}, Case{1, 40, 40, 0, 2}, Case{1, 40, 40, 2, 0},
                        Case{4, 49, 60, 2, 2}, Case{4, 60, 49, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " " << c.w << "x" << c.h << " slots " << c.s0 << "," << c.s1);
    auto f = frameSet(c.n, c.w, c.h, 1);
    Frame3 out;
    const int32_t slots[2] = {c.s0, c.s1}, range[2] = {4, 4};
    const float sigmas[2] = {1.f, 1.f};
    // Both variants must return 0 and copy the centre frame f[n] for each case.
    EXPECT_EQ(vx::fuseFrames3_8u(f.data(), c.n, out, 4.f, 2.f, 0.5f, 1.f, slots, 0.5f, range, 0), 0);
    EXPECT_TRUE(samePlanes(out, f[c.n]));
    EXPECT_EQ(vx::fuseFramesBlur3_8u(f.data(), c.n, out, 4.f, 2.f, 0.5f, 1.f, slots, 0.5f, sigmas, range, 0), 0);
    EXPECT_TRUE(samePlanes(out, f[c.n]));
  }
  auto f = frameSet(1, 40, 40);
  Frame3 out;
  const int32_t slots[2] = {2, 2}, range[2] = {4, 4};
  // The blur variant also rejects a null sigma array.
  EXPECT_EQ(vx::fuseFramesBlur3_8u(f.data(), 1, out, 4.f, 2.f, 0.5f, 1.f, slots, 0.5f, nullptr, range, 0), 0);
  EXPECT_TRUE(samePlanes(out, f[1]));
}

TEST_F(TemporalFusion, LowStrengthCopiesAndLeavesTheFramesAlone) {
  auto f = frameSet(2, 50, 50, 3);
  auto before = frameSet(2, 50, 50, 3);
  Frame3 out;
  const int32_t slots[2] = {2, 3}, range[2] = {4, 4};
  // Strength 0.5 returns 1 but only copies; boost 3 must not reach the frames either.
  EXPECT_EQ(vx::fuseFrames3_8u(f.data(), 2, out, 0.5f, 3.f, 0.5f, 1.f, slots, 0.5f, range, 0), 1);
  EXPECT_TRUE(samePlanes(out, f[2]));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(samePlanes(f[i], before[i])) << i;
}

TEST_F(TemporalFusion, MatchBoostSharpensEveryFramesLumaOnly) {
  for (float boost : {1.f, 2.f}) {
    auto f = frameSet(1, 40, 40, 2);
    auto before = frameSet(1, 40, 40, 2);
    Frame3 out;
    const int32_t slots[2] = {1, 1}, range[2] = {4, 4};
    EXPECT_EQ(vx::fuseFrames3_8u(f.data(), 1, out, 4.f, boost, 0.5f, 1.f, slots, 0.5f, range, 0), 1);
    for (int i = 0; i < 3; ++i) {
      // Plane 0 of each frame is unchanged only when boost is 1, while the chroma planes never
      // change.
      EXPECT_EQ(vxtest::samples(f[i], 0) == vxtest::samples(before[i], 0), boost == 1.f) << i;
      EXPECT_EQ(vxtest::samples(f[i], 1), vxtest::samples(before[i], 1));
      EXPECT_EQ(vxtest::samples(f[i], 2), vxtest::samples(before[i], 2));
    }
  }
}

// Identical frames: the still pair (d = 0) predicts each pixel exactly with
// error 0 (weight 255); the other candidates err by far more than the weight
// curve of strength 1 reaches, so the region comes back unchanged, and with
// one centre slot and one pair slot the weight sums are 255 / 2 -> 128.
TEST_F(TemporalFusion, StillFramesComeBackWithTheWeightOfTheStillPair) {
  const int n = 2, w = 44, h = 44;
  for (bool blurred : {false, true}) {
    SCOPED_TRACE(blurred);
    auto f = frameSet(n, w, h);
    Frame3 out;
    const int32_t slots[2] = {1, 1}, range[2] = {4, 4};
    const float sigmas[2] = {0.f, 0.f};
    // With show set to 1, plane 2 carries the weight sum in place of chroma; zero sigmas let the
    // blur variant match the plain one.
    const int r = blurred ? vx::fuseFramesBlur3_8u(f.data(), n, out, 1.f, 1.f, 0.f, 1.f, slots, 0.5f, sigmas, range, 1)
                          : vx::fuseFrames3_8u(f.data(), n, out, 1.f, 1.f, 0.f, 1.f, slots, 0.5f, range, 1);
    ASSERT_EQ(r, 1);
    // Only pixels at least this margin from every edge are fused; outside it the centre frame is
    // copied.
    const int m = vx::searchMargin(n, 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool region = x >= m && y >= m && x < w - m && y < h - m;
        ASSERT_EQ(out.at(0, x, y), f[n].at(0, x, y)) << x << "," << y;
        ASSERT_EQ(out.at(1, x, y), f[n].at(1, x, y)) << x << "," << y;
        // 128 is 255 / 2 rounded, because the still pair's weight is spread over two slots.
        ASSERT_EQ(out.at(2, x, y), region ? 128 : f[n].at(2, x, y)) << x << "," << y;
      }
  }
}

TEST_F(TemporalFusion, BalanceSwitchesThePassesOff) {
  // Identical frames, four slots: the still pair weighs 255, so the weight
  // sum is 255 / 4 -> 64 whenever the pair pass runs; the centre pairs of the
  // picture err too much to weigh anything. The limits are doubles, so a
  // single-precision 0.05 lies above 0.05 and keeps the pair pass.
  const int n = 1, w = 40, h = 40;
  const int32_t slots[2] = {2, 2}, range[2] = {4, 4};
  const int m = vx::searchMargin(n, 4);
  struct Case { float balance; int sum; };
  // 0.05 still gives 64 but 0.04 gives 0, which places the cut-off for the pair pass between them.
  for (const Case& c : {Case{1.f, 64}, Case{0.95f, 64}, Case{0.5f, 64}, Case{0.05f, 64}, Case{0.04f, 0}, Case{0.f, 0}}) {
    SCOPED_TRACE(c.balance);
    auto f = frameSet(n, w, h);
    Frame3 out;
    ASSERT_EQ(vx::fuseFrames3_8u(f.data(), n, out, 1.f, 1.f, 0.f, 1.f, slots, c.balance, range, 1), 1);
    // A point inside the margin, where the weight sum appears.
    EXPECT_EQ(out.at(2, m + 3, m + 3), c.sum);
    EXPECT_EQ(out.at(0, m + 3, m + 3), f[n].at(0, m + 3, m + 3));
  }
}

TEST_F(TemporalFusion, AllocationFailuresThrowAndLeaveNothingBehind) {
  auto f = frameSet(1, 40, 40, 1);
  const int32_t slots[2] = {2, 2}, range[2] = {4, 4};
  // The helper's returned count must exceed 8 for this call, with an output plane allocated inside
  // each attempt.
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] {
              Frame3 out(40, 40);
              vx::fuseFrames3_8u(f.data(), 1, out, 4.f, 2.f, 0.5f, 1.f, slots, 0.5f, range, 1);
            }),
            8);
}

}  // namespace
