#include "drivers/drivers_single2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "planes/planebuf.h"
#include "platform/prim/alloc.h"

namespace {

using vx::PhaseParams;

// (a + b) / 2 rounded to nearest, halves to even.
int avgEven(int a, int b) {
  const int s = a + b;
  const int q = s / 2;
  return (s % 2 == 1 && (q & 1)) ? q + 1 : q;
}

// Two-times bilinear of a w x h channel whose samples outside repeat the edge.
std::vector<uint8_t> referenceChannel(const std::vector<uint8_t>& c, int w, int h, int fx) {
  auto at = [&](int x, int y) { return static_cast<int>(c[std::min(y, h - 1) * w + std::min(x, w - 1)]); };
  const int ow = w * fx, oh = 2 * h;
  std::vector<uint8_t> out(ow * oh);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (fx == 1) {
        out[(2 * y) * ow + x] = at(x, y);
        out[(2 * y + 1) * ow + x] = avgEven(at(x, y), at(x, y + 1));
      } else {
        const int hTop = avgEven(at(x, y), at(x + 1, y));
        const int hBot = avgEven(at(x, y + 1), at(x + 1, y + 1));
        out[(2 * y) * ow + 2 * x] = at(x, y);
        out[(2 * y) * ow + 2 * x + 1] = hTop;
        out[(2 * y + 1) * ow + 2 * x] = avgEven(at(x, y), at(x, y + 1));
        out[(2 * y + 1) * ow + 2 * x + 1] = avgEven(hTop, hBot);
      }
    }
  return out;
}

struct ChannelFixture {
  int w = 5, h = 4;
  int srcStride = 4 * 5 + 3, dstStride = 4 * 10 + 5;
  std::vector<uint8_t> src, dst, channel;
  ChannelFixture() {
    std::mt19937 rng(7);
    src.resize(srcStride * h);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    dst.assign(dstStride * 2 * h, 0xA5);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) channel.push_back(src[y * srcStride + 4 * x + 1]);
  }
};

TEST(Rez2XChannel, MatchesBilinearReferenceOnOneChannelOfARGB) {
  for (int fx : {1, 2}) {
    SCOPED_TRACE(fx);
    ChannelFixture f;
    const std::vector<uint8_t> before = f.dst;
    ASSERT_EQ(vx::rez2XChannel_8u(f.src.data() + 1, 4, f.srcStride, f.w, f.h, f.dst.data() + 1, f.dstStride, fx, 2),
              1);
    const auto ref = referenceChannel(f.channel, f.w, f.h, fx);
    const int ow = f.w * fx;
    for (int y = 0; y < 2 * f.h; ++y)
      for (int i = 0; i < f.dstStride; ++i) {
        const int x = i / 4;
        const bool written = i % 4 == 1 && x < ow;
        const int expect = written ? ref[y * ow + x] : before[y * f.dstStride + i];
        ASSERT_EQ(f.dst[y * f.dstStride + i], expect) << "row " << y << " byte " << i;
      }
  }
}

TEST(Rez2XChannel, RefusesWithoutWriting) {
  struct Case {
    int fx, fy, pixelStep, w, h;
    bool nullSrc;
  } cases[] = {{3, 2, 4, 5, 4, false}, {2, 1, 4, 5, 4, false}, {1, 1, 4, 5, 4, false}, {0, 2, 4, 5, 4, false},
               {2, 3, 4, 5, 4, false}, {2, 2, 0, 5, 4, false}, {2, 2, 4, 0, 4, false}, {2, 2, 4, 5, -1, false},
               {2, 2, 4, 5, 4, true},  {2, 2, 9, 5, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << " " << c.fy << " " << c.pixelStep << " " << c.w << " " << c.h);
    ChannelFixture f;
    const std::vector<uint8_t> before = f.dst;
    EXPECT_EQ(vx::rez2XChannel_8u(c.nullSrc ? nullptr : f.src.data(), c.pixelStep, f.srcStride, c.w, c.h,
                                  f.dst.data(), f.dstStride, c.fx, c.fy),
              0);
    EXPECT_EQ(f.dst, before);
  }
}

TEST(Rez2XChannel, AllocationFailureThrowsAndLeavesDestination) {
  for (long first : {1L, 2L}) {
    ChannelFixture f;
    const std::vector<uint8_t> before = f.dst;
    const long live = prim::fault::liveImageBlocks();
    prim::fault::failImageAllocations(first);
    EXPECT_THROW(vx::rez2XChannel_8u(f.src.data(), 4, f.srcStride, f.w, f.h, f.dst.data(), f.dstStride, 2, 2),
                 vx::MemoryException);
    prim::fault::reset();
    EXPECT_EQ(f.dst, before);
    EXPECT_EQ(prim::fault::liveImageBlocks(), live);
  }
}

