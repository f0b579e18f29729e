/*
 * Tests the float, 16-bit and in-place colour conversions against the double-precision reference
 * formulas of colour_reference.h. The float YCbCr conversions work in place on three planes over a
 * lo..hi span. The YUV conversions move between an interleaved three-sample image and three planes
 * inside a rectangle. The 16-bit wrappers and in-place ARGB and RGB paths are checked for
 * rounding, saturation, untouched alpha and row padding. Refused calls must return 0 and leave
 * buffers as they were, and the last test injects allocation failures into every conversion.
 */
#include "colour/colour_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/vxlib/colour_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;
using namespace vxtest::colour;

class ColourTest : public kltest::LeakChecked {};

TEST_F(ColourTest, YCbCrOfBlackAndWhite) {
  Plane3Buf<float> p(2, 1);
  for (int k = 0; k < 3; ++k) {
    p.at(k, 0, 0) = 0.f;
    p.at(k, 1, 0) = 255.f;
  }
  // With span 255 the offsets are 16 and 128, and white's Y is (0.257 + 0.504 + 0.098) * 255 + 16
  // = 235.045. The chroma coefficients of each row sum to 0, so both chroma values stay at 128.
  EXPECT_EQ(vx::rgbToYCbCr_32f(p, 0.f, 255.f), 1);
  EXPECT_NEAR(p.at(0, 0, 0), 16.0, 1e-5);
  EXPECT_NEAR(p.at(1, 0, 0), 128.0, 1e-5);
  EXPECT_NEAR(p.at(2, 0, 0), 128.0, 1e-5);
  EXPECT_NEAR(p.at(0, 1, 0), 235.045, 1e-4);
  EXPECT_NEAR(p.at(1, 1, 0), 128.0, 1e-4);
  EXPECT_NEAR(p.at(2, 1, 0), 128.0, 1e-4);
}

TEST_F(ColourTest, YCbCrOffsetsGiveBlack) {
  Plane3Buf<float> p(1, 1);
  // Each input sits exactly on the span-scaled studio offset: 32767 * 16 / 255 for Y and 32767 *
  // 128 / 255 for both chroma planes. After the offsets are subtracted every term is 0, so R, G
  // and B all come out near 0.
  p.at(0, 0, 0) = 32767.f * 16 / 255;
  p.at(1, 0, 0) = p.at(2, 0, 0) = 32767.f * 128 / 255;
  EXPECT_EQ(vx::ycbcrToRGB_32f(p, 0.f, 32767.f), 1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.at(k, 0, 0), 0.0, 0.01);
}

// Only the span enters: lo 100 .. hi 355 is the same as 0 .. 255.
TEST_F(ColourTest, OnlyTheSpanEnters) {
  Plane3Buf<float> a(4, 3), b(4, 3);
  auto f = [](int k, int x, int y) { return pattern(x, y, k); };
  vxtest::fill(a, f);
  vxtest::fill(b, f);
  vx::ycbcrToRGB_32f(a, 100.f, 355.f);
  vx::ycbcrToRGB_32f(b, 0.f, 255.f);
  // Exact equality is checked, so a lo of 100 may not change even the rounding of any sample.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(a, k), vxtest::samples(b, k));
}

