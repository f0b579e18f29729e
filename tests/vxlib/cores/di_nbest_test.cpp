#include "cores/di_nbest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cores/sr_nbest.h"
#include "drivers/di_drivers3.h"
#include "tests/vxlib/cores/field_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::Plane3Buf;
using vxtest::halfRow;
using vxtest::samePlanes;
using Field3 = Plane3Buf<uint8_t>;

struct NBestFields {
  std::array<Field3, 9> f;  // current, prev1..prev4, next1..next4
  Field3 kept, missing;
  NBestFields(int w, int h) {
    for (auto& p : f) p.resize(w, h);
  }
  template <class F>
  void fill(F value) {
    static const int steps[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
    for (int i = 0; i < 9; ++i) vxtest::fill(f[i], [&](int k, int x, int y) { return value(steps[i], k, x, y); });
  }
  int run(int show, float keptStrength, float missingStrength, float missingScale, float keptScale, int n) {
    return vx::deinterlaceFieldsNBest3_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing, show,
                                          keptStrength, missingStrength, missingScale, keptScale, n);
  }
};



bool inArea(int x, int y, int w, int h) { return x >= 28 && y >= 18 && x < w - 28 && y < h - 18; }

class DeinterlaceNBest : public kltest::LeakChecked {};

TEST(NBestWeights, TablesOfTheStrength) {
  uint8_t t[256];
  vx::detail::nbestWeightTable(5.f, t);
  const int five[6] = {255, 245, 217, 177, 134, 93};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[i], five[i]) << i;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], int(255.0 * std::exp(-(i / 5.0) * (i / 5.0)))) << i;
  vx::detail::nbestWeightTable(0.3f, t);
  EXPECT_EQ(t[0], 255);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(t[i], 0) << i;
  vx::detail::nbestWeightTable(120.f, t);
  EXPECT_GT(t[255], 0);
}

// The trajectories follow from the field geometry: a pair of fields K steps away
// read at rows ay and by moves (by - ay) / 2K current-field rows per step;
// its midpoint lies on the wanted row: a missing row lies half a row below
// the current row, and so do the rows of the fields an odd number of steps
// away.
TEST(NBestTrajectories, VelocitiesAndMidpointsFollowFromTheGeometry) {
  const double missingVelocity[8] = {-1, -0.75, -0.25, 0, 0.25, 0.75, 1, 0};
  const double keptVelocity[5] = {-0.5, -0.5, 0, 0.5, 0.5};
  auto position = [](int K, int32_t row) { return row + ((K & 1) ? 0.5 : 0.0); };
  for (int32_t bi = -2; bi <= 2; ++bi) {
    for (int q = 0; q < 8; ++q) {
      vx::detail::NBestPair check, pred;
      vx::detail::missingTrajectory(q, bi, &check, &pred);
      EXPECT_EQ(check.K % 2, 0) << q;
      // The check pair is scored against the current row (the error is
      // then averaged with the row below), the prediction pair at the
      // missing row.
      const vx::detail::NBestPair pairs[2] = {check, pred};
      for (int i = 0; i < 2; ++i) {
        const auto& p = pairs[i];
        const double v = (position(p.K, p.by) - position(p.K, p.ay)) / (2.0 * p.K);
        const double mid = (position(p.K, p.ay) + position(p.K, p.by)) / 2.0;
        EXPECT_DOUBLE_EQ(v, bi + missingVelocity[q]) << "q " << q << " K " << p.K;
        EXPECT_DOUBLE_EQ(mid, i == 0 ? 0.0 : 0.5) << "q " << q << " K " << p.K;
      }
    }
    for (int q = 0; q < 5; ++q) {
      const auto p = vx::detail::keptTrajectory(q, bi);
      EXPECT_DOUBLE_EQ((position(p.K, p.by) - position(p.K, p.ay)) / (2.0 * p.K), bi + keptVelocity[q]) << q;
      EXPECT_DOUBLE_EQ((position(p.K, p.ay) + position(p.K, p.by)) / 2.0, 0.0) << q;
    }
  }
}

TEST_F(DeinterlaceNBest, RefusalsCopyTheCurrentField) {
  struct Case { int w, h, n; };
  for (const Case& c : {Case{57, 100, 3}, Case{80, 37, 3}, Case{80, 60, 0}, Case{80, 60, 9}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " n " << c.n);
    NBestFields fs(c.w, c.h);
    fs.fill([](int s, int k, int x, int y) { return vxtest::pattern(x, y, s * 3 + k); });
    EXPECT_EQ(fs.run(0, 5.f, 5.f, 1.f, 0.05f, c.n), 0);
    EXPECT_TRUE(samePlanes(fs.kept, fs.f[0]));
    EXPECT_TRUE(samePlanes(fs.missing, fs.f[0]));
  }
}

