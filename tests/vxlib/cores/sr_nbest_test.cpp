/*
 * Tests the N-best two-times super-resolution core on three-plane 8-bit frames through
 * PhaseFrames3, whose frames are 2c + 1 records and whose four outputs start as all 7. Frames::run
 * forwards to superRes2XNBest3_8u with the fixture's centre unless another one is given, together
 * with a candidate count n and the show flag. The weight table and the mismatch helper are checked
 * against formulas written in the test. Whole calls are checked for rejection, interpolation kept
 * for unrefined phases, exact ramps, the weight diagnostic in plane 2, and allocation failures
 * that leak nothing.
 */
#include "cores/sr_nbest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/vxlib/cores/sr_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::PhaseParams;
using vxtest::all;
using vxtest::params;
using Planes = vx::Plane3Buf<uint8_t>;

// Horizontal and vertical margins of the N-best core; the mismatch plane is smaller by twice each
// one.
constexpr int kBX = vx::kNBestBorderX;
constexpr int kBY = vx::kNBestBorderY;

using vxtest::all3;

struct Frames : vxtest::PhaseFrames3 {
  using PhaseFrames3::PhaseFrames3;
  // c == -99 means the fixture's own centre is used, so a test can pass a mismatching centre on
  // purpose.
  int run(const PhaseParams& strength, const PhaseParams& scale, int n, int show = 0, int c = -99) {
    return vx::superRes2XNBest3_8u(frames.data(), c == -99 ? centre : c, &out[0], &out[1], &out[2], &out[3],
                                   &strength, &scale, n, show);
  }
};

// Offsetting the pattern by t + 3k gives every frame and plane its own picture.
auto patternFrames = [](int t, int k, int x, int y) { return vxtest::pattern(x, y, t + 3 * k); };

class SuperRes2XNBest : public kltest::LeakChecked {};

TEST_F(SuperRes2XNBest, WeightTable) {
  uint8_t table[256];
  vx::detail::nbestWeightTable(10.0f, table);
  const int first[] = {255, 252, 245, 233, 217};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(table[i], first[i]) << i;
  // Each entry is 255·exp(−(i/s)²) truncated. For example, s = 10 and i = 1 give 255·e^−0.01 =
  // 252.46, which becomes 252.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], static_cast<int>(std::trunc(255 * std::exp(-(i / 10.0) * (i / 10.0)))));
  vx::detail::nbestWeightTable(108.0f, table);
  // With s = 108, entry 255 is 255·exp(−(255/108)²) ≈ 0.97, which truncates to 0.
  EXPECT_EQ(table[255], 0);
  vx::detail::nbestWeightTable(120.0f, table);
  // With s = 120 the same entry is about 2.8, so it stays 2 and is not clipped to 0.
  EXPECT_GT(table[255], 0) << "no entry is forced to 0";
}