TEST_F(ColourTest, FloatConversionsMatchFormulas) {
  const int w = 7, h = 5;
  for (double span : {255.0, 32767.0}) {
    Plane3Buf<float> toY(w, h), toR(w, h);
    // The same function fills both buffers and feeds the reference, so outputs compare pixel for
    // pixel. Its values scale with span / 250, so the 255 and 32767 runs see proportional inputs.
    auto f = [span](int k, int x, int y) { return pattern(x, y, k) * span / 250.0 - (k == 1 ? 3.0 : 0.0); };
    vxtest::fill(toY, f);
    vxtest::fill(toR, f);
    EXPECT_EQ(vx::rgbToYCbCr_32f(toY, 0.f, static_cast<float>(span)), 1);
    EXPECT_EQ(vx::ycbcrToRGB_32f(toR, 0.f, static_cast<float>(span)), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Rgb in{f(0, x, y), f(1, x, y), f(2, x, y)};
        const Rgb wantY = refToYCbCr(in, span), wantR = refToRGB(in, span);
        for (int k = 0; k < 3; ++k) {
          // Tolerances scale with the span: 255 * 2e-6 is about 5.1e-4 and 32767 * 2e-6 is about
          // 0.066. The RGB direction is allowed twice that.
          EXPECT_NEAR(toY.at(k, x, y), channel(wantY, k), span * 2e-6);
          EXPECT_NEAR(toR.at(k, x, y), channel(wantR, k), span * 4e-6);
        }
      }
  }
}

// Negative and out-of-range values pass through unclamped.
TEST_F(ColourTest, FloatResultsAreNotClamped) {
  Plane3Buf<float> p(2, 1);
  const float in[2][3] = {{0.f, 255.f, 0.f}, {255.f, 255.f, 128.f}};
  for (int x = 0; x < 2; ++x)
    for (int k = 0; k < 3; ++k) p.at(k, x, 0) = in[x][k];
  // With span 255 the first pixel's R works out near -222.9 and the second pixel's B near 534.4.
  // The checks hold only if the float path leaves results outside 0..255 as computed.
  vx::ycbcrToRGB_32f(p, 0.f, 255.f);
  EXPECT_LT(p.at(0, 0, 0), -200.f);  // R = 1.164 * -16 + 1.596 * -128
  EXPECT_GT(p.at(2, 1, 0), 500.f);   // B = 1.164 * 239 + 2.017 * 127
}

PlaneBuf<float> rgbImage(int w, int h) {
  PlaneBuf<float> img(w, h, 3);
  // Samples are pattern * 4 - 100, so any pattern value below 25 gives a negative input.
  vxtest::fill(img, [](int x, int y) { return pattern(x, y) * 4.0 - 100.0; }, 3);
  return img;
}
// Pixel x of row y occupies the interleaved samples 3x, 3x+1 and 3x+2.
Rgb rgbAt(const PlaneBuf<float>& img, int x, int y) {
  return {img.at(3 * x, y), img.at(3 * x + 1, y), img.at(3 * x + 2, y)};
}

TEST_F(ColourTest, YUVOverRectangle) {
  const int w = 6, h = 5;
  PlaneBuf<float> img = rgbImage(w, h);
  Plane3Buf<float> yuv(w, h);
  // The -7 sentinel marks every pixel the conversion must not touch.
  vxtest::fill(yuv, [](int, int, int) { return -7.f; });
  const vx::RoiRect rect{1, 2, 4, 3};
  EXPECT_EQ(vx::rgbToYUV_32f(img, yuv, rect), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The rectangle {1, 2, 4, 3} covers columns 1..4 and rows 2..4. Row 4 is the last row of the
      // 5-high image, so no upper row bound is needed.
      const bool inside = x >= 1 && x < 5 && y >= 2;
      const Rgb want = refToYUV(rgbAt(img, x, y));
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(yuv.at(k, x, y), inside ? channel(want, k) : -7.0, 2e-3) << x << "," << y << " k" << k;
    }

  PlaneBuf<float> back(w, h, 3);
  vxtest::fill(back, [](int, int) { return -7.f; }, 3);
  EXPECT_EQ(vx::yuvToRGB_32f(yuv, back, rect), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 2;
      // The reference starts from the YUV planes as converted, so the forward pass's error does
      // not add to the backward check.
      const Rgb want = refFromYUV({yuv.at(0, x, y), yuv.at(1, x, y), yuv.at(2, x, y)});
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back.at(3 * x + k, y), inside ? channel(want, k) : -7.0, 2e-3);
    }
}

