#include "cores/di_core.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::PlaneBuf;

// Ten fields of one size, in the order current, prev1..prev4, next1..next4.
template <class T>
struct Fields {
  std::array<PlaneBuf<T>, 9> f;
  PlaneBuf<T> kept, missing;

  Fields(int w, int h) {
    for (auto& p : f) p.resize(w, h);
    missing.resize(w, h);
  }
  // fill(s, x, y): s = signed step of the field (0 current, -1 prev1, +2 next2...).
  template <class F>
  void fill(F value) {
    static const int steps[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
    for (int i = 0; i < 9; ++i) vxtest::fill(f[i], [&](int x, int y) { return value(steps[i], x, y); });
  }
  int run(float strength, float noiseFloor, int slots, float balance, int show = 0);
};

template <>
int Fields<uint8_t>::run(float strength, float noiseFloor, int slots, float balance, int show) {
  return vx::deinterlaceFields_8u(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing, strength,
                                  noiseFloor, slots, balance, show);
}
template <>
int Fields<int16_t>::run(float strength, float noiseFloor, int slots, float balance, int show) {
  return vx::deinterlaceFields_16s(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], kept, missing, strength,
                                   noiseFloor, slots, balance, show);
}

// The 16-bit block driver scales the user's strength by 128.
template <class T>
float strengthOf(float user) {
  return std::is_same_v<T, int16_t> ? 128.f * user : user;
}

// Mean of two samples, halves to the even neighbour.
int meanEven(int a, int b) {
  const int s = a + b, q = s >> 1;
  return (s & 1) ? q + (q & 1) : q;
}

template <class T>
bool sameSamples(const PlaneBuf<T>& a, const PlaneBuf<T>& b) {
  return a.width == b.width && a.height == b.height && vxtest::samples(a) == vxtest::samples(b);
}

bool inArea(int x, int y, int w, int h) { return x >= 32 && y >= 32 && x < w - 32 && y < h - 32; }

template <class T>
class DeinterlaceFields : public kltest::LeakChecked {};
using SampleTypes = ::testing::Types<uint8_t, int16_t>;
TYPED_TEST_SUITE(DeinterlaceFields, SampleTypes);

TEST(DeinterlaceWeights, WorkedValues) {
  using namespace vx::detail;
  const int64_t t = spatialBase(0.5f), o = temporalBase(0.5f);
  EXPECT_EQ(t, 64);
  EXPECT_EQ(o, 64);
  const int spatial[5] = {70, 64, 64, 64, 70};
  for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(spatialWeight(dx, t), spatial[dx + 2]) << dx;
  EXPECT_EQ(temporalWeight(0, 0, false, o), 91);
  EXPECT_EQ(temporalWeight(2, 1, false, o), 93);
  EXPECT_EQ(temporalWeight(-2, -1, false, o), 93);
  EXPECT_EQ(temporalWeight(3, 2, false, o), 97);
  EXPECT_EQ(temporalWeight(-3, -2, false, o), 97);
  EXPECT_EQ(temporalWeight(1, 0, true, o), 91);
  EXPECT_EQ(temporalWeight(-3, 1, true, o), 95);
  const int spatial08[5] = {112, 102, 102, 102, 112};
  EXPECT_EQ(spatialBase(0.8f), 102);
  EXPECT_EQ(temporalBase(0.8f), 64);
  for (int dx = -2; dx <= 2; ++dx) EXPECT_EQ(spatialWeight(dx, spatialBase(0.8f)), spatial08[dx + 2]) << dx;
  EXPECT_EQ(spatialBase(0.2f), 64);
  EXPECT_EQ(temporalWeight(0, 0, false, temporalBase(0.2f)), 144);
}

TYPED_TEST(DeinterlaceFields, RefusedGeometryAndSlotsCopyTheCurrentField) {
  using T = TypeParam;
  struct Case { int w, h, slots; };
  for (const Case& c : {Case{80, 70, 0}, Case{80, 70, 7}, Case{65, 70, 3}, Case{80, 65, 3}, Case{66, 66, -1}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " slots " << c.slots);
    Fields<T> fs(c.w, c.h);
    fs.fill([](int s, int x, int y) { return vxtest::pattern(x, y, s + 4); });
    EXPECT_EQ(fs.run(strengthOf<T>(8.f), 0.5f, c.slots, 0.5f), 0);
    EXPECT_TRUE(sameSamples(fs.kept, fs.f[0]));
    EXPECT_TRUE(sameSamples(fs.missing, fs.f[0]));
  }
}

