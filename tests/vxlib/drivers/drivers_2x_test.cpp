// The two-times drivers on frames a caller holds: refusals leave dst alone,
// block clipping and placement, still scenes with the cores' refinement off
// against the polyphase interpolation, the small-frame copy fallback, and
// allocation failures.
#include "drivers/drivers_2x.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "colour/block_readers.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::PhaseParams;
using vxtest::colour::Rgb;

PhaseParams all(float v) { return PhaseParams{{v, v, v, v}}; }

// Seven identical frames (a still scene).
struct Still {
  std::vector<uint8_t> pixels;
  const uint8_t* ptr[7];
  int32_t stride[7];
  Still(int w, int h, int bpp, bool flat) : pixels(static_cast<size_t>(w) * h * bpp) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < bpp; ++k)
          pixels[(static_cast<size_t>(y) * w + x) * bpp + k] =
              static_cast<uint8_t>(flat ? 60 + 40 * k : 30 + vxtest::pattern(x, y, k) * 3 / 4);
    for (int i = 0; i < 7; ++i) {
      ptr[i] = pixels.data();
      stride[i] = w * bpp;
    }
  }
  Rgb rgb(int w, int x, int y, int bpp) const {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * bpp + (bpp == 4 ? 1 : 0)];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
};

const int32_t kSlots[2] = {2, 3};

int blockCall(const Still& s, int W, int H, int n, int x, int y, int bw, int bh, std::vector<uint8_t>& dst,
              float strength, int diagnostic) {
  return vx::rez2XBlockARGB3_8u(s.ptr, s.stride, W, H, n, x, y, bw, bh, dst.data(), 8 * W, all(strength), 1.f,
                                all(0.5f), all(1.f), kSlots, all(0.5f), diagnostic);
}
int blurCall(const uint8_t* const* f, int c, int W, int H, std::vector<uint8_t>& dst, float strength,
             int diagnostic) {
  return vx::rez2XFrameBlur3_8u(f, c, W, H, dst.data(), all(strength), 1.f, all(0.5f), all(1.f), kSlots, all(0.5f),
                                all(1.f), all(1.f), diagnostic);
}
int nbestCall(const uint8_t* const* f, int c, int W, int H, std::vector<uint8_t>& dst, float strength,
              int diagnostic) {
  return vx::rez2XFrameNBest3_8u(f, c, W, H, dst.data(), all(strength), all(0.5f), 3, diagnostic);
}

class Drivers2X : public kltest::LeakChecked {};