// The mismatch against a reference written from the four neighbours of the
// doubled grid.
TEST_F(SuperRes2XNBest, MismatchOfTheHalfPixelPhases) {
  const int w = 50, h = 40;
  Planes c(w, h), o(w, h), o11(w, h);
  vxtest::fill(c, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  vxtest::fill(o, [](int k, int x, int y) { return vxtest::pattern(x, y, k + 5); });
  vxtest::fill(o11, [](int k, int x, int y) { return (x * x + 3 * y + k) % 256; });
  struct Case {
    int phase;
    float strength;
  } cases[] = {{1, 0.6f}, {2, 10.7f}, {3, 4.0f}, {1, 300.0f}, {2, 0.0f}};
  for (const Case& cs : cases) {
    // The mismatch plane covers only the interior, offset by kBX and kBY from the frame origin.
    vx::PlaneBuf<uint8_t> m(w - 2 * kBX, h - 2 * kBY);
    vx::detail::nbestMismatch(cs.phase, c, o, o11, cs.strength, m);
    // The threshold is strength + 0.4 truncated and capped at 255: 0.6 gives 1, 10.7 gives 11 and
    // 300 gives 255.
    const int t = std::min(static_cast<int>(std::trunc(cs.strength + 0.4)), 255);
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        const int X = kBX + x, Y = kBY + y;
        const int v = o.at(0, X, Y);
        auto d = [&](const Planes& p, int px, int py) { return std::abs(p.at(0, px, py) - v); };
        int a, b;
        // Phase 1 compares c along x and o11 along y, and phase 2 does the reverse. Phase 3 uses
        // only c, at the four corners of the cell.
        if (cs.phase == 1) {
          a = d(c, X, Y) + d(c, X + 1, Y);
          b = d(o11, X, Y) + d(o11, X, Y - 1);
        } else if (cs.phase == 2) {
          a = d(c, X, Y) + d(c, X, Y + 1);
          b = d(o11, X, Y) + d(o11, X - 1, Y);
        } else {
          a = d(c, X, Y) + d(c, X + 1, Y);
          b = d(c, X + 1, Y + 1) + d(c, X, Y + 1);
        }
        // Each sum is capped at 255 before averaging, and nearbyint rounds halves to even. For
        // example, a = 300, b = 100 and t = 11 give (255 + 100) / 2 = 177.5, which rounds to 178,
        // and 178 − 11 = 167.
        const int mean = static_cast<int>(std::nearbyint((std::min(a, 255) + std::min(b, 255)) / 2.0));
        ASSERT_EQ(m.at(x, y), std::max(mean - t, 0)) << cs.phase << " " << cs.strength << " at " << x << "," << y;
      }
  }
}

TEST_F(SuperRes2XNBest, RejectedCallsCopyTheCentre) {
  struct Case {
    int c, w, h, n, result;
  } cases[] = {{3, 45, 100, 4, 0}, {3, 100, 37, 4, 0}, {3, 50, 40, 0, 0}, {3, 50, 40, 9, 0},
               {2, 50, 40, 4, 0},  {3, 46, 38, 1, 1},  {5, 50, 40, 8, 1}};
  for (const Case& c : cases) {
    Frames f(c.c, c.w, c.h);
    f.fillFrames(patternFrames);
    EXPECT_EQ(f.run(all(4), all(1), c.n), c.result) << c.w << "x" << c.h << " n " << c.n << " c " << c.c;
    if (c.result == 0) {
      for (auto& o : f.out) EXPECT_EQ(all3(o), all3(f.frames[c.c]));
    }
  }
  Frames f(3, 50, 40);
  f.fillFrames(patternFrames);
  // Frame 6 gains one row, so the set mixes frame sizes and the call must copy the centre.
  f.frames[6].resize(50, 41);
  EXPECT_EQ(f.run(all(4), all(1), 4), 0);
  for (auto& o : f.out) EXPECT_EQ(all3(o), all3(f.frames[3]));
}

// Strengths of 0.51 or less leave the interpolations (outer ring untouched);
// an unrefined phase keeps its interpolation when another is refined.
TEST_F(SuperRes2XNBest, UnrefinedPhasesKeepTheInterpolation) {
  // 0.51 still counts as weak. The last case refines only phase (1,1), which must not disturb
  // phases 0 to 2.
  const PhaseParams cases[] = {all(0.5f), all(0.51f), params(0.5f, 0.5f, 0.51f, 4.0f)};
  for (const PhaseParams& strength : cases) {
    Frames f(3, 52, 44);
    f.fillFrames(patternFrames);
    std::vector<std::vector<uint8_t>> before;
    for (auto& fr : f.frames) before.push_back(all3(fr));
    ASSERT_EQ(f.run(strength, all(1), 4), 1);
    for (size_t t = 0; t < f.frames.size(); ++t) EXPECT_EQ(all3(f.frames[t]), before[t]) << "frames are only read";
    for (int p = 0; p < 3; ++p) {
      Planes expected(52, 44);
      vxtest::fill(expected, [](int, int, int) { return 7; });
      // p & 1 and p >> 1 select the half-pixel offset of phase p along x and y.
      vx::interpolatePhase3_8u(f.frames[3], expected, p & 1, p >> 1);
      EXPECT_EQ(all3(f.out[p]), all3(expected)) << p;
    }
  }
}