// ---- whole RGB images ----

PhaseParams all(float v) {
  PhaseParams p;
  for (int i = 0; i < 4; ++i) p[i] = v;
  return p;
}

template <class T>
std::vector<T> rgbBuffer(int W2, int H2, unsigned seed, int lo, int hi, T fill) {
  std::vector<T> b(3 * W2 * H2, fill);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(lo, hi);
  for (int y = 0; y < H2 / 2; ++y)
    for (int x = 0; x < 3 * (W2 / 2); ++x) b[y * 3 * W2 + x] = static_cast<T>(d(rng));
  return b;
}

template <class T>
void fillImage(std::vector<T>& b, int W2, int H2, T v) {
  for (int y = 0; y < H2 / 2; ++y)
    for (int x = 0; x < 3 * (W2 / 2); ++x) b[y * 3 * W2 + x] = v;
}

int run8(std::vector<uint8_t>& b, int W2, int H2, float sharpen, int diagnostic) {
  return vx::rez2XSingle_8u(b.data(), W2, H2, all(0.5f), all(0.1f), sharpen, 1.0f, 1.0f, 1, diagnostic);
}
int run16(std::vector<int16_t>& b, int W2, int H2, float sharpen, int diagnostic) {
  return vx::rez2XSingle_16s(b.data(), W2, H2, all(0.5f * 128), all(0.1f), sharpen, 1.0f, 1.0f, 1, diagnostic);
}

TEST(Rez2XSingle, FlatGreyStaysGreyOnEveryPath) {
  const int W2 = 32, H2 = 28, g = 120;
  for (float sharpen : {0.f, 1.5f}) {
    SCOPED_TRACE(sharpen);
    std::vector<uint8_t> b(3 * W2 * H2, 7);
    fillImage<uint8_t>(b, W2, H2, g);
    ASSERT_EQ(run8(b, W2, H2, sharpen, 0), 1);
    // The byte sharpener scales by 255.1 and truncates on the way back, on
    // top of the two YCbCr roundings: a few levels of drift.
    const int tolerance = sharpen > 1.01f ? 3 : 1;
    for (uint8_t v : b) ASSERT_LE(std::abs(v - g), tolerance);
    std::vector<int16_t> s(3 * W2 * H2, 7);
    fillImage<int16_t>(s, W2, H2, 20000);
    ASSERT_EQ(run16(s, W2, H2, sharpen, 0), 1);
    for (int16_t v : s) ASSERT_LE(std::abs(v - 20000), 2);
  }
}

TEST(Rez2XSingle, DiagnosticKeepsStudioYCbCrWithoutSharpening) {
  const int W2 = 32, H2 = 28, g = 120;
  std::vector<uint8_t> b(3 * W2 * H2, 7);
  fillImage<uint8_t>(b, W2, H2, g);
  ASSERT_EQ(run8(b, W2, H2, 0.f, 1), 1);
  const int y = static_cast<int>(std::lround((0.257 + 0.504 + 0.098) * g + 16));
  for (size_t i = 0; i < b.size(); i += 3) {
    ASSERT_LE(std::abs(b[i] - y), 1);
    ASSERT_LE(std::abs(b[i + 1] - 128), 1);
    ASSERT_LE(std::abs(b[i + 2] - 128), 1);
  }
}

TEST(Rez2XSingle, SharpenThresholdAndDiagnosticOnTheSharpenedPath) {
  const int W2 = 30, H2 = 30;
  const auto input = rgbBuffer<uint8_t>(W2, H2, 3, 0, 255, 9);
  auto plain = input, atLimit = input;
  ASSERT_EQ(run8(plain, W2, H2, 0.f, 0), 1);
  ASSERT_EQ(run8(atLimit, W2, H2, 1.01f, 0), 1);
  EXPECT_EQ(atLimit, plain);  // 1.01 does not sharpen
  auto sharp = input, sharpDiag = input;
  ASSERT_EQ(run8(sharp, W2, H2, 1.5f, 0), 1);
  ASSERT_EQ(run8(sharpDiag, W2, H2, 1.5f, 1), 1);
  EXPECT_EQ(sharpDiag, sharp);  // RGB even with the diagnostic set
  EXPECT_NE(sharp, plain);
}

