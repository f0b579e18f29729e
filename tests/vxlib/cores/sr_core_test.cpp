/*
 * Exercises the two-times super-resolution core for 8-bit and 16-bit samples through a Block
 * fixture that holds seven frames and four phase planes prefilled with 7, so any pixel the core
 * leaves alone shows. Block::run picks superRes2X_8u or superRes2X_16s by sample type and packs
 * the two slot counts into a two-entry array. The balance and texture helpers are checked directly
 * first. The whole call is then checked for rejected inputs, the weak-strength interpolation
 * shortcut, exact ramps, a better diagonal phase under half-pixel motion, the weight-sum
 * diagnostic, phase resizing and allocation failures that throw without leaking image blocks.
 */
#include "cores/sr_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/vxlib/cores/sr_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::PhaseParams;
using vx::PlaneBuf;

// Frame edge the core leaves unrefined; the ramp and diagnostic checks look only inside it, or
// only outside it.
constexpr int kB = vx::kSuperResBorder;

using vxtest::all;
using vxtest::params;

// Inputs and outputs of one core call. The frames are filled by the test, and the phases start as
// all 7 so that untouched output stands out.
template <class T>
struct Block {
  // Seven frames; the accepted calls here use centre 3, and rejected calls are compared against
  // frames[3].
  PlaneBuf<T> frames[7];
  PlaneBuf<T> phase[4];
  Block(int w, int h) {
    for (auto& f : frames) f.resize(w, h);
    for (auto& p : phase) {
      p.resize(w, h);
      vxtest::fill(p, [](int, int) { return 7; });
    }
  }
  template <class F>
  void fillFrames(F f) {
    // f(t, x, y) gives the sample at (x, y) of frame t, so a test can move a picture over time.
    for (int t = 0; t < 7; ++t) vxtest::fill(frames[t], [&](int x, int y) { return f(t, x, y); });
  }
  int run(int centre, const PhaseParams& strength, float boost, const PhaseParams& scale, int s0, int s1,
          const PhaseParams& balance, int show = 0) {
    const int32_t slots[2] = {s0, s1};
    // Chosen at compile time, so each instantiation compiles only the call that matches its sample
    // type.
    if constexpr (std::is_same_v<T, uint8_t>)
      return vx::superRes2X_8u(frames, centre, phase[0], phase[1], phase[2], phase[3], strength, boost, scale, slots,
                               balance, show);
    else
      return vx::superRes2X_16s(frames, centre, phase[0], phase[1], phase[2], phase[3], strength, boost, scale,
                                slots, balance, show);
  }
};

class SuperRes2X : public kltest::LeakChecked {};

// The cases fit a weight of 64 that rises linearly to 128 as the balance moves from 0.5 toward
// that pass's end. For example, 0.65 gives a centre weight of 64 + 128 × 0.15 = 83.2, which
// becomes 83, while the pair weight stays at 64.
TEST_F(SuperRes2X, BalanceGivesPassWeights) {
  struct Case {
    float balance;
    int centre, pair;
  } cases[] = {{1.0f, 128, 64}, {0.0f, 64, 128}, {0.5f, 64, 64}, {0.65f, 83, 64}, {0.25f, 64, 96}, {0.75f, 96, 64}};
  for (const Case& c : cases) {
    EXPECT_EQ(vx::detail::centrePassWeight(c.balance), c.centre) << c.balance;
    EXPECT_EQ(vx::detail::pairPassWeight(c.balance), c.pair) << c.balance;
  }
  // Out of range balances stay within the weights the predictions take.
  EXPECT_EQ(vx::detail::centrePassWeight(3.0f), 128);
  // Clamped: a balance far below 0 gives the pair pass the same 128 that balance 0 gives.
  EXPECT_EQ(vx::detail::pairPassWeight(-2.0f), 128);
  // A NaN balance falls back to the neutral 64 for both passes instead of propagating.
  EXPECT_EQ(vx::detail::centrePassWeight(std::nanf("")), 64);
  EXPECT_EQ(vx::detail::pairPassWeight(std::nanf("")), 64);
}