TEST_F(ColourTest, YUVRectangleMustLieInsideBothImages) {
  PlaneBuf<float> img = rgbImage(6, 5), smallImg = rgbImage(5, 5);
  Plane3Buf<float> yuv(6, 5), smallYuv(5, 5);
  vxtest::fill(yuv, [](int, int, int) { return -7.f; });
  // Each of these ends past the 6x5 images or has a negative origin or size. The last has x
  // 2147483647 with width 1, whose end does not fit in an int.
  const vx::RoiRect bad[] = {{1, 0, 6, 5}, {0, 0, 6, 6}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, -1, 2}, {2147483647, 0, 1, 1}};
  for (const vx::RoiRect& r : bad) {
    EXPECT_EQ(vx::rgbToYUV_32f(img, yuv, r), 0);
    EXPECT_EQ(vx::yuvToRGB_32f(yuv, img, r), 0);
  }
  EXPECT_EQ(vx::rgbToYUV_32f(img, smallYuv, {0, 0, 6, 5}), 0);  // one past the destination's edge
  EXPECT_EQ(vx::rgbToYUV_32f(smallImg, yuv, {0, 0, 6, 5}), 0);  // one past the source's edge
  // None of the refused calls may have written into yuv.
  for (int k = 0; k < 3; ++k)
    for (float v : vxtest::samples(yuv, k)) EXPECT_EQ(v, -7.f);
  // The full 6x5 rectangle is accepted, and its bottom-right pixel (5, 4) is converted.
  EXPECT_EQ(vx::rgbToYUV_32f(img, yuv, {0, 0, 6, 5}), 1);
  EXPECT_NEAR(yuv.at(0, 5, 4), refToYUV(rgbAt(img, 5, 4)).a, 2e-3);
  // A zero-sized rectangle counts as success with nothing to do.
  EXPECT_EQ(vx::rgbToYUV_32f(img, yuv, {3, 3, 0, 0}), 1);  // empty rectangle
}

// A 16-bit ARGB frame of w x h with a distinct alpha per pixel.
std::vector<uint16_t> argbFrame(int w, int h, int rowSamples) {
  // Every sample starts as 0xABCD, so the padding beyond 4 * w samples per row stays recognisable.
  std::vector<uint16_t> f(static_cast<size_t>(rowSamples) * h, 0xABCD);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sample 0 of each pixel is its alpha, and for x below 10 each pixel's value is different.
      f[y * rowSamples + 4 * x] = static_cast<uint16_t>(60000 + x + 10 * y);
      for (int k = 1; k < 4; ++k) f[y * rowSamples + 4 * x + k] = static_cast<uint16_t>(pattern(x, y, k) * 131);
    }
  // Extremes: white, black and an over-range sample read as unsigned.
  f[1] = f[2] = f[3] = 32768;
  f[5] = f[6] = f[7] = 0;
  return f;
}

TEST_F(ColourTest, ArgbInPlaceMatchesFormulaAndKeepsAlpha) {
  // With w 5 a row holds 20 samples plus 4 of padding. The stride passed is in bytes: 2 * 24 = 48.
  const int w = 5, h = 4, rowSamples = 4 * w + 4;  // padded rows
  // Direction 0 converts YCbCr to RGB and direction 1 RGB to YCbCr, each on a freshly built frame.
  for (int dir = 0; dir < 2; ++dir) {
    std::vector<uint16_t> f = argbFrame(w, h, rowSamples);
    const std::vector<uint16_t> in = f;
    const int rc = dir == 0 ? vx::ycbcrToRGBInPlaceARGB_16u(f.data(), 2 * rowSamples, w, h)
                            : vx::rgbToYCbCrInPlaceARGB_16u(f.data(), 2 * rowSamples, w, h);
    EXPECT_EQ(rc, 1);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint16_t* p = &f[y * rowSamples + 4 * x];
        const uint16_t* q = &in[y * rowSamples + 4 * x];
        EXPECT_EQ(p[0], q[0]);
        const Rgb src{double(q[1]), double(q[2]), double(q[3])};
        // The in-place 16-bit paths are checked with 32768 as the span.
        const Rgb want = dir == 0 ? refToRGB(src, 32768) : refToYCbCr(src, 32768);
        for (int k = 0; k < 3; ++k) {
          // Results saturate at 32768 and may differ from the rounded reference by 1.
          EXPECT_LE(p[k + 1], 32768);
          EXPECT_NEAR(p[k + 1], roundSat(channel(want, k), 0, 32768), 1) << x << "," << y;
        }
      }
      for (int s = 4 * w; s < rowSamples; ++s) EXPECT_EQ(f[y * rowSamples + s], 0xABCD);  // row padding
    }
  }
}

