// The luma two-times ARGB block driver: against the two-times frame
// computation of the same block on a panning scene (match boost and
// sharpening derived from `sharpen`), refusals, the null-frame balance, the
// clipped rectangle and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/block_readers.h"
#include "drivers/drivers_2x.h"
#include "tests/vxlib/motion_scene.h"
#include "tests/vxlib/plane_testing.h"
#include "twotimes/block_2x.h"
#include "twotimes/sharpen_2x.h"

namespace {

using vx::PhaseParams;
using vx::PlaneBuf;

PhaseParams all(float v) { return PhaseParams{{v, v, v, v}}; }
const int32_t kSlots[2] = {3, 3};
const PhaseParams kStrength{{0.f, 4.f, 4.f, 4.f}};
const PhaseParams kScale = all(1.f / 255.f);

// Seven ARGB frames of a scene panning 0.3 pixels a frame to the right and
// 0.2 down: blurred at twice the size, every other pixel kept.
struct Pan {
  int W, H;
  std::vector<uint8_t> pixels[7];
  const uint8_t* ptr[7];
  int32_t stride[7];
  Pan(int w, int h, uint32_t seed) : W(w), H(h) {
    const vxtest::Scene scene(seed);
    for (int i = 0; i < 7; ++i) {
      pixels[i].assign(static_cast<size_t>(4) * W * H, 0x5A);
      for (int k = 0; k < 3; ++k) {
        const std::vector<double> hr =
            vxtest::blur5(scene.sample(2 * W, 2 * H, 0.6 * i, 0.4 * i, k), 2 * W, 2 * H);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            pixels[i][4 * (static_cast<size_t>(y) * W + x) + 1 + k] =
                vxtest::toByte(hr[static_cast<size_t>(2 * y) * 2 * W + 2 * x]);
      }
      ptr[i] = pixels[i].data();
      stride[i] = 4 * W;
    }
  }
};

int drive(const Pan& p, const uint8_t* const* frames, int n, int x, int y, int bw, int bh, std::vector<uint8_t>& dst,
          float sharpen, PhaseParams& balance, int diagnostic = 0) {
  return vx::rez2XBlockARGB_8u(frames, p.stride, p.W, p.H, n, x, y, bw, bh, dst.data(), 8 * p.W, kStrength, sharpen,
                               kScale, kSlots, balance, diagnostic);
}

class LumaBlockDriver : public kltest::LeakChecked {};

// The driver's luma (read back from its RGB) against the frame computation
// of the same block with the match boost the driver should derive, and that
// computation's final sharpening where the boost asks for it; compared away
// from the block's edges, where the two sharpen different surroundings.
TEST_F(LumaBlockDriver, MatchesTheFrameComputationOfTheBlock) {
  const Pan p(40, 36, 7);
  const int bx = 6, by = 4, bw = 28, bh = 26;
  PlaneBuf<uint8_t> luma[7];
  const PlaneBuf<uint8_t>* inputs[7];
  for (int i = 0; i < 7; ++i) {
    luma[i].resize(p.W, p.H);
    ASSERT_EQ(vx::lumaBlockFromARGB_8u(p.ptr[i], p.stride[i], p.W, p.H, 0, 0, luma[i]), 1);
    inputs[i] = &luma[i];
  }
  struct Case {
    float sharpen, matchBoost;
    bool sharpened;
  };
  const Case cases[] = {{1.0f, 1.0f, false}, {1.08f, 1.04f, false}, {1.2f, 1.1f, true}, {0.5f, 0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("sharpen " + std::to_string(c.sharpen));
    PlaneBuf<uint8_t> want(2 * p.W, 2 * p.H);
    const PhaseParams balance = all(0.65f);
    ASSERT_EQ(vx::rez2XBlock_8u(inputs, 7, bx, by, bw, bh, want, kStrength, c.matchBoost, kScale, kSlots, balance), 1);
    if (c.sharpened) vx::sharpenLuma2X_8u(want, c.matchBoost);
    std::vector<uint8_t> dst(static_cast<size_t>(16) * p.W * p.H, 0);
    PhaseParams b = balance;
    ASSERT_EQ(drive(p, p.ptr, 7, bx, by, bw, bh, dst, c.sharpen, b), 1);
    EXPECT_EQ(b[1], 0.65f);  // all frames read: balance kept
    int worst = 0;
    const int margin = c.sharpened ? 8 : 0;
    for (int Y = 2 * by + margin; Y < 2 * (by + bh) - margin; ++Y)
      for (int X = 2 * bx + margin; X < 2 * (bx + bw) - margin; ++X) {
        const uint8_t* q = &dst[4 * (static_cast<size_t>(Y) * 2 * p.W + X)];
        const double y = vxtest::lumaOf(q[1], q[2], q[3]);
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(y - want.at(X, Y)))));
      }
    EXPECT_LE(worst, 1);
  }
}

TEST_F(LumaBlockDriver, RefusalsWriteNothing) {
  const Pan p(20, 16, 3);
  std::vector<uint8_t> dst(static_cast<size_t>(16) * p.W * p.H, 0xA5);
  const std::vector<uint8_t> before = dst;
  const uint8_t* noCentre[7];
  for (int i = 0; i < 7; ++i) noCentre[i] = i == 3 ? nullptr : p.ptr[i];
  struct Case {
    const char* what;
    const uint8_t* const* frames;
    int n, x, y, bw, bh;
  };
  const Case cases[] = {{"six frames", p.ptr, 6, 0, 0, 8, 8},     {"eight frames", p.ptr, 8, 0, 0, 8, 8},
                        {"no centre", noCentre, 7, 0, 0, 8, 8},   {"no frames", nullptr, 7, 0, 0, 8, 8},
                        {"x past W", p.ptr, 7, p.W, 0, 8, 8},     {"negative y", p.ptr, 7, 0, -1, 8, 8},
                        {"empty block", p.ptr, 7, 0, 0, 8, 0}};
  for (const Case& c : cases) {
    PhaseParams b = all(0.5f);
    EXPECT_EQ(drive(p, c.frames, c.n, c.x, c.y, c.bw, c.bh, dst, 1.f, b), 0) << c.what;
    EXPECT_EQ(dst, before) << c.what;
    EXPECT_EQ(b[0], 0.5f) << c.what;
  }
}

