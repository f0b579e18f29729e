/*
 * Tests the in-place conversions on interleaved frames with four samples per pixel and padded
 * rows. swapRedBlue_8u exchanges bytes 0 and 2 of each pixel. The YCbCr↔RGB calls convert bytes 1
 * to 3 against the reference formulas and keep byte 0. The format argument chooses the path: 0 is
 * 8-bit, 1 gives the same result as the _16u functions, 2 is accepted without touching the frame,
 * and anything else is refused. Calls that fail return 0 and leave the frame and its padding as
 * they were, including when scratch allocation throws.
 */
#include "colour/argb_inplace.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/colour_convert.h"
#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vxtest::pattern;
using namespace vxtest::colour;

class ArgbInPlace : public kltest::LeakChecked {};

// Each row holds 23 bytes: 20 for the five pixels and three trailing bytes that the tests require
// to stay unchanged.
constexpr int kW = 5, kH = 3, kRowBytes = 4 * kW + 3;  // three spare bytes a row

std::vector<uint8_t> frame8() {
  std::vector<uint8_t> f(kRowBytes * kH);
  for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(pattern(int(i), 3));
  return f;
}

TEST_F(ArgbInPlace, SwapRedBlue) {
  uint8_t px[4] = {10, 20, 30, 40};
  EXPECT_EQ(vx::swapRedBlue_8u(px, 4, 1, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
  std::vector<uint8_t> f = frame8();
  const auto before = f;
  EXPECT_EQ(vx::swapRedBlue_8u(f.data(), kRowBytes, kW, kH), 1);
  for (int y = 0; y < kH; ++y)
    for (int b = 0; b < kRowBytes; ++b) {
      const int x = b / 4, s = b % 4, i = y * kRowBytes + b;
      // Only bytes 0 and 2 of a real pixel take their value from the other byte, so b = 8 (x = 2,
      // s = 0) reads byte 10 of the old row. Bytes 1 and 3, and the padding (b = 21 gives x = 5 =
      // kW), must equal their old value.
      const int from = x < kW && s != 1 && s != 3 ? y * kRowBytes + 4 * x + (2 - s) : i;
      EXPECT_EQ(f[i], before[from]) << x << "," << y << " byte " << s;
    }
  EXPECT_EQ(vx::swapRedBlue_8u(nullptr, kRowBytes, kW, kH), 0);
  // 19 bytes is one short of the 4 * kW = 20 that a row of pixels needs, so the call is refused.
  EXPECT_EQ(vx::swapRedBlue_8u(f.data(), 4 * kW - 1, kW, kH), 0);
}

// Bytes 1, 2, 3 of every pixel converted as the 8-bit studio-range formulas
// say; byte 0 and the spare bytes unchanged.
TEST_F(ArgbInPlace, EightBitBothDirections) {
  for (int toRGB : {1, 0}) {
    std::vector<uint8_t> f = frame8();
    const auto before = f;
    const int rc = toRGB ? vx::ycbcrToRGBInPlaceARGB(0, f.data(), kRowBytes, kW, kH)
                         : vx::rgbToYCbCrInPlaceARGB(0, f.data(), kRowBytes, kW, kH);
    ASSERT_EQ(rc, 1);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = &before[y * kRowBytes + 4 * x];
        const Rgb in{double(p[1]), double(p[2]), double(p[3])};
        const Rgb out = toRGB ? refToRGB8(in) : refToYCbCr8(in);
        const uint8_t* q = &f[y * kRowBytes + 4 * x];
        EXPECT_EQ(q[0], p[0]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k + 1], channel(out, k), 1) << x << "," << y << " k" << k;
      }
      // The three padding bytes after the last pixel must survive both directions.
      for (int b = 4 * kW; b < kRowBytes; ++b) EXPECT_EQ(f[y * kRowBytes + b], before[y * kRowBytes + b]);
    }
  }
}

TEST_F(ArgbInPlace, SixteenBitGoesToTheFloatConversion) {
  // This is a 3x2 frame of 16-bit samples with no padding, so a row is 3 pixels * 4 samples * 2
  // bytes = 24 bytes.
  std::vector<uint16_t> f(4 * 3 * 2), g;
  for (size_t i = 0; i < f.size(); ++i) f[i] = uint16_t(pattern(int(i), 1) * 130);
  g = f;
  ASSERT_EQ(vx::ycbcrToRGBInPlaceARGB(1, f.data(), 24, 3, 2), 1);
  ASSERT_EQ(vx::ycbcrToRGBInPlaceARGB_16u(g.data(), 24, 3, 2), 1);
  // Format 1 must give exactly the _16u result, not merely one within a tolerance.
  EXPECT_EQ(f, g);
  ASSERT_EQ(vx::rgbToYCbCrInPlaceARGB(1, f.data(), 24, 3, 2), 1);
  ASSERT_EQ(vx::rgbToYCbCrInPlaceARGB_16u(g.data(), 24, 3, 2), 1);
  EXPECT_EQ(f, g);
}

TEST_F(ArgbInPlace, OtherFormatsAndBadFrames) {
  std::vector<uint8_t> f = frame8();
  const auto before = f;
  // Format 2 reports success and, as the final comparison shows, leaves the bytes alone. It does
  // so even with a null frame and zero row bytes.
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(2, f.data(), kRowBytes, kW, kH), 1);
  EXPECT_EQ(vx::rgbToYCbCrInPlaceARGB(2, nullptr, 0, kW, kH), 1);
  for (int format : {3, -1, 100}) {
    EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(format, f.data(), kRowBytes, kW, kH), 0);
    EXPECT_EQ(vx::rgbToYCbCrInPlaceARGB(format, f.data(), kRowBytes, kW, kH), 0);
  }
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(0, nullptr, kRowBytes, kW, kH), 0);
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(0, f.data(), 4 * kW - 1, kW, kH), 0);
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(1, f.data(), kRowBytes, kW, kH), 0);  // 16-bit rows need 40 bytes
  // A negative width is refused, while a zero width succeeds and does nothing.
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(0, f.data(), kRowBytes, -1, kH), 0);
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB(0, f.data(), kRowBytes, 0, kH), 1);
  EXPECT_EQ(f, before);
}

TEST_F(ArgbInPlace, ScratchFailureLeavesTheFrame) {
  std::vector<uint8_t> f = frame8();
  const auto before = f;
  // The helper's result is checked against 1, so the 8-bit path makes a single allocation. When
  // that allocation fails the frame must still equal the copy taken before the call.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              try {
                vx::ycbcrToRGBInPlaceARGB(0, f.data(), kRowBytes, kW, kH);
              } catch (const vx::MemoryException&) {
                EXPECT_EQ(f, before);
                throw;
              }
            }),
            1);
}

}  // namespace
