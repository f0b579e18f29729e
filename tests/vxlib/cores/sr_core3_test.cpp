#include "cores/sr_core3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/gauss_blur.h"
#include "tests/vxlib/cores/sr_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::PhaseParams;
using Planes = vx::Plane3Buf<uint8_t>;

constexpr int kB = vx::kSuperRes3Border;

using vxtest::all;
using vxtest::params;

struct Block3 : vxtest::PhaseFrames3 {
  using PhaseFrames3::PhaseFrames3;
  int run(const PhaseParams& strength, float boost, const PhaseParams& scale, const PhaseParams& chroma, int s0,
          int s1, const PhaseParams& balance, int diagnostic = 0, bool blur = false, int c = -99) {
    const int32_t slots[2] = {s0, s1};
    const int cc = c == -99 ? centre : c;
    if (blur)
      return vx::superRes2XBlur3_8u(frames.data(), cc, &out[0], &out[1], &out[2], &out[3], strength, boost, scale,
                                    chroma, slots, balance, all(1.2f), all(1.0f), diagnostic);
    return vx::superRes2X3_8u(frames.data(), cc, &out[0], &out[1], &out[2], &out[3], strength, boost, scale, chroma,
                              slots, balance, diagnostic);
  }
};

using vxtest::all3;

class SuperRes2X3 : public kltest::LeakChecked {};

// Chroma weights saturate at 255 instead of wrapping modulo 256 (4.0 would
// otherwise weigh chroma 0): a larger setting never counts chroma less.
TEST_F(SuperRes2X3, ChromaWeightsAndPairSets) {
  struct W {
    float weight;
    int expected;
  } weights[] = {{0.1f, 6}, {1.0f, 64}, {0.5f, 32}, {3.99f, 255}, {4.0f, 255}, {-1.0f, 0}, {std::nanf(""), 0}};
  for (const W& w : weights) EXPECT_EQ(vx::detail::chromaPassWeight(w.weight), w.expected) << w.weight;
  struct M {
    int mx, my, set;
  } motions[] = {{0, 0, 0}, {2, 2, 1}, {-3, -4, 1}, {-4, 1, 1}, {3, 0, 2}, {0, 3, 2}, {1, 0, 1}};
  for (const M& m : motions) EXPECT_EQ(vx::detail::pairListSet(m.mx, m.my), m.set) << m.mx << "," << m.my;
  // Set 2 has no k = 4 row; every row stays within the 22-pixel border with
  // a motion of 4 a frame.
  EXPECT_EQ(vx::detail::kSrPairSets[2][0][3].count, 0);
  EXPECT_EQ(vx::detail::kSrPairSets[2][1][3].count, 0);
}

TEST_F(SuperRes2X3, RejectedCallsCopyTheCentre) {
  struct Case {
    int c, w, h, s0, s1, result;
  } cases[] = {{1, 45, 100, 3, 3, 0}, {1, 100, 45, 3, 3, 0}, {1, 46, 46, 0, 3, 0},
               {1, 46, 46, 6, 7, 0},  {1, 46, 46, 6, 6, 1},  {0, 46, 46, 2, 2, 1}};
  for (const Case& c : cases) {
    Block3 b(c.c, c.w, c.h);
    b.fillFrames([](int t, int k, int x, int y) { return vxtest::pattern(x, y, t + 3 * k); });
    EXPECT_EQ(b.run(all(4), 2.0f, all(1), all(1), c.s0, c.s1, all(0.65f)), c.result);
    if (c.result == 0) {
      for (auto& o : b.out) EXPECT_EQ(all3(o), all3(b.frames[c.c]));
    }
  }
  // c = 5: eleven frames given, still refused.
  Block3 b(5, 50, 50);
  b.fillFrames([](int t, int k, int x, int y) { return vxtest::pattern(x, y, t + 3 * k); });
  EXPECT_EQ(b.run(all(4), 2.0f, all(1), all(1), 3, 3, all(0.65f)), 0);
  for (auto& o : b.out) EXPECT_EQ(all3(o), all3(b.frames[5]));
  // A negative centre has no frame to copy: nothing is written.
  Block3 n(1, 50, 50);
  EXPECT_EQ(n.run(all(4), 2.0f, all(1), all(1), 3, 3, all(0.65f), 0, false, -1), 0);
  for (auto& o : n.out) EXPECT_EQ(o.at(0, 10, 10), 7);
}

