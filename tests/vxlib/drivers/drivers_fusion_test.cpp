/*
 * Checks the fusion drivers on seeded random frames, so every run sees the same data. The ARGB
 * block driver is checked for refusals and skipped modes that leave the destination untouched, for
 * a clipped block that writes only the centre frame's window at zero strength, and for allocation
 * failures that throw without writing. The whole-frame drivers write their result into the centre
 * frame in place: they must refuse bad centre indices, give the centre back through the colour
 * conversions, and turn negative shorts into zero.
 */
#include "drivers/drivers_fusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "planes/planebuf.h"
#include "platform/prim/alloc.h"

namespace {

// Each row carries 8 padding bytes past its 4 * W pixel bytes, so a driver that assumed packed
// rows would write or read the wrong bytes.
constexpr int W = 40, H = 36, kStride = 4 * W + 8;
const int32_t kSlots[2] = {2, 2};
const float kSigmas[2] = {1.f, 1.f};

// Every byte is random, alpha and padding included, so frames with different seeds differ
// everywhere.
std::vector<uint8_t> argbFrame(unsigned seed) {
  std::vector<uint8_t> f(kStride * H);
  std::mt19937 rng(seed);
  for (auto& v : f) v = static_cast<uint8_t>(rng());
  return f;
}

// Studio-range YCbCr of one pixel, rounded (the writers' reference).
void ycbcr(int r, int g, int b, int out[3]) {
  // Worked example: white (255, 255, 255) gives Y = lround(0.859 * 255 + 16) = 235, and Cb = Cr =
  // 128 because each chroma row's coefficients sum to zero.
  out[0] = static_cast<int>(std::lround(0.257 * r + 0.504 * g + 0.098 * b + 16));
  out[1] = static_cast<int>(std::lround(-0.148 * r - 0.291 * g + 0.439 * b + 128));
  out[2] = static_cast<int>(std::lround(0.439 * r - 0.368 * g - 0.071 * b + 128));
}

struct BlockCall {
  int mode, n, x, y, bw, bh;
  float strength;
  int diagnostic;
};

// Every frame shares kStride. With nullFrame the first pointer becomes null, which frameSet's
// minimum of one frame keeps in range.
int runBlock(const std::vector<std::vector<uint8_t>>& frames, std::vector<uint8_t>& dst, const BlockCall& c,
             bool nullFrame = false) {
  std::vector<const uint8_t*> ptr;
  std::vector<int32_t> strides;
  for (const auto& f : frames) {
    ptr.push_back(f.data());
    strides.push_back(kStride);
  }
  if (nullFrame) ptr[0] = nullptr;
  return vx::fuseBlockARGB3_8u(c.mode, ptr.data(), strides.data(), W, H, c.n, c.x, c.y, c.bw, c.bh, dst.data(),
                               kStride, c.strength, 1.0f, 1.0f, 1.0f, kSlots, 0.5f, c.diagnostic);
}

std::vector<std::vector<uint8_t>> frameSet(int n) {
  std::vector<std::vector<uint8_t>> v;
  for (int i = 0; i < std::max(n, 1); ++i) v.push_back(argbFrame(100 + i));
  return v;
}

// Refused calls expect 0: four frames, one frame, mode 3, a null frame, an empty block. Modes 1
// and 2, and x at W or at -1, expect 1. In every case the destination must stay all 0x5A.
TEST(FuseBlockARGB, RefusalsAndSkippedModesWriteNothing) {
  struct Case {
    BlockCall call;
    bool nullFrame;
    int expect;
  } cases[] = {
      {{0, 4, 0, 0, 8, 8, 1.f, 0}, false, 0}, {{0, 1, 0, 0, 8, 8, 1.f, 0}, false, 0},
      {{1, 3, 0, 0, 8, 8, 1.f, 0}, false, 1}, {{2, 5, 0, 0, 8, 8, 1.f, 0}, false, 1},
      {{3, 3, 0, 0, 8, 8, 1.f, 0}, false, 0}, {{0, 3, 0, 0, 8, 8, 1.f, 0}, true, 0},
      {{0, 3, 0, 0, 0, 8, 1.f, 0}, false, 0}, {{0, 3, W, 0, 8, 8, 1.f, 0}, false, 1},
      {{0, 3, -1, 0, 8, 8, 1.f, 0}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.call.mode << " n " << c.call.n << " x " << c.call.x);
    auto frames = frameSet(c.call.n);
    std::vector<uint8_t> dst(kStride * H, 0x5A);
    EXPECT_EQ(runBlock(frames, dst, c.call, c.nullFrame), c.expect);
    EXPECT_EQ(dst, std::vector<uint8_t>(kStride * H, 0x5A));
  }
}

// With a strength below the core's threshold the result is the centre
// block itself, so the written window is the centre's YCbCr (diagnostic) or
// its round trip back to RGB.
TEST(FuseBlockARGB, ClippedBlockWritesTheCentreWindowOnly) {
  for (int n : {3, 9}) {
    for (int diagnostic : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " diagnostic " << diagnostic);
      auto frames = frameSet(n);
      std::vector<uint8_t> dst(kStride * H, 0x5A);
      // The 32 x 32 block at (W - 10, H - 10) clips to 10 x 10. The centre is frames[n / 2]: index
      // 1 for three frames, 4 for nine.
      const BlockCall call{0, n, W - 10, H - 10, 32, 32, 0.f, diagnostic};
      ASSERT_EQ(runBlock(frames, dst, call), 1);
      const auto& centre = frames[n / 2];
      for (int y = 0; y < H; ++y)
        for (int i = 0; i < kStride; ++i) {
          const int x = i / 4, k = i % 4;
          const uint8_t got = dst[y * kStride + i];
          // Alpha (k == 0) is never written. Neither is the row padding, where x = i / 4 reaches W
          // for i from 160 to 167.
          if (x < W - 10 || x >= W || y < H - 10 || k == 0) {
            ASSERT_EQ(got, 0x5A) << x << "," << y << "," << k;
            continue;
          }
          const uint8_t* p = &centre[y * kStride + 4 * x];
          if (diagnostic) {
            int e[3];
            ycbcr(p[1], p[2], p[3], e);
            ASSERT_LE(std::abs(got - std::clamp(e[k - 1], 0, 255)), 1) << x << "," << y << "," << k;
          } else {
            // The RGB round trip gets a wider tolerance (4) than the direct YCbCr output (1).
            ASSERT_LE(std::abs(got - p[k]), 4) << x << "," << y << "," << k;
          }
        }
    }
  }
}