// A missing frame other than the centre: the call runs (1), the caller's
// balance reads 0 everywhere, and the result is the centre-pass result of
// balance 0 with every frame there.
TEST_F(LumaBlockDriver, NullFrameLeavesOnlyTheCentrePass) {
  const Pan p(32, 28, 5);
  const uint8_t* withNull[7];
  for (int i = 0; i < 7; ++i) withNull[i] = i == 0 ? nullptr : p.ptr[i];
  std::vector<uint8_t> got(static_cast<size_t>(16) * p.W * p.H, 0), want = got;
  PhaseParams b = all(0.65f), zero = all(0.f);
  ASSERT_EQ(drive(p, withNull, 7, 4, 4, 20, 18, got, 1.f, b), 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(b[k], 0.f);
  ASSERT_EQ(drive(p, p.ptr, 7, 4, 4, 20, 18, want, 1.f, zero), 1);
  EXPECT_EQ(got, want);
}

// A block of 64 x 33 at (W - 40, 0) is clipped to 40 x 33 and writes the
// 80 x 66 rectangle at (2W - 80, 0), samples 1..3 only.
TEST_F(LumaBlockDriver, ClippedBlockWritesItsRectangleOnly) {
  const Pan p(56, 40, 9);
  std::vector<uint8_t> dst(static_cast<size_t>(16) * p.W * p.H, 0xA5);
  PhaseParams b = all(0.65f);
  ASSERT_EQ(drive(p, p.ptr, 7, p.W - 40, 0, 64, 33, dst, 1.2f, b), 1);
  int written = 0;
  for (int Y = 0; Y < 2 * p.H; ++Y)
    for (int X = 0; X < 2 * p.W; ++X) {
      const uint8_t* q = &dst[4 * (static_cast<size_t>(Y) * 2 * p.W + X)];
      const bool inside = X >= 2 * p.W - 80 && Y < 66;
      EXPECT_EQ(q[0], 0xA5);
      if (!inside) {
        for (int k = 1; k < 4; ++k) ASSERT_EQ(q[k], 0xA5) << X << "," << Y;
      }
      written += inside && (q[1] != 0xA5 || q[2] != 0xA5 || q[3] != 0xA5);
    }
  EXPECT_GT(written, 80 * 66 * 9 / 10);
}

// With `diagnostic` the raw Y, Cb, Cr go out: Cb and Cr of phase (0,0) are
// the centre frame's own chroma.
TEST_F(LumaBlockDriver, DiagnosticWritesRawYCbCr) {
  const Pan p(24, 20, 11);
  std::vector<uint8_t> dst(static_cast<size_t>(16) * p.W * p.H, 0);
  PhaseParams b = all(0.65f);
  ASSERT_EQ(drive(p, p.ptr, 7, 0, 0, p.W, p.H, dst, 1.f, b, 1), 1);
  vx::Plane3Buf<uint8_t> centre(p.W, p.H), scratch;
  ASSERT_EQ(vx::argbToYUVBlock3_8u(p.ptr[3], p.stride[3], p.W, p.H, 0, 0, centre, scratch), 1);
  for (int y = 0; y < p.H; ++y)
    for (int x = 0; x < p.W; ++x) {
      const uint8_t* q = &dst[4 * (static_cast<size_t>(2 * y) * 2 * p.W + 2 * x)];
      EXPECT_EQ(q[2], centre.at(1, x, y));
      EXPECT_EQ(q[3], centre.at(2, x, y));
    }
}

// Nothing of what fresh memory held reaches the rectangle, with every frame
// there and with a missing one, sharpened or not.
TEST_F(LumaBlockDriver, OutputDoesNotDependOnFreshMemory) {
  const Pan p(30, 26, 17);
  const uint8_t* withNull[7];
  for (int i = 0; i < 7; ++i) withNull[i] = i == 6 ? nullptr : p.ptr[i];
  const uint8_t* const* const sets[2] = {p.ptr, withNull};
  for (const uint8_t* const* frames : sets)
    for (float sharpen : {1.f, 1.3f}) {
      const auto out = vxtest::underTwoFillPatterns([&] {
        std::vector<uint8_t> dst(static_cast<size_t>(16) * p.W * p.H, 0);
        PhaseParams b = all(0.65f);
        drive(p, frames, 7, 3, 5, 22, 17, dst, sharpen, b);
        return dst;
      });
      EXPECT_EQ(out.first, out.second) << "sharpen " << sharpen;
    }
}

TEST_F(LumaBlockDriver, AllocationFailuresThrowAndRelease) {
  const Pan p(24, 20, 13);
  std::vector<uint8_t> dst(static_cast<size_t>(16) * p.W * p.H, 0);
  PhaseParams b = all(0.65f);
  EXPECT_GE(vxtest::expectEachAllocationFailureThrows([&] { drive(p, p.ptr, 7, 2, 2, 12, 10, dst, 1.2f, b); }), 12);
}

}  // namespace
