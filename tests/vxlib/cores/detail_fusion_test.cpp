#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cores/temporal_fusion.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;

template <class T>
class DetailFusion : public kltest::LeakChecked {};
using SampleTypes = ::testing::Types<uint8_t, int16_t>;
TYPED_TEST_SUITE(DetailFusion, SampleTypes);

template <class T>
int run(std::vector<Plane3Buf<T>>& f, int n, Plane3Buf<T>& out, float strength, float centreWeight, int slots,
        int show = 0) {
  if constexpr (std::is_same_v<T, uint8_t>)
    return vx::fuseDetailFrames3_8u(f.data(), n, out, strength, centreWeight, slots, 0, 0, show);
  else
    return vx::fuseDetailFrames3_16s(f.data(), n, out, strength, centreWeight, slots, 0, 0, show);
}

// 16-bit frames get 128 times the 8-bit strengths and sample values.
template <class T>
constexpr int kScale = std::is_same_v<T, uint8_t> ? 1 : 128;

// A ramp: every motion of a frame costs in proportion to its length, so the
// search ends on the still position, and the still copies of every other
// frame are the only candidates with error 0.
template <class T>
std::vector<Plane3Buf<T>> ramps(int n, int w, int h) {
  std::vector<Plane3Buf<T>> f(2 * n + 1);
  for (auto& p : f) {
    p.resize(w, h);
    vxtest::fill(p, [](int k, int x, int y) { return (2 * x + 3 * y + 10 * k + 5) * kScale<T>; });
  }
  return f;
}

TEST(DetailFusionCurve, PiecewiseLinearThroughTheLevels) {
  using vx::detail::detailCurve;
  EXPECT_FLOAT_EQ(detailCurve(100.f, 0), 32767.f);
  EXPECT_FLOAT_EQ(detailCurve(100.f, 50), 25519.f);
  EXPECT_FLOAT_EQ(detailCurve(100.f, 100), 12054.f);
  EXPECT_FLOAT_EQ(detailCurve(100.f, 75), (25519.f + 12054.f) / 2);
  EXPECT_FLOAT_EQ(detailCurve(100.f, 500), 0.f);
  EXPECT_FLOAT_EQ(detailCurve(100.f, 32767), 0.f);
  // Every level but the first clamped to 32767: one segment from (0, 32767) to (32767, 32038).
  EXPECT_FLOAT_EQ(detailCurve(1e6f, 32766), 32767.f + (32038.f - 32767.f) * 32766.f / 32767.f);
}

TYPED_TEST(DetailFusion, RejectionsCopyTheCentreFrame) {
  using T = TypeParam;
  struct Case { int n, w, h, slots; };
  for (const Case& c : {Case{5, 30, 30, 2}, Case{1, 30, 30, 0}, Case{1, 30, 30, 13}, Case{1, 17, 30, 2},
                        Case{1, 30, 17, 2}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " " << c.w << "x" << c.h << " slots " << c.slots);
    auto f = ramps<T>(c.n, c.w, c.h);
    Plane3Buf<T> out;
    EXPECT_EQ(run(f, c.n, out, 8.f * kScale<T>, 1.f, c.slots), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(out, k), vxtest::samples(f[c.n], k));
  }
}

TYPED_TEST(DetailFusion, LowStrengthCopiesAndLeavesTheFramesAlone) {
  using T = TypeParam;
  auto f = ramps<T>(1, 30, 30);
  auto before = ramps<T>(1, 30, 30);
  Plane3Buf<T> out;
  const float below = std::is_same_v<T, uint8_t> ? 0.5f : 64.0f;
  EXPECT_EQ(run(f, 1, out, below, 1.f, 3), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(vxtest::samples(out, k), vxtest::samples(f[1], k));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vxtest::samples(f[i], k), vxtest::samples(before[i], k));
  }
}

// The still copies carry the centre's own detail, so the fused detail is the
// centre's and the result is the centre again (the 8-bit detail encoding
// halves, so 8-bit samples may move by 1); the band is the centre as it came.
TYPED_TEST(DetailFusion, StillRampComesBack) {
  using T = TypeParam;
  const int w = 40, h = 40;
  for (int n : {0, 1, 2}) {
    SCOPED_TRACE(n);
    auto f = ramps<T>(n, w, h);
    const auto orig = ramps<T>(n, w, h);
    Plane3Buf<T> out;
    ASSERT_EQ(run(f, n, out, 0.6f * kScale<T>, 0.5f, 2), 1);
    const int tolerance = std::is_same_v<T, uint8_t> ? 1 : 0;
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool band = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
          const int d = std::abs(int(out.at(k, x, y)) - int(orig[n].at(k, x, y)));
          ASSERT_LE(d, band ? 0 : tolerance) << k << ":" << x << "," << y;
        }
  }
}

TYPED_TEST(DetailFusion, WeightSumsAreAFifthOfTheSum) {
  using T = TypeParam;
  const int w = 40, h = 40;
  auto f = ramps<T>(1, w, h);
  Plane3Buf<T> out;
  // One slot holding a still copy (full weight), no centre weight.
  ASSERT_EQ(run(f, 1, out, 0.6f * kScale<T>, 0.f, 1, 1), 1);
  const int want = std::is_same_v<T, uint8_t> ? 51 : 6553;  // 0.2 x 255, 0.2 x 32767
  for (int y = 8; y < h - 8; ++y)
    for (int x = 8; x < w - 8; ++x) ASSERT_EQ(out.at(2, x, y), want) << x << "," << y;
}

TYPED_TEST(DetailFusion, AllocationFailuresThrowAndLeaveNothingBehind) {
  using T = TypeParam;
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] {
              auto f = ramps<T>(1, 30, 30);
              Plane3Buf<T> out;
              run(f, 1, out, 8.f * kScale<T>, 0.5f, 3, 1);
            }),
            10);
}

}  // namespace
