#include "cores/di_core3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cores/di_core.h"
#include "tests/vxlib/cores/field_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::Plane3Buf;
using vxtest::halfRow;
using vxtest::samePlanes;
using Field3 = Plane3Buf<uint8_t>;

struct Fields3 {
  std::array<Field3, 9> f;  // current, prev1..prev4, next1..next4
  Field3 kept, missing;
  float sigmas[2] = {0.f, 1.2f};

  Fields3(int w, int h) {
    for (auto& p : f) p.resize(w, h);
    missing.resize(w, h);
  }
  template <class F>
  void fill(F value) {
    static const int steps[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
    for (int i = 0; i < 9; ++i) vxtest::fill(f[i], [&](int k, int x, int y) { return value(steps[i], k, x, y); });
  }
  int run(float strength, float noiseFloor, float chromaWeight, int slots, float balance, int show = 0,
          const float* sig = nullptr, bool nullSigmas = false) {
    return vx::deinterlaceFields3_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing, strength,
                                     noiseFloor, chromaWeight, slots, balance,
                                     nullSigmas ? nullptr : (sig ? sig : sigmas), show);
  }
};



bool inArea(int x, int y, int w, int h) { return x >= 32 && y >= 32 && x < w - 32 && y < h - 32; }

class DeinterlaceFields3 : public kltest::LeakChecked {};

TEST(FieldPaths, TablesOfTheCores) {
  struct Case { int aMax, count; };
  for (const Case& c : {Case{3, 86}, Case{4, 106}}) {
    std::vector<vx::detail::FieldPath> paths;
    vx::detail::forEachFieldPath(c.aMax, 1, -1, 64, 32, [&](const vx::detail::FieldPath& q) { paths.push_back(q); });
    ASSERT_EQ(int(paths.size()), c.count);
    // Whole-pixel a = 0, b = 0 with motion (1, -1): u = (-1, 1), v = (1, -1).
    const int i00 = (c.aMax * 5 + 2) * 2;
    const auto& back = paths[i00];
    EXPECT_EQ(back.weight, 91);
    EXPECT_EQ(back.c, -1);
    EXPECT_EQ(back.d, -2);
    EXPECT_EQ(back.e, 1);
    EXPECT_EQ(back.cx, 31);
    EXPECT_EQ(back.cy, 33);
    EXPECT_EQ(back.dx, 30);
    EXPECT_EQ(back.dy, 34);
    EXPECT_EQ(back.ex, 33);
    EXPECT_EQ(back.ey, 31);
    const auto& fwd = paths[i00 + 1];
    EXPECT_EQ(fwd.c, 1);
    EXPECT_EQ(fwd.d, 2);
    EXPECT_EQ(fwd.e, -1);
    EXPECT_EQ(fwd.cx, 33);
    EXPECT_EQ(fwd.cy, 31);
    EXPECT_EQ(fwd.dx, 34);
    EXPECT_EQ(fwd.dy, 30);
    EXPECT_EQ(fwd.ex, 31);
    EXPECT_EQ(fwd.ey, 33);
    // First half-pixel path: a = -3, b = 0, backward.
    const auto& half = paths[(2 * c.aMax + 1) * 5 * 2];
    EXPECT_EQ(half.weight, 95);
    EXPECT_EQ(half.c, -2);
    EXPECT_EQ(half.d, -4);
    EXPECT_EQ(half.e, 2);
    EXPECT_EQ(half.cx, 32 - 3 - 2);
    EXPECT_EQ(half.cy, 32 + 0 + 2);
    EXPECT_EQ(half.dx, 32 - 6 - 4);
    EXPECT_EQ(half.dy, 31 + 0 + 4);
    EXPECT_EQ(half.ex, 32 + 2 + 3);
    EXPECT_EQ(half.ey, 33 - 2 - 0);
    // Last: a = 3, b = 1, forward.
    const auto& lastFwd = paths.back();
    EXPECT_EQ(lastFwd.c, 2);
    EXPECT_EQ(lastFwd.d, 4);
    EXPECT_EQ(lastFwd.e, -2);
    EXPECT_EQ(lastFwd.cx, 32 + 3 + 2);
    EXPECT_EQ(lastFwd.cy, 32 + 1 - 2);
    EXPECT_EQ(lastFwd.dx, 32 + 6 + 4);
    EXPECT_EQ(lastFwd.dy, 31 + 2 - 4);
    EXPECT_EQ(lastFwd.ex, 32 - 2 - 3);
    EXPECT_EQ(lastFwd.ey, 33 + 2 - 1);
  }
  // The outermost whole-pixel offset of the three-plane core weighs 1.15.
  EXPECT_EQ(vx::detail::temporalWeight(4, 0, false, 64), int64_t(std::sqrt(1.15 * 1.15 + 1.0) * 64 + 0.499));
}

