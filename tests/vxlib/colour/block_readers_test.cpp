/*
 * Tests the block readers, which fill a fixed-size destination from a window at a signed origin in
 * a source. Window coordinates outside the source are clamped to the nearest edge pixel. getBlock
 * copies from a plane. The ARGB readers take bytes 1 to 3 of each pixel as colour and compare
 * luma, YCbCr planes and a three-plane block with the reference formulas within 1. A source and
 * block that share no pixel are refused and leave the destination unchanged. The RGB-buffer
 * readers treat their buffers as three samples per pixel with a pitch in samples. Further checks
 * count the allocations whose failure must throw without leaking.
 */
#include "colour/block_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "planes/plane_copy.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;
using namespace vxtest::colour;

class BlockReaders : public kltest::LeakChecked {};

struct Origin { int x, y; };
// Inside, over every edge, larger than the source on both sides, and the
// two corners.
const Origin kOrigins[] = {{1, 1}, {-2, -1}, {4, 3}, {-3, -3}, {5, -2}, {-1, 4}, {0, 0}};
const int kSW = 7, kSH = 6, kDW = 5, kDH = 4;

TEST_F(BlockReaders, GetBlockCopiesAndReplicatesNearestPixel) {
  for (Origin o : kOrigins) {
    SCOPED_TRACE(testing::Message() << o.x << "," << o.y);
    PlaneBuf<uint8_t> s8(kSW, kSH), d8(kDW, kDH);
    // At 11x9, the 16-bit block is larger than the 7x6 source, so each origin makes it replicate
    // past both opposite edges at once.
    PlaneBuf<int16_t> s16(kSW, kSH), d16(kDW + 6, kDH + 5);  // block larger than the source
    vxtest::fill(s8, [](int x, int y) { return pattern(x, y); });
    vxtest::fill(s16, [](int x, int y) { return pattern(x, y) * 100 - 9000; });
    EXPECT_EQ(vx::getBlock_8u(s8, o.x, o.y, d8), 1);
    EXPECT_EQ(vx::getBlock_16s(s16, o.x, o.y, d16), 1);
    for (int j = 0; j < d8.height; ++j)
      for (int i = 0; i < d8.width; ++i)
        EXPECT_EQ(d8.at(i, j), s8.at(std::clamp(o.x + i, 0, kSW - 1), std::clamp(o.y + j, 0, kSH - 1))) << i << "," << j;
    for (int j = 0; j < d16.height; ++j)
      for (int i = 0; i < d16.width; ++i)
        EXPECT_EQ(d16.at(i, j), s16.at(std::clamp(o.x + i, 0, kSW - 1), std::clamp(o.y + j, 0, kSH - 1)));
  }
}

// The last source row is copied when a block passes the bottom edge.
TEST_F(BlockReaders, GetBlockUsesTheLastRowAndColumn) {
  PlaneBuf<int16_t> src(4, 4), dst(4, 4);
  vxtest::fill(src, [](int x, int y) { return 10 * y + x; });
  EXPECT_EQ(vx::getBlock_16s(src, 2, 2, dst), 1);
  // With src value 10y+x at origin (2,2), dst row 0 reads x = 2,3,3,3, giving 22,23,23,23. Rows 1
  // to 3 all clamp to y = 3, giving 32,33,33,33.
  const int16_t want[4][4] = {{22, 23, 23, 23}, {32, 33, 33, 33}, {32, 33, 33, 33}, {32, 33, 33, 33}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), want[y][x]);
}

TEST_F(BlockReaders, BlockWithoutOverlapIsRefused) {
  PlaneBuf<uint8_t> src(6, 6), dst(3, 3);
  vx::setPlane_8u(1, src);
  vx::setPlane_8u(9, dst);
  // A 3-wide block at x = 6 or y = 6 starts past the 6x6 source, and one at -3 ends just before
  // column or row 0. The most negative int also gives no overlap. Each of these is refused by both
  // getBlock_8u and the ARGB luma reader.
  for (Origin o : {Origin{6, 0}, Origin{0, 6}, Origin{-3, 0}, Origin{0, -3}, Origin{-2147483647 - 1, 0}}) {
    EXPECT_EQ(vx::getBlock_8u(src, o.x, o.y, dst), 0);
    std::vector<uint8_t> argb(6 * 6 * 4, 0);
    EXPECT_EQ(vx::lumaBlockFromARGB_8u(argb.data(), 24, 6, 6, o.x, o.y, dst), 0);
  }
  // Refused calls must not write any part of the destination, so it still holds the 9 set before
  // them.
  for (uint8_t v : vxtest::samples(dst)) EXPECT_EQ(v, 9);
}