TEST(FuseBlockARGB, AllocationFailuresLeaveDestination) {
  auto frames = frameSet(3);
  const BlockCall call{0, 3, 4, 4, 8, 8, 1.5f, 0};
  // Fails the first-th image allocation and counts up from 1. The loop stops at the first count
  // the call survives, with 300 as the limit.
  for (long first = 1;; ++first) {
    ASSERT_LT(first, 300);
    std::vector<uint8_t> dst(kStride * H, 0x5A);
    const long live = prim::fault::liveImageBlocks();
    prim::fault::failImageAllocations(first);
    bool threw = false;
    try {
      runBlock(frames, dst, call);
    } catch (const vx::MemoryException&) {
      threw = true;
    }
    // The reset comes before the leak check, so every block the failed call took must already be
    // released.
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveImageBlocks(), live);
    if (!threw) break;
    ASSERT_EQ(dst, std::vector<uint8_t>(kStride * H, 0x5A)) << first;
  }
}

template <class T>
std::vector<std::vector<T>> rgbFrames(int count, int lo, int hi) {
  std::vector<std::vector<T>> v;
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> d(lo, hi);
  for (int i = 0; i < count; ++i) {
    v.emplace_back(3 * W * H);
    for (auto& s : v.back()) s = static_cast<T>(d(rng));
  }
  return v;
}