TEST_F(ColourTest, ArgbInPlaceRefusesUnusableFrames) {
  std::vector<uint16_t> f = argbFrame(3, 2, 12);
  const std::vector<uint16_t> in = f;
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB_16u(nullptr, 24, 3, 2), 0);
  // Three pixels of four 16-bit samples need 24 bytes per row, so a stride of 23 is refused.
  EXPECT_EQ(vx::ycbcrToRGBInPlaceARGB_16u(f.data(), 23, 3, 2), 0);  // rows shorter than 3 pixels
  EXPECT_EQ(vx::rgbToYCbCrInPlaceARGB_16u(f.data(), 24, -3, 2), 0);
  // None of the refused calls may have written into the frame.
  EXPECT_EQ(f, in);
  // Width 0 is accepted as an empty frame and changes nothing.
  EXPECT_EQ(vx::rgbToYCbCrInPlaceARGB_16u(f.data(), 24, 0, 2), 1);
  EXPECT_EQ(f, in);
}

TEST_F(ColourTest, SixteenBitWrappersRoundTripThroughYUV) {
  const int w = 4, h = 3;
  PlaneBuf<int16_t> rgb(w, h, 3);
  vxtest::fill(rgb, [](int x, int y) { return pattern(x, y) * 130; }, 3);
  // The forward wrapper reads samples as unsigned, so -1 enters as 65535.
  rgb.at(0, 0) = -1;  // read as 65535
  // yuv starts empty, and the wrapper sizes it to the rectangle.
  Plane3Buf<int16_t> yuv;
  EXPECT_EQ(vx::rgbImageToYUVPlanes3_16s(rgb, yuv, {0, 0, w, h}), 1);
  ASSERT_EQ(yuv.width, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto s = [&](int k) { return static_cast<double>(static_cast<uint16_t>(rgb.at(3 * x + k, y))); };
      const Rgb want = refToYUV({s(0), s(1), s(2)});
      // Y, U and V are rounded half-even and saturated to the signed 16-bit range.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(yuv.at(k, x, y), roundSat(channel(want, k), -32768, 32767), 1);
    }
  PlaneBuf<int16_t> back16s, back16u;
  EXPECT_EQ(vx::yuvPlanes3ToRGBImage_16s(yuv, back16s, {0, 0, w, h}), 1);
  EXPECT_EQ(vx::yuvPlanes3ToRGBImage_16u(yuv, back16u, {0, 0, w, h}), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb want = refFromYUV({double(yuv.at(0, x, y)), double(yuv.at(1, x, y)), double(yuv.at(2, x, y))});
      for (int k = 0; k < 3; ++k) {
        // Both back conversions are capped at 32767 before rounding, so even the 16u result never
        // exceeds it.
        const double v = std::min(channel(want, k), 32767.0);
        EXPECT_NEAR(back16s.at(3 * x + k, y), roundSat(v, -32768, 32767), 1);
        // The 16u result is read back as unsigned and floors at 0.
        EXPECT_NEAR(static_cast<uint16_t>(back16u.at(3 * x + k, y)), roundSat(v, 0, 65535), 1);
      }
    }
}