std::vector<uint8_t> argb8(int w, int h, int rowBytes) {
  // Bytes past the last pixel of a row are 0xCC, so any read into the padding would show up as a
  // wrong value.
  std::vector<uint8_t> f(static_cast<size_t>(rowBytes) * h, 0xCC);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) f[y * rowBytes + 4 * x + k] = static_cast<uint8_t>(pattern(x, y, k));
  return f;
}
// Only bytes 1 to 3 are colour and byte 0 is ignored, so a value in byte 0 must not affect the
// results.
Rgb rgbOf(const std::vector<uint8_t>& f, int rowBytes, int x, int y) {
  const uint8_t* p = &f[y * rowBytes + 4 * x];
  return {double(p[1]), double(p[2]), double(p[3])};
}

TEST_F(BlockReaders, LumaOfWhiteAndBlack) {
  // The second pixel carries 77 in byte 0 and zeros elsewhere. It still gives black luma 16,
  // showing byte 0 is ignored.
  const uint8_t frame[8] = {0, 255, 255, 255, 77, 0, 0, 0};
  PlaneBuf<uint8_t> y(2, 1);
  EXPECT_EQ(vx::lumaBlockFromARGB_8u(frame, 8, 2, 1, 0, 0, y), 1);
  EXPECT_EQ(y.at(0, 0), 235);  // 219.045 rounded, plus 16
  EXPECT_EQ(y.at(1, 0), 16);
  EXPECT_EQ(vx::lumaBlockFromARGB_8u(nullptr, 8, 2, 1, 0, 0, y), 0);
}

TEST_F(BlockReaders, LumaAndYCbCrBlocksMatchReference) {
  const int fw = 6, fh = 5, rowBytes = 4 * fw + 4;
  const std::vector<uint8_t> f = argb8(fw, fh, rowBytes);
  for (Origin o : {Origin{-2, -1}, Origin{3, 2}, Origin{1, 1}, Origin{4, -3}}) {
    SCOPED_TRACE(testing::Message() << o.x << "," << o.y);
    PlaneBuf<uint8_t> luma(4, 4), Y(4, 4), Cb(5, 4), Cr(4, 6);  // Cb and Cr with other steps and sizes
    // One scratch starts empty and the other is 2x2, smaller than the 4x4 block, and both calls
    // must still succeed.
    Plane3Buf<uint8_t> block(4, 4), scratch, scratch3(2, 2);
    EXPECT_EQ(vx::lumaBlockFromARGB_8u(f.data(), rowBytes, fw, fh, o.x, o.y, luma), 1);
    EXPECT_EQ(vx::argbToYUVBlock_8u(f.data(), rowBytes, fw, fh, o.x, o.y, Y, Cb, Cr, scratch), 1);
    EXPECT_EQ(vx::argbToYUVBlock3_8u(f.data(), rowBytes, fw, fh, o.x, o.y, block, scratch3), 1);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const Rgb p = rgbOf(f, rowBytes, std::clamp(o.x + i, 0, fw - 1), std::clamp(o.y + j, 0, fh - 1));
        const Rgb want = refToYCbCr8(p);
        // Reference luma is 0.257R + 0.504G + 0.098B, rounded into 0..255, plus 16 and capped at
        // 255.
        EXPECT_NEAR(luma.at(i, j), std::min(255, roundSat(0.257 * p.a + 0.504 * p.b + 0.098 * p.c, 0, 255) + 16), 1);
        EXPECT_NEAR(Y.at(i, j), want.a, 1);
        EXPECT_NEAR(Cb.at(i, j), want.b, 1);
        EXPECT_NEAR(Cr.at(i, j), want.c, 1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(block.at(k, i, j), channel(want, k), 1);
      }
  }
}