// Linear ramps in all planes, still or moving by (1, 1) a frame: every pair
// is symmetric in time about the centre, so its mean is the ramp's exact
// value at the wanted position whatever motion the search finds, and with a
// vanishing prior the work area holds the exact half-pixel values.
TEST_F(SuperRes2XNBest, RampsComeOutExact) {
  for (int motion : {0, 1, -1}) {
    for (int n : {1, 3, 8}) {
      const int w = 52, h = 44;
      Frames f(3, w, h);
      auto g = [&](int t, int k, double x, double y) {
        const double d = motion * (t - 3);
        // The planes use different ramps, with luma along both axes and the other planes along one
        // axis each, so a mix-up between planes would show. All of them shift by d = motion·(t −
        // 3).
        if (k == 0) return 2 * (x - d) + 2 * (y - d) + 20;
        if (k == 1) return 2 * (y - d) + 30;
        return 2 * (x - d) + 60;
      };
      f.fillFrames([&](int t, int k, int x, int y) { return g(t, k, x, y); });
      // Strength 100 and scale 0 make the prior vanish; n is varied so that exactness cannot
      // depend on how many candidates are kept.
      ASSERT_EQ(f.run(all(100), all(0), n), 1);
      for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 3; ++k)
          for (int y = kBY; y < h - kBY; ++y)
            for (int x = kBX; x < w - kBX; ++x)
              ASSERT_EQ(f.out[p].at(k, x, y), g(3, k, x + 0.5 * (p & 1), y + 0.5 * (p >> 1)))
                  << "motion " << motion << " n " << n << " phase " << p << " plane " << k << " at " << x << ","
                  << y;
    }
  }
}

TEST_F(SuperRes2XNBest, ShowWeightsFillsTheCrPlanes) {
  // Phase (1,1) refined: every output carries the same halved weight sums,
  // at least half the prior of 255.
  Frames f(3, 52, 44);
  f.fillFrames(patternFrames);
  ASSERT_EQ(f.run(all(8), all(1), 4, 1), 1);
  for (int p = 0; p < 4; ++p)
    for (int y = kBY; y < 44 - kBY; ++y)
      for (int x = kBX; x < 52 - kBX; ++x) {
        // Plane 2 of every phase must match phase 3's, because the diagnostic writes the same sums
        // to all four.
        ASSERT_EQ(f.out[p].at(2, x, y), f.out[3].at(2, x, y));
        ASSERT_GE(f.out[3].at(2, x, y), 128);
      }
  // Phase (1,1) not refined: the diagnostic is 0.
  Frames g(3, 52, 44);
  g.fillFrames(patternFrames);
  // Phase (1,1) gets strength 0.5, which is the weak case, so it is not refined even though the
  // others are.
  ASSERT_EQ(g.run(params(8, 8, 8, 0.5f), all(1), 4, 1), 1);
  for (int p = 0; p < 4; ++p)
    for (int y = kBY; y < 44 - kBY; ++y)
      for (int x = kBX; x < 52 - kBX; ++x) ASSERT_EQ(g.out[p].at(2, x, y), 0);
}

TEST_F(SuperRes2XNBest, EveryAllocationFailureThrowsAndLeaksNothing) {
  const long live = prim::fault::liveImageBlocks();
  int completed = -1;
  for (int k = 1; k < 200 && completed < 0; ++k) {
    Frames f(3, 48, 40);
    f.fillFrames(patternFrames);
    // Shrunk outputs force reallocation, so those allocations are among the failure points too.
    for (auto& o : f.out) o.resize(10, 10);
    const long before = prim::fault::liveImageBlocks();
    prim::fault::failImageAllocations(k);
    bool threw = false;
    try {
      f.run(all(4), all(1), 3, 1);
    } catch (const vx::MemoryException&) {
      threw = true;
    }
    prim::fault::reset();
    EXPECT_LE(prim::fault::liveImageBlocks(), before) << k;
    if (!threw) completed = k;
  }
  // The first call that completes without throwing is beyond the 10th allocation.
  EXPECT_GT(completed, 10);
  EXPECT_EQ(prim::fault::liveImageBlocks(), live);
}

}  // namespace