TEST(FuseFrameBlur, RejectsCentreIndices) {
  auto f8 = rgbFrames<uint8_t>(11, 0, 255);
  auto f16 = rgbFrames<int16_t>(9, 0, 32767);
  std::vector<uint8_t*> p8;
  for (auto& f : f8) p8.push_back(f.data());
  std::vector<int16_t*> p16;
  for (auto& f : f16) p16.push_back(f.data());
  const auto before8 = f8;
  const auto before16 = f16;
  // Index 5 with eleven frames, -1, and 4 on the 16-bit path are all refused. So is a zero width.
  // None of these calls may alter any frame.
  EXPECT_EQ(vx::fuseFrameBlur3_8u(p8.data(), 5, W, H, 1.f, 1.f, 1.f, 1.f, kSlots, 0.5f, kSigmas, 0), 0);
  EXPECT_EQ(vx::fuseFrameBlur3_8u(p8.data(), -1, W, H, 1.f, 1.f, 1.f, 1.f, kSlots, 0.5f, kSigmas, 0), 0);
  EXPECT_EQ(vx::fuseFrameBlur3_16s(p16.data(), 4, W, H, 1.f, 1.f, 1.f, 1.f, kSlots, 0.5f, kSigmas, 0), 0);
  EXPECT_EQ(vx::fuseFrameBlur3_8u(p8.data(), 1, 0, H, 1.f, 1.f, 1.f, 1.f, kSlots, 0.5f, kSigmas, 0), 0);
  EXPECT_EQ(f8, before8);
  EXPECT_EQ(f16, before16);
}

TEST(FuseFrameBlur, BelowThresholdTheCentreComesBackThroughTheConversions) {
  for (int c : {0, 1}) {
    for (int diagnostic : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "c " << c << " diagnostic " << diagnostic);
      // 2c + 1 frames: at c = 0 the centre is the only frame.
      auto f8 = rgbFrames<uint8_t>(2 * c + 1, 0, 255);
      std::vector<uint8_t*> p8;
      for (auto& f : f8) p8.push_back(f.data());
      // The centre is copied first, because the result overwrites f8[c].
      const auto centre = f8[c];
      ASSERT_EQ(vx::fuseFrameBlur3_8u(p8.data(), c, W, H, 0.f, 1.f, 1.f, 1.f, kSlots, 0.5f, kSigmas, diagnostic), 1);
      for (size_t i = 0; i < centre.size(); i += 3) {
        int e[3];
        ycbcr(centre[i], centre[i + 1], centre[i + 2], e);
        for (int k = 0; k < 3; ++k) {
          const int expect = diagnostic ? std::clamp(e[k], 0, 255) : centre[i + k];
          ASSERT_LE(std::abs(f8[c][i + k] - expect), diagnostic ? 1 : 4) << i;
        }
      }
    }
  }
}

TEST(FuseFrameBlur16, CentrePassesThroughWithNegativesAsZero) {
  // Samples as low as -2000 check that negative input comes back as 0.
  auto f16 = rgbFrames<int16_t>(3, -2000, 32767);
  std::vector<int16_t*> p16;
  for (auto& f : f16) p16.push_back(f.data());
  const auto centre = f16[1];
  ASSERT_EQ(vx::fuseFrameBlur3_16s(p16.data(), 1, W, H, 1.f, 1.f, 1.f, 1.f, kSlots, 0.5f, kSigmas, 0), 1);
  // Y, U, V are rounded to shorts on the way and the inverse coefficients
  // are rounded to three decimals: a few hundredths of a percent of 32767.
  for (size_t i = 0; i < centre.size(); ++i)
    ASSERT_LE(std::abs(f16[1][i] - std::max<int>(centre[i], 0)), 16) << i;
}

}  // namespace