TEST_F(ColourTest, SixteenBitOutputsAreLimited) {
  // Bright pixel: R = 30000 + 1.14 * 30000 = 64200. Dark pixel: R = -64200. Third pixel: Y 100
  // with zero chroma gives R = G = B = 100.
  Plane3Buf<int16_t> yuv(3, 1);
  // Bright: R = 30000 + 1.14 * 30000 far above 32767; dark: strongly negative.
  const int16_t v[3][3] = {{30000, 30000, 30000}, {-30000, -30000, -30000}, {100, 0, 0}};
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) yuv.at(k, x, 0) = v[x][k];
  PlaneBuf<int16_t> s, u;
  vx::yuvPlanes3ToRGBImage_16s(yuv, s, {0, 0, 3, 1});
  vx::yuvPlanes3ToRGBImage_16u(yuv, u, {0, 0, 3, 1});
  EXPECT_EQ(s.at(0, 0), 32767);  // R of the bright pixel
  EXPECT_EQ(static_cast<uint16_t>(u.at(0, 0)), 32767);
  EXPECT_EQ(s.at(3, 0), -32768);  // R of the dark pixel
  // The dark pixel's R saturates to -32768 for 16s and to 0 for 16u.
  EXPECT_EQ(u.at(3, 0), 0);
  // No 16u sample exceeds 32767, although its unsigned type could hold up to 65535.
  for (int i = 0; i < 9; ++i) EXPECT_LE(static_cast<uint16_t>(u.at(i, 0)), 32767);
  EXPECT_EQ(s.at(6, 0), 100);
  EXPECT_EQ(s.at(7, 0), 100);
}

// Outside a smaller rectangle the wrappers write 0. A rejected rectangle is
// reported as the failure it is (0) and leaves the destination as it was,
// where the float conversion's refusal used to come back as 1 with an image
// of zeros.
TEST_F(ColourTest, WrappersWriteZeroOutsideTheRectangleAndReportARejectedOne) {
  PlaneBuf<int16_t> rgb(3, 2, 3);
  vxtest::fill(rgb, [](int, int) { return 20000; }, 3);
  Plane3Buf<int16_t> yuv;
  // Only columns 1..2 are converted, and column 0 is written as 0.
  ASSERT_EQ(vx::rgbImageToYUVPlanes3_16s(rgb, yuv, {1, 0, 2, 2}), 1);
  EXPECT_EQ(yuv.at(0, 0, 0), 0);
  // The Y coefficients 0.299 + 0.587 + 0.114 sum to 1, so a grey of 20000 keeps Y at 20000.
  EXPECT_EQ(yuv.at(0, 1, 0), 20000);
  const std::vector<int16_t> before = vxtest::samples(yuv, 0);
  // Columns 2..3 run past the 3-wide image, so the call is refused and the planes keep their
  // earlier contents.
  EXPECT_EQ(vx::rgbImageToYUVPlanes3_16s(rgb, yuv, {2, 0, 2, 2}), 0);
  EXPECT_EQ(vxtest::samples(yuv, 0), before);

  PlaneBuf<int16_t> s(3, 2, 3), u(3, 2, 3);
  vxtest::fill(s, [](int, int) { return 7; }, 3);
  vxtest::fill(u, [](int, int) { return 7; }, 3);
  // These rectangles pass the right edge, pass the bottom edge, or start left of the image.
  for (vx::RoiRect bad : {vx::RoiRect{2, 0, 2, 2}, vx::RoiRect{0, 1, 3, 2}, vx::RoiRect{-1, 0, 1, 1}}) {
    EXPECT_EQ(vx::yuvPlanes3ToRGBImage_16s(yuv, s, bad), 0);
    EXPECT_EQ(vx::yuvPlanes3ToRGBImage_16u(yuv, u, bad), 0);
  }
  for (int16_t v : vxtest::samples(s, 3)) EXPECT_EQ(v, 7);
  for (int16_t v : vxtest::samples(u, 3)) EXPECT_EQ(v, 7);
}