TEST_F(BlockReaders, YCbCrBlockRefusals) {
  const std::vector<uint8_t> f = argb8(4, 4, 16);
  PlaneBuf<uint8_t> Y(4, 4), Cb(4, 4), smallCr(4, 3);
  Plane3Buf<uint8_t> scratch;
  // Cb is passed as both chroma planes here. The call is refused because of the null frame.
  EXPECT_EQ(vx::argbToYUVBlock_8u(nullptr, 16, 4, 4, 0, 0, Y, Cb, Cb, scratch), 0);
  // A Cr plane with fewer rows (3) than Y (4) is refused. Larger chroma planes, as in the test
  // above, are accepted.
  EXPECT_EQ(vx::argbToYUVBlock_8u(f.data(), 16, 4, 4, 0, 0, Y, Cb, smallCr, scratch), 0);
  EXPECT_EQ(vx::argbToYUVBlock_8u(f.data(), 15, 4, 4, 0, 0, Y, Cb, Cb, scratch), 0);  // rows too short
  EXPECT_EQ(vx::argbToYUVBlock_8u(f.data(), 16, 4, 4, 4, 0, Y, Cb, Cb, scratch), 0);  // no overlap
  std::vector<int16_t> f16(16 * 4, 0);
  PlaneBuf<int16_t> y16(2, 2), c16(2, 2), small16(1, 2);
  Plane3Buf<int16_t> s16;
  EXPECT_EQ(vx::argbToYUVBlock_16s(nullptr, 32, 4, 4, 0, 0, y16, c16, c16, s16), 0);
  // A 16-bit Cb plane narrower than Y is refused likewise.
  EXPECT_EQ(vx::argbToYUVBlock_16s(f16.data(), 32, 4, 4, 0, 0, y16, small16, c16, s16), 0);
}

TEST_F(BlockReaders, SixteenBitYCbCrBlockRoundsAndReplicates) {
  const int fw = 5, fh = 4, rowBytes = 2 * (4 * fw + 4);
  // Each row has 24 int16 samples: five pixels and four spare samples. Sample 0 and the spare
  // samples stay -1, so they would corrupt the results if read.
  std::vector<int16_t> f(rowBytes / 2 * fh, -1);
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x)
      for (int k = 1; k < 4; ++k) f[y * rowBytes / 2 + 4 * x + k] = static_cast<int16_t>(pattern(x, y, k) * 130);
  // White: Y = 0.859 * 32767 + 32767 * 16/255 = 30202.8, rounded 30203.
  f[1] = f[2] = f[3] = 32767;
  for (Origin o : {Origin{0, 0}, Origin{-1, -2}, Origin{2, 1}}) {
    SCOPED_TRACE(testing::Message() << o.x << "," << o.y);
    PlaneBuf<int16_t> Y(4, 4), Cb(4, 4), Cr(4, 4);
    Plane3Buf<int16_t> scratch(1, 1);
    EXPECT_EQ(vx::argbToYUVBlock_16s(f.data(), rowBytes, fw, fh, o.x, o.y, Y, Cb, Cr, scratch), 1);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int16_t* p = &f[std::clamp(o.y + j, 0, fh - 1) * rowBytes / 2 + 4 * std::clamp(o.x + i, 0, fw - 1)];
        // For 16-bit the reference is scaled with 32767 as full range instead of 255.
        const Rgb want = refToYCbCr({double(p[1]), double(p[2]), double(p[3])}, 32767);
        EXPECT_NEAR(Y.at(i, j), roundSat(want.a, -32768, 32767), 1);
        EXPECT_NEAR(Cb.at(i, j), roundSat(want.b, -32768, 32767), 1);
        EXPECT_NEAR(Cr.at(i, j), roundSat(want.c, -32768, 32767), 1);
      }
    if (o.x == 0 && o.y == 0) {
      EXPECT_EQ(Y.at(0, 0), 30203);
    }
  }
}