TEST_F(Drivers2X, RefusalsLeaveTheDestinationUntouched) {
  const int W = 20, H = 12;
  Still argb(W, H, 4, false), rgb(W, H, 3, false);
  std::vector<uint8_t> dst(static_cast<size_t>(4 * W) * H * 4, 0xA5);
  const std::vector<uint8_t> before = dst;
  struct Case { const char* what; int n, x, y, bw, bh; };
  const Case cases[] = {{"six frames", 6, 0, 0, 8, 8},  {"eight frames", 8, 0, 0, 8, 8},
                        {"x past W", 7, W, 0, 8, 8},    {"negative y", 7, 0, -1, 8, 8},
                        {"empty block", 7, 0, 0, 0, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(blockCall(argb, W, H, c.n, c.x, c.y, c.bw, c.bh, dst, 1.f, 0), 0) << c.what;
    EXPECT_EQ(dst, before) << c.what;
  }
  const uint8_t* withNull[7];
  for (int i = 0; i < 7; ++i) withNull[i] = i == 5 ? nullptr : rgb.ptr[i];
  for (int c : {2, 4, -1}) {
    EXPECT_EQ(blurCall(rgb.ptr, c, W, H, dst, 1.f, 0), 0) << c;
    EXPECT_EQ(nbestCall(rgb.ptr, c, W, H, dst, 1.f, 0), 0) << c;
  }
  EXPECT_EQ(blurCall(withNull, 3, W, H, dst, 1.f, 0), 0);
  EXPECT_EQ(nbestCall(withNull, 3, W, H, dst, 1.f, 0), 0);
  EXPECT_EQ(blurCall(rgb.ptr, 3, 0, H, dst, 1.f, 0), 0);
  Still blockNull(W, H, 4, false);
  blockNull.ptr[0] = nullptr;
  EXPECT_EQ(blockCall(blockNull, W, H, 7, 0, 0, 8, 8, dst, 1.f, 0), 0) << "an unreadable frame is refused";
  EXPECT_EQ(dst, before);
}

// A clipped block writes exactly its 2bw x 2bh rectangle; alpha is never
// written. With the refinement off a flat scene stays the colour's round
// trip through YCbCr in every phase.
TEST_F(Drivers2X, BlockIsClippedAndPlaced) {
  const int W = 100, H = 40;
  Still s(W, H, 4, true);
  std::vector<uint8_t> dst(static_cast<size_t>(2 * W) * 2 * H * 4, 0xA5);
  ASSERT_EQ(blockCall(s, W, H, 7, W - 40, 0, 64, 33, dst, 0.f, 0), 1);
  const Rgb ycc = vxtest::colour::refToYCbCr8(s.rgb(W, 0, 0, 4));
  const Rgb back = vxtest::colour::refToRGB(ycc, 255);
  for (int Y = 0; Y < 2 * H; ++Y)
    for (int X = 0; X < 2 * W; ++X) {
      const uint8_t* p = &dst[(static_cast<size_t>(Y) * 2 * W + X) * 4];
      const bool inside = X >= 2 * W - 80 && Y < 66;
      ASSERT_EQ(p[0], 0xA5) << X << "," << Y;
      for (int k = 0; k < 3; ++k) {
        if (!inside) {
          ASSERT_EQ(p[1 + k], 0xA5) << X << "," << Y;
        } else {
          ASSERT_LE(std::abs(p[1 + k] - vxtest::colour::roundSat(vxtest::colour::channel(back, k), 0, 255)), 1)
              << X << "," << Y << " k " << k;
        }
      }
    }
}

// Still scene, strength 0 (no refinement): the raw planes written with
// `diagnostic` are the polyphase interpolation of the centre's work block,
// cut at the 38-pixel border, luma in byte 1; phase (0,0) is the centre
// block itself.
TEST_F(Drivers2X, StillBlockWithoutRefinementIsTheInterpolation) {
  const int W = 30, H = 26, x = 5, y = 7, bw = 12, bh = 9;
  Still s(W, H, 4, false);
  std::vector<uint8_t> dst(static_cast<size_t>(2 * W) * 2 * H * 4, 0);
  ASSERT_EQ(blockCall(s, W, H, 7, x, y, bw, bh, dst, 0.f, 1), 1);
  vx::Plane3Buf<uint8_t> block(bw + 76, bh + 76 + 1), scratch;
  ASSERT_EQ(vx::argbToYUVBlock3_8u(s.ptr[3], s.stride[3], W, H, x - 38, y - 38, block, scratch), 1);
  for (int p = 0; p < 4; ++p) {
    vx::Plane3Buf<uint8_t> interpolated(block.width, block.height);
    ASSERT_EQ(vx::interpolatePhase3_8u(block, interpolated, p % 2, p / 2), 1);
    const vx::Plane3Buf<uint8_t>& ref = p == 0 ? block : interpolated;
    for (int j = 0; j < bh; ++j)
      for (int i = 0; i < bw; ++i) {
        const int X = 2 * (x + i) + p % 2, Y = 2 * (y + j) + p / 2;
        ASSERT_EQ(dst[(static_cast<size_t>(Y) * 2 * W + X) * 4 + 1], ref.at(0, 38 + i, 38 + j))
            << "phase " << p << " at " << i << "," << j;
      }
    // Its luma is the formula's.
    if (p == 0) {
      const Rgb ycc = vxtest::colour::refToYCbCr8(s.rgb(W, x + 3, y + 2, 4));
      EXPECT_EQ(dst[(static_cast<size_t>(2 * (y + 2)) * 2 * W + 2 * (x + 3)) * 4 + 1], ycc.a);
    }
  }
}

// Frames narrower than 46 pixels make the three-plane cores fall back to
// copies of the centre: each input pixel lands in all four of its two-times
// positions (raw YCbCr with `diagnostic`).
TEST_F(Drivers2X, NarrowWholeFrameIsCopiedIntoAllPhases) {
  const int W = 20, H = 50;
  Still s(W, H, 3, false);
  std::vector<uint8_t> dst(static_cast<size_t>(6 * W) * 2 * H, 0);
  ASSERT_EQ(blurCall(s.ptr, 3, W, H, dst, 1.f, 1), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Rgb ycc = vxtest::colour::refToYCbCr8(s.rgb(W, x, y, 3));
      for (int p = 0; p < 4; ++p) {
        const uint8_t* q = &dst[static_cast<size_t>(2 * y + p / 2) * 6 * W + 3 * (2 * x + p % 2)];
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(q[k], vxtest::colour::channel(ycc, k)) << x << "," << y << " phase " << p << " k " << k;
      }
    }
}

// A still flat scene with refinement off stays flat in both whole-frame
// drivers, also in the outer ring the cores do not write (it shows the
// centre frame's nearest pixels).
TEST_F(Drivers2X, FlatWholeFrameStaysFlat) {
  const int W = 48, H = 48;
  Still s(W, H, 3, true);
  const Rgb back = vxtest::colour::refToRGB(vxtest::colour::refToYCbCr8(s.rgb(W, 0, 0, 3)), 255);
  for (int which = 0; which < 2; ++which) {
    std::vector<uint8_t> dst(static_cast<size_t>(6 * W) * 2 * H, 0);
    ASSERT_EQ(which == 0 ? blurCall(s.ptr, 3, W, H, dst, 0.f, 0) : nbestCall(s.ptr, 3, W, H, dst, 0.f, 0), 1);
    for (int Y = 0; Y < 2 * H; ++Y)
      for (int X = 0; X < 2 * W; ++X)
        for (int k = 0; k < 3; ++k)
          ASSERT_LE(std::abs(dst[static_cast<size_t>(Y) * 6 * W + 3 * X + k] -
                             vxtest::colour::roundSat(vxtest::colour::channel(back, k), 0, 255)),
                    1)
              << "driver " << which << " at " << X << "," << Y;
  }
}

// The whole-frame drivers write every pixel of the two-times frame from
// defined samples, the ring the cores leave included.
TEST_F(Drivers2X, OutputDoesNotDependOnFreshMemory) {
  const int W = 52, H = 48;
  Still argb(W, H, 4, false), rgb(W, H, 3, false);
  const auto block = vxtest::underTwoFillPatterns([&] {
    std::vector<uint8_t> dst(static_cast<size_t>(4 * W) * H * 4, 0);
    blockCall(argb, W, H, 7, 4, 4, 30, 26, dst, 4.f, 0);
    return dst;
  });
  EXPECT_EQ(block.first, block.second);
  const auto blur = vxtest::underTwoFillPatterns([&] {
    std::vector<uint8_t> dst(static_cast<size_t>(4 * W) * H * 3, 0);
    blurCall(rgb.ptr, 3, W, H, dst, 4.f, 0);
    return dst;
  });
  EXPECT_EQ(blur.first, blur.second);
  const auto nbest = vxtest::underTwoFillPatterns([&] {
    std::vector<uint8_t> dst(static_cast<size_t>(4 * W) * H * 3, 0);
    nbestCall(rgb.ptr, 3, W, H, dst, 4.f, 0);
    return dst;
  });
  EXPECT_EQ(nbest.first, nbest.second);
}

TEST_F(Drivers2X, AllocationFailuresThrowAndRelease) {
  const int W = 24, H = 20;
  Still argb(W, H, 4, false), rgb(W, H, 3, false);
  std::vector<uint8_t> big(static_cast<size_t>(2 * W) * 2 * H * 4, 0);
  EXPECT_GE(vxtest::expectEachAllocationFailureThrows([&] { blockCall(argb, W, H, 7, 2, 2, 8, 8, big, 1.f, 0); }), 11);
  EXPECT_GE(vxtest::expectEachAllocationFailureThrows([&] { blurCall(rgb.ptr, 3, W, H, big, 1.f, 0); }), 11);
  EXPECT_GE(vxtest::expectEachAllocationFailureThrows([&] { nbestCall(rgb.ptr, 3, W, H, big, 1.f, 0); }), 11);
}

}  // namespace