TYPED_TEST(DeinterlaceFields, NeighbourFieldOfAnotherSizeIsRefused) {
  using T = TypeParam;
  Fields<T> fs(70, 70);
  fs.fill([](int s, int x, int y) { return vxtest::pattern(x, y, s + 4); });
  fs.f[7].resize(70, 69);  // next3
  EXPECT_EQ(fs.run(strengthOf<T>(8.f), 0.5f, 3, 0.5f), 0);
  EXPECT_TRUE(sameSamples(fs.missing, fs.f[0]));
}

TYPED_TEST(DeinterlaceFields, LowStrengthGivesTheLineAverage) {
  using T = TypeParam;
  // 3 + 4 -> 4 and 4 + 5 -> 4: odd sums go to the even neighbour.
  Fields<T> fs(68, 70);
  fs.fill([](int s, int x, int y) { return s == 0 ? (x % 3 == 0 ? 3 + (y & 1) : (x * 7 + y * y * 5) % 200) : 9; });
  fs.missing.resize(10, 10);  // sized by the call
  EXPECT_EQ(fs.run(0.5f, 1.f, 3, 0.5f), 1);
  EXPECT_TRUE(sameSamples(fs.kept, fs.f[0]));
  ASSERT_EQ(fs.missing.width, 68);
  ASSERT_EQ(fs.missing.height, 70);
  for (int y = 0; y + 1 < 70; ++y)
    for (int x = 0; x < 68; ++x)
      ASSERT_EQ(fs.missing.at(x, y), meanEven(fs.f[0].at(x, y), fs.f[0].at(x, y + 1))) << x << "," << y;
  EXPECT_EQ(fs.missing.at(0, 0), 4);  // 3 and 4
  // Below the last kept row nothing is interpolated: the row is repeated.
  for (int x = 0; x < 68; ++x) ASSERT_EQ(fs.missing.at(x, 69), fs.f[0].at(x, 69));
  EXPECT_EQ(meanEven(4, 5), 4);
}

TYPED_TEST(DeinterlaceFields, SpatialOnlyStaysBetweenTheKeptRows) {
  using T = TypeParam;
  const int w = 72, h = 70;
  Fields<T> fs(w, h);
  fs.fill([](int s, int x, int y) { return (vxtest::pattern(x, 3 * y, s + 5) * 3) % 240; });
  ASSERT_EQ(fs.run(strengthOf<T>(12.f), 0.25f, 4, 0.f), 1);
  EXPECT_TRUE(sameSamples(fs.kept, fs.f[0]));
  int refined = 0;
  for (int y = 0; y + 1 < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int a = fs.f[0].at(x, y), b = fs.f[0].at(x, y + 1), v = fs.missing.at(x, y);
      if (!inArea(x, y, w, h)) {
        ASSERT_EQ(v, meanEven(a, b)) << x << "," << y;
        continue;
      }
      ASSERT_GE(v, std::min(a, b)) << x << "," << y;
      ASSERT_LE(v, std::max(a, b)) << x << "," << y;
      refined += v != meanEven(a, b);
    }
  }
  EXPECT_GT(refined, 0) << "the candidates changed nothing";
}

// A still progressive picture that varies only along the rows: every field
// holds the same lines, and the exact candidates (no horizontal shift) have
// zero error, so the missing rows come back as the original lines whatever
// the balance and the slot count.
TYPED_TEST(DeinterlaceFields, StillSceneComesBackAsTheOriginalLines) {
  using T = TypeParam;
  const int w = 74, h = 70, scale = std::is_same_v<T, int16_t> ? 100 : 1;
  auto column = [&](int, int x, int) { return ((x * 97 + 13) % 200 + 20) * scale; };
  for (float balance : {0.f, 0.5f, 1.f}) {
    for (int slots : {1, 3, 6}) {
      SCOPED_TRACE(testing::Message() << "balance " << balance << " slots " << slots);
      Fields<T> fs(w, h);
      fs.fill(column);
      ASSERT_EQ(fs.run(strengthOf<T>(6.f), 0.5f, slots, balance), 1);
      EXPECT_TRUE(sameSamples(fs.kept, fs.f[0]));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(fs.missing.at(x, y), column(0, x, y)) << x << "," << y;
    }
  }
}