TEST(Rez2XSingle, OddSizesLeaveLastColumnAndRow) {
  const int W2 = 29, H2 = 27;
  for (float sharpen : {0.f}) {
    auto b8 = rgbBuffer<uint8_t>(W2, H2, 5, 0, 255, 211);
    const auto before8 = b8;
    ASSERT_EQ(run8(b8, W2, H2, sharpen, 0), 1);
    auto b16 = rgbBuffer<int16_t>(W2, H2, 5, 0, 32767, 12345);
    const auto before16 = b16;
    ASSERT_EQ(run16(b16, W2, H2, sharpen, 0), 1);
    for (int y = 0; y < H2; ++y)
      for (int x = 0; x < W2; ++x)
        if (x == W2 - 1 || y == H2 - 1)
          for (int k = 0; k < 3; ++k) {
            const int i = y * 3 * W2 + 3 * x + k;
            ASSERT_EQ(b8[i], before8[i]);
            ASSERT_EQ(b16[i], before16[i]);
          }
  }
}

TEST(Rez2XSingle, NegativeShortsReadAsZero) {
  const int W2 = 28, H2 = 28;
  auto withNeg = rgbBuffer<int16_t>(W2, H2, 11, -3000, 32767, 0);
  auto clamped = withNeg;
  for (auto& v : clamped) v = std::max<int16_t>(v, 0);
  ASSERT_EQ(run16(withNeg, W2, H2, 0.f, 0), 1);
  ASSERT_EQ(run16(clamped, W2, H2, 0.f, 0), 1);
  EXPECT_EQ(withNeg, clamped);
}

// The driver answers 1 for whatever it can address: an empty image is left
// as it is, an image below the up-scaler's 13 x 13 is written as the plain
// averages it starts from (a flat grey stays grey). Only a buffer it cannot
// address is refused (0, unchanged).
TEST(Rez2XSingle, AnswersOneUnlessTheBufferCannotBeAddressed) {
  struct Case {
    int W2, H2, result;
  } cases[] = {{24, 30, 1}, {30, 24, 1}, {1, 30, 1}, {0, 0, 1}, {-2, 30, 0}, {30, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W2 << " x " << c.H2);
    const int n = 3 * std::max(c.W2, 1) * std::max(c.H2, 1);
    std::vector<uint8_t> b(n, 77);
    std::vector<int16_t> s(n, 77 * 128);
    EXPECT_EQ(run8(b, c.W2, c.H2, 0.f, 0), c.result);
    EXPECT_EQ(run16(s, c.W2, c.H2, 0.f, 0), c.result);
    for (uint8_t v : b) ASSERT_NEAR(v, 77, 1);
    for (int16_t v : s) ASSERT_NEAR(v, 77 * 128, 128);
  }
  EXPECT_EQ(vx::rez2XSingle_8u(nullptr, 30, 30, all(0.5f), all(0.1f), 0.f, 1.f, 1.f, 1, 0), 0);
  // A small image is enlarged: input pixel (x, y) lands at (2x, 2y).
  const int W2 = 20, H2 = 16;
  std::vector<uint8_t> b(3 * W2 * H2, 0);
  for (int y = 0; y < H2 / 2; ++y)
    for (int x = 0; x < W2 / 2; ++x)
      for (int k = 0; k < 3; ++k) b[3 * (y * W2 + x) + k] = static_cast<uint8_t>(40 + 15 * x + 5 * y + 20 * k);
  const std::vector<uint8_t> in = b;
  ASSERT_EQ(run8(b, W2, H2, 0.f, 0), 1);
  for (int y = 0; y < H2 / 2; ++y)
    for (int x = 0; x < W2 / 2; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[3 * (2 * y * W2 + 2 * x) + k], in[3 * (y * W2 + x) + k], 2);
}

template <class T, class Run>
void allocationFailures(Run run, int W2, int H2, float sharpen) {
  const auto input = rgbBuffer<T>(W2, H2, 13, 0, 200, 3);
  for (long first = 1;; ++first) {
    ASSERT_LT(first, 200) << "the driver never completed";
    auto b = input;
    const long live = prim::fault::liveImageBlocks();
    prim::fault::failImageAllocations(first);
    bool threw = false;
    try {
      run(b, W2, H2, sharpen, 0);
    } catch (const vx::MemoryException&) {
      threw = true;
    }
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveImageBlocks(), live) << first;
    if (!threw) break;
    ASSERT_EQ(b, input) << "allocation " << first;
  }
}

TEST(Rez2XSingle, AllocationFailuresLeaveBufferAndReleaseEverything) {
  for (float sharpen : {0.f, 1.5f}) {
    SCOPED_TRACE(sharpen);
    allocationFailures<uint8_t>(run8, 28, 28, sharpen);
    allocationFailures<int16_t>(run16, 28, 28, sharpen);
  }
}

}  // namespace