TEST_F(SuperRes2X3, WeakStrengthsInterpolateOnly) {
  Block3 b(2, 50, 48);
  b.fillFrames([](int t, int k, int x, int y) { return vxtest::pattern(x, y, t + 3 * k); });
  std::vector<std::vector<uint8_t>> before;
  for (auto& f : b.frames) before.push_back(all3(f));
  ASSERT_EQ(b.run(all(0.5f), 4.0f, all(1), all(1), 6, 6, all(0.65f)), 1);
  for (size_t t = 0; t < b.frames.size(); ++t) EXPECT_EQ(all3(b.frames[t]), before[t]);
  EXPECT_EQ(all3(b.out[0]), before[2]);
  for (int p = 1; p < 4; ++p) {
    Planes expected(50, 48);
    vxtest::fill(expected, [](int, int, int) { return 7; });
    vx::interpolatePhase3_8u(b.frames[2], expected, p & 1, p >> 1);
    EXPECT_EQ(all3(b.out[p]), all3(expected)) << p;
  }
}

// Ramps in all three planes moving by (m, m) a frame: every candidate is the
// mean of two samples mirrored about the wanted position, so without weight
// on the interpolation the work area holds the exact half-pixel values, in
// the chroma too.
TEST_F(SuperRes2X3, RampsComeOutExact) {
  struct Case {
    int c, motion;
    float balance;
    bool blur;
  } cases[] = {{0, 0, 0.5f, false}, {1, 1, 0.5f, false}, {3, 0, 0.65f, false}, {4, 1, 0.3f, false},
               {4, -1, 0.5f, true},  {2, 1, 1.0f, true},  {2, 1, 0.0f, false}};
  for (const Case& c : cases) {
    const int n = 50;
    Block3 b(c.c, n, n);
    auto f = [&](int t, int k, double x, double y) {
      const double d = c.motion * (t - c.c);
      if (k == 0) return 2 * (x - d) + 2 * (y - d) + 20;
      if (k == 1) return 2 * (y - d) + 30;
      return 2 * (x - d) + 60;
    };
    b.fillFrames([&](int t, int k, int x, int y) { return f(t, k, x, y); });
    ASSERT_EQ(b.run(all(20), 2.0f, all(0), all(1), 3, 5, all(c.balance), 0, c.blur), 1);
    for (int p = 0; p < 4; ++p)
      for (int k = 0; k < 3; ++k)
        for (int y = kB; y < n - kB; ++y)
          for (int x = kB; x < n - kB; ++x)
            ASSERT_EQ(b.out[p].at(k, x, y), f(c.c, k, x + 0.5 * (p & 1), y + 0.5 * (p >> 1)))
                << "c " << c.c << " motion " << c.motion << " phase " << p << " plane " << k << " at " << x << ","
                << y;
  }
}