TEST_F(ColourTest, YuvToRGBInPlace) {
  // A row holds 9 samples plus 2 of padding set to 77. The stride is 22 bytes.
  const int w = 3, h = 2, rowSamples = 3 * w + 2;
  std::vector<int16_t> buf(rowSamples * h, 77);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) buf[y * rowSamples + 3 * x + k] = static_cast<int16_t>((pattern(x, y, k) - 125) * 250);
  buf[0] = 32000;
  // With Y = 32000 and V = 32000, R is 32000 + 1.14 * 32000 = 68480, which saturates to 32767.
  buf[2] = 32000;  // R overflows: saturated
  const std::vector<int16_t> in = buf;
  EXPECT_EQ(vx::yuvToRGBInPlace_16s(buf.data(), 2 * rowSamples, w, h), 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int16_t* q = &in[y * rowSamples + 3 * x];
      const Rgb want = refFromYUV({double(q[0]), double(q[1]), double(q[2])});
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(buf[y * rowSamples + 3 * x + k], roundSat(channel(want, k), -32768, 32767), 1);
    }
    // Sample 9 of each row is the first padding sample and must stay 77.
    EXPECT_EQ(buf[y * rowSamples + 9], 77);
  }
  EXPECT_EQ(buf[0], 32767);
  // Three pixels of three 16-bit samples need 18 bytes, so a stride of 17 is refused.
  EXPECT_EQ(vx::yuvToRGBInPlace_16s(buf.data(), 17, w, h), 0);
}

TEST_F(ColourTest, AllocationFailuresThrowAndLeakNothing) {
  Plane3Buf<float> planes(5, 4);
  vxtest::fill(planes, [](int k, int x, int y) { return pattern(x, y, k); });
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::ycbcrToRGB_32f(planes, 0, 255); }), 1);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::rgbToYCbCr_32f(planes, 0, 255); }), 1);
  PlaneBuf<float> img = rgbImage(5, 4);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::rgbToYUV_32f(img, planes, {0, 0, 5, 4}); }), 1);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::yuvToRGB_32f(planes, img, {0, 0, 5, 4}); }), 1);

  std::vector<uint16_t> f = argbFrame(5, 4, 20);
  const std::vector<uint16_t> in = f;
  // Only the allocation of the conversion's own work buffer is failed here. The reset below must
  // come before any later allocations.
  prim::fault::failImageAllocations(3);  // the conversion's own work buffer
  EXPECT_THROW(vx::ycbcrToRGBInPlaceARGB_16u(f.data(), 40, 5, 4), vx::MemoryException);
  prim::fault::reset();
  // The frame must be unchanged, because the failure comes before any pixel is written.
  EXPECT_EQ(f, in);  // nothing written before the failure
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::rgbToYCbCrInPlaceARGB_16u(f.data(), 40, 5, 4); }), 3);

  PlaneBuf<int16_t> rgb16(5, 4, 3);
  vxtest::fill(rgb16, [](int x, int y) { return pattern(x, y); }, 3);
  Plane3Buf<int16_t> yuv16;
  PlaneBuf<int16_t> out16;
  // Emptying the destination inside the lambda makes each attempt allocate its output again,
  // rather than reuse one sized by an earlier run.
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] { yuv16.resize(0, 0); vx::rgbImageToYUVPlanes3_16s(rgb16, yuv16, {0, 0, 5, 4}); }), 2);
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows([&] { out16.release(); vx::yuvPlanes3ToRGBImage_16s(yuv16, out16, {0, 0, 5, 4}); }), 2);
  std::vector<int16_t> buf(15 * 4, 5);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::yuvToRGBInPlace_16s(buf.data(), 30, 5, 4); }), 4);
}

}  // namespace