// Short-sample cases sit around a strength of 512: textures within a few units of it give 0, lower
// ones go negative and higher ones go positive. Textures of 0 and 5000 show the far results. Huge
// or NaN strengths give 0 for any texture.
TEST_F(SuperRes2X, ErrorAllowanceFromTexture) {
  struct Case {
    int texture;
    float strength;
    bool shortSamples;
    int expected;
  } cases[] = {
      {0, 512.f, true, -128},    {5000, 512.f, true, 1024}, {514, 512.f, true, 0},   {518, 512.f, true, 2},
      {510, 512.f, true, 0},     {506, 512.f, true, -2},    {2, 4.7f, false, 0},      {14, 4.7f, false, 2},
      {18, 4.7f, false, 4},      {100, 4.7f, false, 9},     {255, 200.f, false, 14},  {255, 1e9f, false, 0},
      {32767, 1e9f, true, 0}, {0, std::nanf(""), false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vx::detail::errorAllowance(c.texture, c.strength, c.shortSamples), c.expected)
        << c.texture << " " << c.strength << " " << c.shortSamples;
}

// 54 by 54 with six slots each is accepted. One pixel less in either direction, a slot count of 0
// or 7, or centre 2 with seven frames makes run return 0.
TEST_F(SuperRes2X, RejectedCallsCopyTheCentreBlock) {
  struct Case {
    int w, h, centre, s0, s1, result;
  } cases[] = {
      {54, 54, 3, 6, 6, 1}, {53, 54, 3, 6, 6, 0}, {54, 53, 3, 6, 6, 0}, {54, 54, 3, 6, 7, 0},
      {54, 54, 3, 0, 3, 0}, {54, 54, 3, 3, 0, 0}, {54, 54, 2, 6, 6, 0},
  };
  for (const Case& c : cases) {
    Block<uint8_t> b(c.w, c.h);
    b.fillFrames([](int t, int x, int y) { return vxtest::pattern(x, y, t); });
    EXPECT_EQ(b.run(c.centre, all(4), 2.0f, all(1), c.s0, c.s1, all(0.65f)), c.result) << c.w << "x" << c.h;
    // A rejected call must still leave usable output: every phase becomes a copy of frame 3.
    if (c.result == 0) {
      for (int p = 0; p < 4; ++p) EXPECT_EQ(vxtest::samples(b.phase[p]), vxtest::samples(b.frames[3])) << p;
    }
  }
}

TEST_F(SuperRes2X, FrameOfAnotherSizeIsRejected) {
  // The sample values are 100 times the pattern, so the 16-bit path gets values beyond the 8-bit
  // range.
  Block<int16_t> b(60, 60);
  b.fillFrames([](int t, int x, int y) { return 100 * vxtest::pattern(x, y, t); });
  // Frame 5 loses one row, so the frames no longer agree in size.
  b.frames[5].resize(60, 59);
  EXPECT_EQ(b.run(3, all(512), 2.0f, all(1), 3, 3, all(0.65f)), 0);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vxtest::samples(b.phase[p]), vxtest::samples(b.frames[3]));
  // Default-constructed frames together with a null slot array must be rejected rather than read.
  PlaneBuf<int16_t> none[7];
  EXPECT_EQ(vx::superRes2X_16s(none, 3, b.phase[0], b.phase[1], b.phase[2], b.phase[3], all(512), 2.0f, all(1),
                               nullptr, all(0.5f), 0),
            0);
}

// Every strength below 0.51: plain interpolations of the unsharpened centre.
template <class T>
void checkShortcut(int amplitude) {
  // All strengths are below 0.51 here, so run must return 1 without sharpening. Phase 0 equals the
  // centre frame, and each other phase equals interpolatePhase of it, with x offset p & 1 and y
  // offset p >> 1; for example, p = 2 gives offsets (0, 1).
  Block<T> b(60, 58);
  b.fillFrames([&](int t, int x, int y) { return amplitude * vxtest::pattern(x, y, t); });
  std::vector<T> before[7];
  for (int t = 0; t < 7; ++t) before[t] = vxtest::samples(b.frames[t]);
  ASSERT_EQ(b.run(3, all(0.5f), 4.0f, all(1), 6, 6, all(0.65f)), 1);
  // Boost 4 would alter the frames if they were sharpened, so equality here proves that the
  // shortcut skips sharpening.
  for (int t = 0; t < 7; ++t) EXPECT_EQ(vxtest::samples(b.frames[t]), before[t]) << "frame " << t << " sharpened";
  EXPECT_EQ(vxtest::samples(b.phase[0]), before[3]);
  for (int p = 1; p < 4; ++p) {
    PlaneBuf<T> expected(60, 58);
    vxtest::fill(expected, [](int, int) { return 7; });
    if constexpr (std::is_same_v<T, uint8_t>)
      vx::interpolatePhase_8u(b.frames[3], expected, p & 1, p >> 1);
    else
      vx::interpolatePhase_16s(b.frames[3], expected, p & 1, p >> 1);
    EXPECT_EQ(vxtest::samples(b.phase[p]), vxtest::samples(expected)) << p;
  }
}

TEST_F(SuperRes2X, WeakStrengthsInterpolateOnly) {
  // The 8-bit run uses the raw pattern; the 16-bit run scales it by 97 so that its samples span a
  // much wider range.
  checkShortcut<uint8_t>(1);
  checkShortcut<int16_t>(97);
}