// Half a pixel a frame along the diagonal: frames c +- 1 and c +- 3 hold
// (1,1) samples of the centre in all planes (frame c + 1 at the same
// pixels), so the refined (1,1) phase comes closer to the fine pattern than
// the interpolation, chroma included.
TEST_F(SuperRes2X3, HalfPixelMotionImprovesTheDiagonalPhase) {
  const int n = 76, c = 3;
  auto fine = [](int k, int X, int Y) {
    return 128 + 50 * std::sin(0.9 * X + 0.3 * Y + k) + 40 * std::cos(0.5 * Y - 0.7 * X + 1.0 + 2 * k);
  };
  auto frame = [&](int t, int k, int x, int y) { return std::lround(fine(k, 2 * x + (t - c), 2 * y + (t - c))); };
  Block3 refined(c, n, n), interp(c, n, n);
  refined.fillFrames(frame);
  interp.fillFrames(frame);
  ASSERT_EQ(refined.run(all(6), 1.0f, all(0.25f), all(0.1f), 2, 4, all(0.5f)), 1);
  ASSERT_EQ(interp.run(all(0.5f), 1.0f, all(1), all(1), 2, 4, all(0.5f)), 1);
  for (int k = 0; k < 3; ++k) {
    double refinedError = 0, interpError = 0;
    for (int y = kB + 4; y < n - kB - 4; ++y)
      for (int x = kB + 4; x < n - kB - 4; ++x) {
        const double truth = std::lround(fine(k, 2 * x + 1, 2 * y + 1));
        refinedError += std::abs(refined.out[3].at(k, x, y) - truth);
        interpError += std::abs(interp.out[3].at(k, x, y) - truth);
      }
    EXPECT_LT(refinedError, 0.6 * interpError) << "plane " << k << ": " << refinedError << " vs " << interpError;
  }
}

TEST_F(SuperRes2X3, DiagnosticShowsTextureAndWeightSums) {
  const int n = 54;
  Block3 b(1, n, n);
  b.fillFrames([](int t, int k, int x, int y) { return vxtest::pattern(x, y, t + 3 * k); });
  // Texture of the (unsharpened) centre luma, blurred.
  vx::PlaneBuf<uint8_t> texture(n - 2 * kB, n - 2 * kB), scratch;
  for (int j = 0; j < texture.height; ++j)
    for (int i = 0; i < texture.width; ++i) {
      const auto& C = b.frames[1];
      const int x = kB + i, y = kB + j;
      const int sum = std::abs(C.at(0, x + 1, y) - C.at(0, x, y)) + std::abs(C.at(0, x, y + 1) - C.at(0, x, y));
      texture.at(i, j) = static_cast<uint8_t>(std::nearbyint(sum / 2.0));
    }
  vx::gaussBlur9_8u(texture, 1.2f, 1.2f, scratch);
  ASSERT_EQ(b.run(params(4, 4, 4, 0), 1.0f, all(1), all(1), 3, 3, all(0.65f), 1), 1);
  for (int p = 0; p < 4; ++p)
    for (int j = 0; j < texture.height; ++j)
      for (int i = 0; i < texture.width; ++i) {
        ASSERT_EQ(b.out[p].at(1, kB + i, kB + j), texture.at(i, j)) << p;
        // Phase (1,1) was not refined: it shows the sums of phase (0,1).
        if (p == 3) {
          ASSERT_EQ(b.out[3].at(2, kB + i, kB + j), b.out[2].at(2, kB + i, kB + j));
        }
      }
}

TEST_F(SuperRes2X3, EveryAllocationFailureThrowsAndLeaksNothing) {
  const long live = prim::fault::liveImageBlocks();
  int completed = -1;
  for (int k = 1; k < 400 && completed < 0; ++k) {
    Block3 b(1, 48, 48);
    b.fillFrames([](int t, int kk, int x, int y) { return vxtest::pattern(x, y, t + kk); });
    for (auto& o : b.out) o.resize(10, 10);
    const long before = prim::fault::liveImageBlocks();
    prim::fault::failImageAllocations(k);
    bool threw = false;
    try {
      b.run(all(4), 2.0f, all(1), all(1), 3, 3, all(0.65f), 1);
    } catch (const vx::MemoryException&) {
      threw = true;
    }
    prim::fault::reset();
    EXPECT_LE(prim::fault::liveImageBlocks(), before) << k;
    if (!threw) completed = k;
  }
  EXPECT_GT(completed, 20);
  EXPECT_EQ(prim::fault::liveImageBlocks(), live);
}

}  // namespace