TEST_F(DeinterlaceNBest, LowStrengthsGiveTheInterpolationAndTheCurrentField) {
  const int w = 60, h = 40;
  for (float kept : {0.3f, 0.51f}) {
    NBestFields fs(w, h);
    fs.fill([](int s, int k, int x, int y) { return vxtest::pattern(x * (k + 1), 3 * y, s + k); });
    // 0.51 in single precision is below 0.51 in double: the call ends early too.
    EXPECT_EQ(fs.run(0, kept, 0.3f, 1.f, 0.05f, 3), 1);
    EXPECT_TRUE(samePlanes(fs.kept, fs.f[0]));
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(fs.missing.at(k, x, y), vxtest::interior3(x, y, w, h) ? halfRow(fs.f[0], k, x, y) : fs.f[0].at(k, x, y))
              << k << ":" << x << "," << y;
  }
}

// Rows all alike, each plane a ramp of slope 3 along the row: the motion
// search's costs grow with the horizontal motion, so the coarse winner is
// -1 and the refinement finds 0. The candidates along it predict the
// original lines with error 0; every other candidate reads its two fields
// at least 2 columns apart (|A - B| >= 6, error >= 3), so with at most five
// slots both work areas are the original lines.
int column(int, int k, int x, int) { return 20 + 3 * x + 5 * k; }

TEST_F(DeinterlaceNBest, StillSceneComesBackAsTheOriginalLines) {
  const int w = 70, h = 50;
  for (int n : {1, 3, 5}) {
    SCOPED_TRACE(n);
    NBestFields fs(w, h);
    fs.fill(column);
    ASSERT_EQ(fs.run(0, 5.f, 5.f, 0.f, 0.f, n), 1);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(fs.kept.at(k, x, y), column(0, k, x, y)) << "kept " << k << ":" << x << "," << y;
          if (inArea(x, y, w, h)) {
            ASSERT_EQ(fs.missing.at(k, x, y), column(0, k, x, y)) << "missing " << k << ":" << x << "," << y;
          }
        }
  }
}

TEST_F(DeinterlaceNBest, DiagnosticIsHalfTheMissingWeightSum) {
  const int w = 64, h = 44;
  NBestFields fs(w, h);
  fs.fill(column);
  // One slot of error 0 (weight 255) and a prior of 0.00001: 127.5 rounds to 128.
  ASSERT_EQ(fs.run(1, 0.3f, 5.f, 0.f, 0.05f, 1), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int want = inArea(x, y, w, h) ? 128 : column(0, 2, x, y);
      ASSERT_EQ(fs.kept.at(2, x, y), want) << x << "," << y;
      if (inArea(x, y, w, h)) {
        ASSERT_EQ(fs.missing.at(2, x, y), 128) << x << "," << y;
      }
      ASSERT_EQ(fs.kept.at(0, x, y), column(0, 0, x, y));
    }
}

TEST_F(DeinterlaceNBest, AllocationFailuresThrowAndLeaveNothingBehind) {
  NBestFields fs(62, 42);
  fs.fill([](int s, int k, int x, int y) { return vxtest::pattern(x, y, s + 2 * k); });
  Field3 kept(62, 42), missing(62, 42);
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] {
              vx::deinterlaceFieldsNBest3_8u(fs.f[0], fs.f[1], fs.f[2], fs.f[3], fs.f[4], fs.f[5], fs.f[6], fs.f[7],
                                             fs.f[8], kept, missing, 1, 5.f, 5.f, 1.f, 0.05f, 4);
            }),
            10);
}

TEST_F(DeinterlaceNBest, FramesDriverGivesBackAStillPicture) {
  const int w = 66, h = 90;
  for (int weaveMode : {0, 2}) {
    std::vector<std::vector<uint8_t>> frames(5, std::vector<uint8_t>(3 * w * h));
    for (auto& f : frames)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) f[3 * (w * y + x) + c] = uint8_t(40 + 2 * x + 9 * c);
    uint8_t* ptrs[5];
    for (int i = 0; i < 5; ++i) ptrs[i] = frames[i].data();
    const std::vector<uint8_t> before = frames[2];
    ASSERT_EQ(vx::deinterlaceFramesNBestRGB3_8u(ptrs, w, h, 1, 1, weaveMode, 5.f, 5.f, 2), 1);
    if (weaveMode == 0) {
      for (size_t i = 0; i < before.size(); ++i) ASSERT_LE(std::abs(int(frames[2][i]) - int(before[i])), 3) << i;
    } else {
      // YCbCr output: the luma of the first pixel is 0.257 R + 0.504 G + 0.098 B + 16.
      const double y0 = 0.257 * before[0] + 0.504 * before[1] + 0.098 * before[2] + 16;
      EXPECT_NEAR(frames[2][0], y0, 1.0);
    }
  }
}

}  // namespace