// A ramp f(x, y) = g (x + y) + c moving by (m, m) pixels a frame: every
// candidate averages two samples mirrored about the wanted position, so with
// no weight on the interpolation the working area holds the ramp's exact
// half-pixel values, whichever passes run. Sharpening leaves a ramp as it is.
template <class T>
void checkRamp(int gradient, int base, int motion, float balance, float strength) {
  // n = 56 leaves an n − 2·kB square working area to check.
  const int n = 56;
  Block<T> b(n, n);
  // Frame t is the centre ramp shifted by motion·(t − 3) pixels along both axes. For example,
  // gradient 2, motion 1 and t = 6 subtract 12 from every sample.
  auto f = [&](int t, double x, double y) { return gradient * (x + y) + base - 2 * gradient * motion * (t - 3); };
  b.fillFrames([&](int t, int x, int y) { return f(t, x, y); });
  // Scale 0 puts no weight on the interpolation, and slots 3 and 5 give both passes room.
  // Exactness must then hold for any balance.
  ASSERT_EQ(b.run(3, all(strength), 2.0f, all(0), 3, 5, all(balance)), 1);
  for (int p = 0; p < 4; ++p)
    for (int j = 0; j < n - 2 * kB; ++j)
      for (int i = 0; i < n - 2 * kB; ++i) {
        const int x = kB + i, y = kB + j;
        // An even gradient keeps every half-pixel value an integer. For example, phase 3 at (x, y)
        // expects gradient·(x + y + 1) + base.
        ASSERT_EQ(b.phase[p].at(x, y), f(3, x + 0.5 * (p & 1), y + 0.5 * (p >> 1)))
            << "phase " << p << " at " << x << "," << y << " motion " << motion << " balance " << balance;
      }
}

// A balance at or beyond its ends switches one pass off: its empty slots
// stay out of the blend however large the strength (strengths in 8-bit
// units, the 16-bit core gets 128 times them).
TEST_F(SuperRes2X, RampComesOutExact) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int motion;
    float balance, strength;
  } cases[] = {{0, 0.5f, 20.f},     {0, 0.65f, 20.f},   {1, 0.5f, 20.f},      {-1, 0.3f, 20.f},
               {1, 1.0f, 20.f},     {1, 0.0f, 20.f},    {1, 1.0f, 150.f},     {0, 0.0f, 200.f},
               {1, 1.5f, 10000.f},  {-1, -1.f, inf},    {0, 1.0f, inf},       {1, 0.65f, inf}};
  for (const Case& c : cases) {
    SCOPED_TRACE("strength " + std::to_string(c.strength));
    checkRamp<uint8_t>(2, 20, c.motion, c.balance, c.strength);  // 20 .. 252 over the frames
    // 200 × 110 + 4000 + 1200 = 27200 is the largest sample across the frames, which still fits
    // int16_t.
    checkRamp<int16_t>(200, 4000, c.motion, c.balance, c.strength * 128);
  }
}

// Strength 0 for phase (0,0): it is the sharpened centre block.
TEST_F(SuperRes2X, UnrefinedWholePixelPhaseIsTheSharpenedCentre) {
  Block<uint8_t> b(60, 60);
  b.fillFrames([](int t, int x, int y) { return vxtest::pattern(x, y, t); });
  // Only phase 0 gets strength 0; the other phases use 4, so the call still sharpens and refines.
  ASSERT_EQ(b.run(3, params(0, 4, 4, 4), 2.0f, all(1), 6, 6, all(0.65f)), 1);
  EXPECT_EQ(vxtest::samples(b.phase[0]), vxtest::samples(b.frames[3]));
  Block<uint8_t> plain(60, 60);
  plain.fillFrames([](int t, int x, int y) { return vxtest::pattern(x, y, t); });
  // Unlike the all-weak shortcut, this call sharpens frames in place, and phase 0 is that
  // sharpened frame 3.
  EXPECT_NE(vxtest::samples(b.frames[3]), vxtest::samples(plain.frames[3])) << "the blocks come back sharpened";
}

