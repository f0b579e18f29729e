/*
 * Checks the conversions between three float planes and frames of four interleaved samples per
 * pixel, in 8- and 16-bit forms. planesToARGBRect writes a source rectangle, clipped to both the
 * source and the frame, into samples 1 to 3. argbToPlanesBlock reads a block the size of the
 * destination planes and repeats edge pixels for positions outside the frame. Each call takes a
 * scratch plane it may grow and returns 1 on success, including when there is nothing to do, or 0
 * on refusal. A refusal or a memory failure must leave the destination untouched.
 */
#include "planes/argb_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/vxlib/argb_picture.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;

// The fixture fails any test that leaves an image block allocated or a fault switch armed.
class ArgbFloat : public kltest::LeakChecked {};

template <class T>
using Frame4 = vxtest::Picture4<T>;

TEST_F(ArgbFloat, SixteenBitRectRoundsLimitsAndClips) {
  Plane3Buf<float> planes(4, 3);
  const float values[] = {2.4f, 2.5f, 3.5f, -3.f, 40000.f, NAN, 65535.f, 32768.f, 0.49f, 1e9f, -1e9f, 7.f};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 12; ++i) planes.at(k, i % 4, i / 4) = values[(i + k) % 12];
  PlaneBuf<int16_t> scratch;  // empty: grown by the call
  // A 5 x 3 frame with every sample set to 9, so that any sample the call skips stays visible.
  Frame4<uint16_t> f(5, 3, 9);
  // Source (1, 1), 3 x 2 wanted at frame (3, 1): clipped to 2 x 2 by the frame.
  ASSERT_EQ(vx::planesToARGBRect_32f16u(planes, 1, 1, f.px.data(), f.rowBytes(), 5, 3, 3, 1, 3, 2, scratch), 1);
  // Expected 16-bit output: NaN gives 0, values are limited to 32768 and then rounded to nearest
  // with halves to even, and anything at or below 0 gives 0. So 2.5 gives 2, 3.5 gives 4, and
  // 40000 and 65535 both give 32768.
  auto expect = [](float v) -> int {
    if (std::isnan(v)) return 0;
    v = std::min(v, 32768.f);
    return v <= 0 ? 0 : int(std::nearbyint(v));
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 3 && y >= 1;
      // Sample 0 of every pixel keeps the fill value, inside the rectangle as well as outside it.
      EXPECT_EQ(f.at(x, y, 0), 9);
      for (int k = 0; k < 3; ++k) {
        // Frame pixel (x, y) comes from source pixel (x - 2, y). For frame pixel (3, 1), i = 5,
        // which is source pixel (1, 1).
        const int i = (y - 1 + 1) * 4 + (x - 3 + 1);
        EXPECT_EQ(f.at(x, y, k + 1), inside ? expect(values[(i + k) % 12]) : 9) << x << "," << y << " k" << k;
      }
    }
  // The region of the source was limited to 32768; outside it not.
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const float v = values[(y * 4 + x + k) % 12];
        const bool region = x >= 1 && x <= 2 && y >= 1;
        // NaN compares unequal to itself, and the test does not fix what a NaN source sample holds
        // afterwards.
        if (std::isnan(v)) continue;
        EXPECT_EQ(planes.at(k, x, y), region ? std::min(v, 32768.f) : v) << x << "," << y;
      }
  EXPECT_GE(scratch.width, 3);
  EXPECT_GE(scratch.height, 3);
}

TEST_F(ArgbFloat, EightBitRectSaturates) {
  Plane3Buf<float> planes(3, 1);
  const float values[] = {300.f, -1.f, 254.5f};
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < 3; ++x) planes.at(k, x, 0) = values[(x + k) % 3];
  PlaneBuf<uint8_t> scratch(8, 8);
  Frame4<uint8_t> f(3, 1, 5);
  ASSERT_EQ(vx::planesToARGBRect_32f8u(planes, 0, 0, f.px.data(), f.rowBytes(), 3, 1, 0, 0, 9, 9, scratch), 1);
  // 300 saturates to 255, -1 saturates to 0, and 254.5 rounds to the even value 254.
  const int want[] = {255, 0, 254};
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f.at(x, 0, k + 1), want[(x + k) % 3]);
  EXPECT_EQ(planes.at(0, 0, 0), 300.f);  // no limit in the 8-bit form
}

TEST_F(ArgbFloat, RectRefusals) {
  Plane3Buf<float> planes(4, 4);
  vxtest::fill(planes, [](int k, int x, int y) { return float(pattern(x, y, k)); });
  PlaneBuf<int16_t> s16;
  PlaneBuf<uint8_t> s8;
  Frame4<uint16_t> f(4, 4, 3);
  Frame4<uint8_t> g(4, 4, 3);
  struct Case {
    int srcX, srcY, x, y;
  };
  // A destination origin at the frame's width or height is refused, as is a negative destination
  // origin and a negative source origin.
  for (Case c : {Case{0, 0, 4, 0}, Case{0, 0, 0, 4}, Case{0, 0, -1, 0}, Case{-1, 0, 0, 0}, Case{0, -2, 1, 1}}) {
    EXPECT_EQ(vx::planesToARGBRect_32f16u(planes, c.srcX, c.srcY, f.px.data(), f.rowBytes(), 4, 4, c.x, c.y, 2, 2, s16),
              0);
    EXPECT_EQ(vx::planesToARGBRect_32f8u(planes, c.srcX, c.srcY, g.px.data(), g.rowBytes(), 4, 4, c.x, c.y, 2, 2, s8),
              0);
  }
  EXPECT_EQ(vx::planesToARGBRect_32f16u(planes, 0, 0, nullptr, 40, 4, 4, 0, 0, 2, 2, s16), 0);
  // 15 row bytes fall short of the 16 needed for four pixels of four 1-byte samples.
  EXPECT_EQ(vx::planesToARGBRect_32f8u(planes, 0, 0, g.px.data(), 15, 4, 4, 0, 0, 2, 2, s8), 0);
  // Empty after clipping against the source: done, nothing written.
  EXPECT_EQ(vx::planesToARGBRect_32f8u(planes, 4, 0, g.px.data(), g.rowBytes(), 4, 4, 0, 0, 2, 2, s8), 1);
  // Every refusal and the empty call left both frames at their fill value.
  for (uint16_t v : f.px) EXPECT_EQ(v, 3);
  for (uint8_t v : g.px) EXPECT_EQ(v, 3);
}