// Alternating lines: even frame rows 40, odd rows 160 (x 100 for shorts).
// The current field and the fields two and four steps away hold the even
// rows, the others the odd rows (the missing rows). The line average then
// equals the current-parity fields, so the half-pixel paths, whose
// prediction comes from the fields two steps away, score 0 against it and
// second error 0, while every whole-pixel path (predicting 160) scores
// |160 - 40| x its weight: with fewer slots than half-pixel paths only
// they are kept, each with the full weight.
template <class T>
int alternatingLines(int s, int, int) {
  const int scale = std::is_same_v<T, int16_t> ? 100 : 1;
  return ((s & 1) != 0 ? 160 : 40) * scale;
}

TYPED_TEST(DeinterlaceFields, AlternatingLinesKeepTheHalfPixelPathsWithFullWeight) {
  using T = TypeParam;
  const int w = 70, h = 72;
  Fields<T> fs(w, h);
  fs.fill(alternatingLines<T>);
  ASSERT_EQ(fs.run(strengthOf<T>(6.f), 0.f, 2, 1.f, 1), 1);
  const int even = alternatingLines<T>(0, 0, 0);
  for (int y = 0; y + 1 < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (inArea(x, y, w, h)) {
        ASSERT_EQ(fs.kept.at(x, y), fs.missing.at(x, y)) << x << "," << y;
      } else {
        ASSERT_EQ(fs.kept.at(x, y), even) << x << "," << y;
        ASSERT_EQ(fs.missing.at(x, y), even) << x << "," << y;
      }
    }
  }
  // Two slots of weight 255 each, summed and divided by the slot count.
  if (std::is_same_v<T, uint8_t>) {
    EXPECT_EQ(fs.kept.at(34, 34), 255);
  }
  Fields<T> blended(w, h);
  blended.fill(alternatingLines<T>);
  ASSERT_EQ(blended.run(strengthOf<T>(6.f), 0.f, 2, 1.f, 0), 1);
  EXPECT_EQ(blended.missing.at(34, 34), even);
}

TYPED_TEST(DeinterlaceFields, AllocationFailuresThrowAndLeaveKeptAndTheLineAverage) {
  using T = TypeParam;
  Fields<T> fs(68, 68);
  fs.fill([](int s, int x, int y) { return vxtest::pattern(x, y, s + 2); });
  PlaneBuf<T> kept(68, 68), missing(68, 68);
  const int made = vxtest::expectEachAllocationFailureThrows([&] {
    vxtest::fill(kept, [](int, int) { return 1; });
    vxtest::fill(missing, [](int, int) { return 1; });
    try {
      if constexpr (std::is_same_v<T, uint8_t>) {
        vx::deinterlaceFields_8u(fs.f[0], fs.f[1], fs.f[2], fs.f[3], fs.f[4], fs.f[5], fs.f[6], fs.f[7], fs.f[8],
                                 kept, missing, 4.f, 0.5f, 3, 0.5f, 0);
      } else {
        vx::deinterlaceFields_16s(fs.f[0], fs.f[1], fs.f[2], fs.f[3], fs.f[4], fs.f[5], fs.f[6], fs.f[7], fs.f[8],
                                  kept, missing, 512.f, 0.5f, 3, 0.5f, 0);
      }
    } catch (const vx::MemoryException&) {
      EXPECT_TRUE(sameSamples(kept, fs.f[0]));
      EXPECT_EQ(missing.at(10, 10), meanEven(fs.f[0].at(10, 10), fs.f[0].at(10, 11)));
      throw;
    }
  });
  EXPECT_GT(made, 10);
}

}  // namespace