// Frames that see a fine pattern shifted by half a pixel a frame along the
// diagonal: frame 4 holds exactly the (1,1) samples of frame 3, so the
// refined (1,1) phase must come closer to the true pattern than the
// interpolation.
TEST_F(SuperRes2X, HalfPixelMotionImprovesTheDiagonalPhase) {
  const int n = 84;
  auto fine = [](int X, int Y) {
    return 128 + 50 * std::sin(0.9 * X + 0.3 * Y) + 40 * std::cos(0.5 * Y - 0.7 * X + 1.0);
  };
  // Frame t samples the fine grid at (2x + t − 3, 2y + t − 3), so frame 4 at (x, y) is fine(2x +
  // 1, 2y + 1), which is the true (1,1) phase of frame 3.
  auto frame = [&](int t, int x, int y) { return std::lround(fine(2 * x + (t - 3), 2 * y + (t - 3))); };
  Block<uint8_t> refined(n, n), interp(n, n);
  refined.fillFrames(frame);
  interp.fillFrames(frame);
  // The refined call uses strength 6 and scale 0.25. The reference call at strength 0.5 takes the
  // interpolation shortcut.
  ASSERT_EQ(refined.run(3, all(6), 1.0f, all(0.25f), 2, 4, all(0.5f)), 1);
  ASSERT_EQ(interp.run(3, all(0.5f), 1.0f, all(1), 2, 4, all(0.5f)), 1);
  double refinedError = 0, interpError = 0;
  // Keeps four more pixels away from the border than kB, so edge effects of either output stay out
  // of the error sums.
  for (int y = kB + 4; y < n - kB - 4; ++y)
    for (int x = kB + 4; x < n - kB - 4; ++x) {
      const double truth = std::lround(fine(2 * x + 1, 2 * y + 1));
      refinedError += std::abs(refined.phase[3].at(x, y) - truth);
      interpError += std::abs(interp.phase[3].at(x, y) - truth);
    }
  // The refined phase must have less than half of the interpolation's total absolute error.
  EXPECT_LT(refinedError, 0.5 * interpError) << refinedError << " vs " << interpError;
}

TEST_F(SuperRes2X, WeightSumsReplaceThreePhases) {
  Block<int16_t> a(58, 58), b(58, 58);
  // t % 2 makes even and odd frames two different pictures, so candidates disagree and the weights
  // vary.
  auto f = [](int t, int x, int y) { return 120 * vxtest::pattern(x, y, t % 2); };
  a.fillFrames(f);
  b.fillFrames(f);
  // The two calls differ only in the last argument, show, which is 0 here and 1 in the next call.
  ASSERT_EQ(a.run(3, all(512), 2.0f, all(1), 4, 4, all(0.65f), 0), 1);
  ASSERT_EQ(b.run(3, all(512), 2.0f, all(1), 4, 4, all(0.65f), 1), 1);
  // Phase (1,1) is computed the same way with or without show; only phases 0 to 2 carry the weight
  // sums.
  EXPECT_EQ(vxtest::samples(a.phase[3]), vxtest::samples(b.phase[3]));
  for (int p = 0; p < 3; ++p) {
    EXPECT_NE(vxtest::samples(a.phase[p]), vxtest::samples(b.phase[p])) << p;
    for (int y = 0; y < 58; ++y)
      for (int x = 0; x < 58; ++x)
        if (x < kB || y < kB || x >= 58 - kB || y >= 58 - kB) {
          // Outside the working area show must change nothing, so both runs agree there.
          ASSERT_EQ(a.phase[p].at(x, y), b.phase[p].at(x, y));
        }
  }
}

TEST_F(SuperRes2X, PhasePlanesOfAnotherSizeAreResized) {
  Block<uint8_t> b(56, 56);
  b.fillFrames([](int t, int x, int y) { return vxtest::pattern(x, y, t); });
  // The phases start at 10 by 10, so run has to resize them to the frame size and not reject them.
  for (auto& p : b.phase) p.resize(10, 10);
  ASSERT_EQ(b.run(3, all(4), 2.0f, all(1), 3, 3, all(0.65f)), 1);
  for (auto& p : b.phase) {
    EXPECT_EQ(p.width, 56);
    EXPECT_EQ(p.height, 56);
  }
}

TEST_F(SuperRes2X, EveryAllocationFailureThrowsAndLeaksNothing) {
  // Baseline count of live image blocks; the count must come back to it after every iteration.
  const long live = prim::fault::liveImageBlocks();
  int completed = -1;
  // Fails the k-th image allocation for k = 1, 2, ... until a call completes; the first k that
  // does not throw ends the loop.
  for (int k = 1; k < 400 && completed < 0; ++k) {
    Block<uint8_t> b(56, 56);
    b.fillFrames([](int t, int x, int y) { return vxtest::pattern(x, y, t); });
    // Undersized phase planes force the core to reallocate them, which adds those allocations to
    // the failure points.
    for (auto& p : b.phase) p.resize(20, 20);
    const long before = prim::fault::liveImageBlocks();
    prim::fault::failImageAllocations(k);
    bool threw = false;
    try {
      b.run(3, all(4), 2.0f, all(1), 3, 3, all(0.65f));
    } catch (const vx::MemoryException&) {
      threw = true;
    }
    prim::fault::reset();
    // The caller's planes may have been reallocated; nothing else survives.
    EXPECT_LE(prim::fault::liveImageBlocks(), before) << k;
    if (!threw) completed = k;
  }
  // The first call that does not throw is beyond the 20th allocation, so at least the first 20
  // failure points were each reached.
  EXPECT_GT(completed, 20) << "the call allocates its list, scratch and match planes";
  EXPECT_EQ(prim::fault::liveImageBlocks(), live);
}

}  // namespace