// Blocks at every kind of origin, against the plain rule: block pixel (i, j)
// = frame pixel (clamp(x + i), clamp(y + j)).
template <class T, class Call>
void checkBlocks(Call call, int top) {
  // Sample 0 is 1, and samples 1 to 3 spread pattern over 0..top by multiplying by 263. In 16
  // bits, pattern 200 gives 52600, which is past 32767, so only an unsigned read matches.
  Frame4<T> f(5, 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int s = 0; s < 4; ++s) f.at(x, y, s) = T(s == 0 ? 1 : (pattern(x, y, s) * 263) % (top + 1));
  struct Case {
    int x, y, w, h;
  };
  // The blocks lie inside, partly outside, or all around the frame. {-3, -2, 9, 8} covers the
  // whole 5 x 4 frame with clamped margins on every side.
  const Case cases[] = {{0, 0, 5, 4},   {1, 1, 2, 2}, {-2, 0, 4, 3}, {3, 2, 4, 4},
                        {-3, -2, 9, 8}, {4, 3, 1, 1}, {-1, 3, 3, 3}, {2, -3, 2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    Plane3Buf<float> dst(c.w, c.h);
    PlaneBuf<typename std::conditional<sizeof(T) == 1, uint8_t, int16_t>::type> scratch;
    ASSERT_EQ(call(f.px.data(), f.rowBytes(), 5, 4, c.x, c.y, dst, scratch), 1);
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i)
          ASSERT_EQ(dst.at(k, i, j), float(f.at(std::clamp(c.x + i, 0, 4), std::clamp(c.y + j, 0, 3), k + 1)))
              << i << "," << j << " k" << k;
  }
  Plane3Buf<float> dst(2, 2), empty;
  vxtest::fill(dst, [](int, int, int) { return -1.f; });
  PlaneBuf<typename std::conditional<sizeof(T) == 1, uint8_t, int16_t>::type> scratch;
  // Blocks that lie wholly outside the frame are refused. For example, a 2-wide block at x = -2
  // covers only -2 and -1.
  for (Case c : {Case{5, 0, 2, 2}, Case{0, 4, 2, 2}, Case{-2, 0, 2, 2}, Case{0, -2, 2, 2}})
    EXPECT_EQ(call(f.px.data(), f.rowBytes(), 5, 4, c.x, c.y, dst, scratch), 0) << "no overlap";
  EXPECT_EQ(call(nullptr, f.rowBytes(), 5, 4, 0, 0, dst, scratch), 0);
  // These row bytes cover a single pixel, which is shorter than a 5-pixel row.
  EXPECT_EQ(call(f.px.data(), 4 * int(sizeof(T)), 5, 4, 0, 0, dst, scratch), 0);
  for (float v : vxtest::samples(dst, 0)) EXPECT_EQ(v, -1.f);
  EXPECT_EQ(call(f.px.data(), f.rowBytes(), 5, 4, 0, 0, empty, scratch), 1);
}

TEST_F(ArgbFloat, SixteenBitBlocksReadUnsigned) { checkBlocks<uint16_t>(vx::argbToPlanesBlock_16u32f, 65535); }
TEST_F(ArgbFloat, EightBitBlocks) { checkBlocks<uint8_t>(vx::argbToPlanesBlock_8u32f, 255); }

TEST_F(ArgbFloat, AllocationFailuresWriteNothing) {
  Frame4<uint16_t> f(4, 4, 2);
  Frame4<uint8_t> g(4, 4, 2);
  Plane3Buf<float> dst(3, 3);
  vxtest::fill(dst, [](int, int, int) { return -1.f; });
  // Each run makes a fresh empty scratch. On MemoryException the lambda checks that dst still
  // holds -1 and rethrows, so the helper counts the failure. One complete run makes 1 image
  // allocation.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              PlaneBuf<int16_t> s16;
              try {
                vx::argbToPlanesBlock_16u32f(f.px.data(), f.rowBytes(), 4, 4, -1, -1, dst, s16);
              } catch (const vx::MemoryException&) {
                for (float v : vxtest::samples(dst, 1)) EXPECT_EQ(v, -1.f);
                throw;
              }
            }),
            1);
  Plane3Buf<float> planes(4, 4);
  vxtest::fill(planes, [](int, int, int) { return 7.f; });
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              // Constructing the 1 x 1 scratch is itself an allocation, so on the first failing
              // run the throw comes from here, outside the try.
              PlaneBuf<uint8_t> s8(1, 1);
              try {
                vx::planesToARGBRect_32f8u(planes, 1, 1, g.px.data(), g.rowBytes(), 4, 4, 0, 0, 3, 3, s8);
              } catch (const vx::MemoryException&) {
                for (uint8_t v : g.px) EXPECT_EQ(v, 2);
                throw;
              }
            }),
            2);  // the scratch of 1 x 1 and its growth
}

}  // namespace