TEST_F(DeinterlaceFields3, RefusalsCopyTheCurrentField) {
  struct Case { int w, h, slots; bool nullSigmas; };
  for (const Case& c : {Case{80, 70, 0, false}, Case{80, 70, 7, false}, Case{65, 70, 2, false},
                        Case{80, 65, 2, false}, Case{70, 70, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " slots " << c.slots << " null " << c.nullSigmas);
    Fields3 fs(c.w, c.h);
    fs.fill([](int s, int k, int x, int y) { return vxtest::pattern(x, y, s * 3 + k + 12); });
    EXPECT_EQ(fs.run(8.f, 0.5f, 1.f, c.slots, 0.5f, 0, nullptr, c.nullSigmas), 0);
    EXPECT_TRUE(samePlanes(fs.kept, fs.f[0]));
    EXPECT_TRUE(samePlanes(fs.missing, fs.f[0]));
  }
}

TEST_F(DeinterlaceFields3, LowStrengthGivesTheHalfRowInterpolation) {
  const int w = 70, h = 68;
  Fields3 fs(w, h);
  fs.fill([](int s, int k, int x, int y) { return vxtest::pattern(x * (k + 1), y * 3, s + k); });
  vxtest::fill(fs.missing, [](int, int, int) { return 77; });
  EXPECT_EQ(fs.run(0.5f, 1.f, 1.f, 3, 0.5f), 1);
  EXPECT_TRUE(samePlanes(fs.kept, fs.f[0]));
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(fs.missing.at(k, x, y), vxtest::interior3(x, y, w, h) ? halfRow(fs.f[0], k, x, y) : 77)
            << k << ":" << x << "," << y;
  // A missing record of another size is given current's samples first.
  Fields3 other(w, h);
  other.fill([](int s, int k, int x, int y) { return vxtest::pattern(x, y, s + k); });
  other.missing.resize(5, 5);
  EXPECT_EQ(other.run(0.2f, 1.f, 1.f, 3, 0.5f), 1);
  ASSERT_EQ(other.missing.width, w);
  EXPECT_EQ(other.missing.at(1, 0, 0), other.f[0].at(1, 0, 0));
  EXPECT_EQ(other.missing.at(2, w - 1, h - 2), other.f[0].at(2, w - 1, h - 2));
}

TEST_F(DeinterlaceFields3, SpatialOnlyLumaStaysBetweenTheKeptRows) {
  const int w = 72, h = 70;
  Fields3 fs(w, h);
  fs.fill([](int s, int k, int x, int y) { return (vxtest::pattern(x, 3 * y, s + 5 + k) * 3) % 240; });
  ASSERT_EQ(fs.run(12.f, 0.f, 1.f, 4, 0.f), 1);
  for (int y = 32; y < h - 32; ++y) {
    for (int x = 32; x < w - 32; ++x) {
      const int a = fs.f[0].at(0, x, y), b = fs.f[0].at(0, x, y + 1), v = fs.missing.at(0, x, y);
      ASSERT_GE(v, std::min(a, b)) << x << "," << y;
      ASSERT_LE(v, std::max(a, b)) << x << "," << y;
    }
  }
}

// A still picture that varies only along the rows, with its own texture in
// each plane: the exact candidates have zero error and carry their chroma,
// so with no prior weight the working area of missing is the original lines
// in all three planes; outside it missing is the interpolation.
TEST_F(DeinterlaceFields3, StillSceneComesBackAsTheOriginalLines) {
  const int w = 74, h = 70;
  auto column = [](int, int k, int x, int) { return (x * (37 + 20 * k) + 13 * k) % 200 + 20; };
  for (float balance : {0.f, 0.5f, 1.f}) {
    for (int slots : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "balance " << balance << " slots " << slots);
      Fields3 fs(w, h);
      fs.fill(column);
      vxtest::fill(fs.missing, [](int, int, int) { return 5; });
      ASSERT_EQ(fs.run(6.f, 0.f, 1.f, slots, balance), 1);
      EXPECT_TRUE(samePlanes(fs.kept, fs.f[0]));
      for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int want = inArea(x, y, w, h) ? column(0, k, x, y)
                                                : (vxtest::interior3(x, y, w, h) ? halfRow(fs.f[0], k, x, y) : 5);
            ASSERT_EQ(fs.missing.at(k, x, y), want) << k << ":" << x << "," << y;
          }
    }
  }
}

TEST_F(DeinterlaceFields3, WeightSumsGoToPlaneTwoOfBothOutputs) {
  const int w = 70, h = 70;
  Fields3 fs(w, h);
  auto column = [](int, int k, int x, int) { return (x * 41 + 7 * k) % 180 + 30; };
  fs.fill(column);
  ASSERT_EQ(fs.run(6.f, 0.f, 1.f, 2, 0.5f, 1), 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(fs.kept.at(0, x, y), fs.f[0].at(0, x, y));
      ASSERT_EQ(fs.kept.at(1, x, y), fs.f[0].at(1, x, y));
      if (inArea(x, y, w, h)) {
        ASSERT_EQ(fs.kept.at(2, x, y), fs.missing.at(2, x, y)) << x << "," << y;
      } else {
        ASSERT_EQ(fs.kept.at(2, x, y), fs.f[0].at(2, x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(DeinterlaceFields3, AllocationFailuresThrowAndLeaveNothingBehind) {
  Fields3 fs(68, 68);
  fs.fill([](int s, int k, int x, int y) { return vxtest::pattern(x, y, s + 2 * k); });
  Field3 kept(68, 68), missing(68, 68);
  const int made = vxtest::expectEachAllocationFailureThrows([&] {
    vx::deinterlaceFields3_8u(fs.f[0], fs.f[1], fs.f[2], fs.f[3], fs.f[4], fs.f[5], fs.f[6], fs.f[7], fs.f[8], kept,
                              missing, 4.f, 0.5f, 1.f, 3, 0.5f, fs.sigmas, 0);
  });
  EXPECT_GT(made, 10);
  EXPECT_TRUE(samePlanes(kept, fs.f[0]));
}

}  // namespace