TEST_F(BlockReaders, RGBBuffersIntoPlanes) {
  // The pitch is counted in samples at three per pixel, 14 here, leaving two unused samples at the
  // end of each row.
  const int w = 4, h = 3, pitch = 3 * w + 2;
  std::vector<int16_t> b16(pitch * h);
  std::vector<uint8_t> b8(pitch * h);
  for (int i = 0; i < pitch * h; ++i) {
    b16[i] = static_cast<int16_t>(pattern(i, 1) * 120 - 5000);  // some negative samples
    b8[i] = static_cast<uint8_t>(pattern(i, 2));
  }
  b16[0] = -5;
  const int rows = 2;  // the last row is not supplied
  Plane3Buf<int16_t> d16(w, h);
  Plane3Buf<uint8_t> d8(w, h), scratch;
  // Only three columns and two rows are supplied. The planes' remaining pixels must come out as
  // the conversion of black (0,0,0).
  EXPECT_EQ(vx::rgbToYUVPlanes3_16s(b16.data(), pitch, w - 1, rows, d16), 1);  // last column not supplied
  // A width of 0 converts the full plane width, as the expectation below reads every column of b8.
  EXPECT_EQ(vx::rgbToYUVPlanes3_8u(b8.data(), pitch, 0, rows, d8, scratch), 1);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      Rgb p16{0, 0, 0}, p8{0, 0, 0};
      if (j < rows && i < w - 1) {
        const int16_t* s = &b16[j * pitch + 3 * i];
        // Negative 16-bit samples are taken as 0 before the conversion.
        p16 = {double(std::max<int16_t>(s[0], 0)), double(std::max<int16_t>(s[1], 0)), double(std::max<int16_t>(s[2], 0))};
      }
      if (j < rows) p8 = {double(b8[j * pitch + 3 * i]), double(b8[j * pitch + 3 * i + 1]), double(b8[j * pitch + 3 * i + 2])};
      const Rgb w16 = refToYUV(p16), w8 = refToYCbCr8(p8);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(d16.at(k, i, j), roundSat(channel(w16, k), -32768, 32767), 1) << i << "," << j;
        EXPECT_NEAR(d8.at(k, i, j), channel(w8, k), 1) << i << "," << j;
      }
    }
  // b16[0] was set to -5, so the red of pixel (0,0) must count as 0 in Y.
  EXPECT_EQ(d16.at(0, 0, 0), roundSat(refToYUV({0, double(b16[1] < 0 ? 0 : b16[1]), double(b16[2] < 0 ? 0 : b16[2])}).a, -32768, 32767));
  EXPECT_EQ(vx::rgbToYUVPlanes3_16s(nullptr, pitch, w, rows, d16), 0);
  // A pitch of 11 samples is below the 3 * w = 12 a row needs, so the call is refused.
  EXPECT_EQ(vx::rgbToYUVPlanes3_8u(b8.data(), 3 * w - 1, 0, rows, d8, scratch), 0);
}

TEST_F(BlockReaders, AllocationFailuresThrowAndLeakNothing) {
  const int fw = 5, fh = 4, rowBytes = 40;
  std::vector<int16_t> f(rowBytes / 2 * fh, 1000);
  PlaneBuf<int16_t> Y(4, 4), Cb(4, 4), Cr(4, 4);
  Plane3Buf<int16_t> scratch;
  // Scratch is emptied on each run so its allocation happens every time. This makes three failing
  // allocations in all.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              scratch.resize(0, 0);
              vx::argbToYUVBlock_16s(f.data(), rowBytes, fw, fh, -1, -1, Y, Cb, Cr, scratch);
            }),
            3);  // scratch, float planes, the conversion's work buffer
  std::vector<int16_t> b(12 * 3, 100);
  Plane3Buf<int16_t> d(4, 3);
  // The RGB-buffer path must throw on more than two allocations.
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] { vx::rgbToYUVPlanes3_16s(b.data(), 12, 4, 3, d); }), 2);
}

}  // namespace
