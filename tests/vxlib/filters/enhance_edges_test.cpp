/*
 * Tests the interleaved-buffer entry points of enhance_edges.h, each taking a pointer, strides, a
 * size and the twelve settings, and returning 1 on success or 0 on refusal. Settings holds the
 * values in argument order, and the run* wrappers forward them, so a test only builds a Settings
 * and picks a wrapper. Tests with kQuiet isolate the integer-to-float conversions, including
 * clamping, rounding and truncation. Later tests compare the 16-bit signed filter with EnhEdgeYUV
 * on scaled planes and check margin handling and enhanceEdgesChannel against enhEdgeReference. The
 * final tests check that refused arguments and allocation failures leave buffers as they were.
 */
#include "filters/enhance_edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "colour/colour_convert.h"
#include "filters/enh_edge_yuv.h"
#include "tests/vxlib/filters/sharpen_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vxtest::Grid;

class EnhanceEdges : public kltest::LeakChecked {};

// The twelve settings in their order.
struct Settings {
  // The defaults keep every step off: unit weight, zero gain, sigmas and radii of 0.4 and no
  // shift.
  double detailWeight = 1, eps = 0.01, sigmaX = 0.4, sigmaY = 0.4, gain = 0, chromaSigmaX = 0.4, chromaSigmaY = 0.4;
  int shiftX = 0, shiftY = 0;
  double alignRadiusX = 0.4, alignRadiusY = 0.4, alignThreshold = 0.01;
};
const Settings kQuiet;
// Turns on luma sharpening only, with weight 1.8, sigma 1.5 and gain 2. The chroma steps stay
// quiet.
Settings sharp() {
  Settings s;
  s.detailWeight = 1.8;
  s.sigmaX = s.sigmaY = 1.5;
  s.gain = 2;
  return s;
}

// Three int16 samples per pixel. The stride is in bytes, so 6*w is an unpadded row.
int run16s(std::vector<int16_t>& px, int stride, int w, int h, const Settings& s) {
  return vx::enhanceEdges_16s(px.data(), stride, w, h, s.detailWeight, s.eps, s.sigmaX, s.sigmaY, s.gain,
                              s.chromaSigmaX, s.chromaSigmaY, s.shiftX, s.shiftY, s.alignRadiusX, s.alignRadiusY,
                              s.alignThreshold);
}
int run32s(std::vector<int32_t>& px, int stride, int w, int h, const Settings& s) {
  return vx::enhanceEdges_32s(px.data(), stride, w, h, s.detailWeight, s.eps, s.sigmaX, s.sigmaY, s.gain,
                              s.chromaSigmaX, s.chromaSigmaY, s.shiftX, s.shiftY, s.alignRadiusX, s.alignRadiusY,
                              s.alignThreshold);
}
// pixelStep and stride are in bytes. Three samples per pixel are processed, and any further bytes
// in the step are left alone.
int run8u(std::vector<uint8_t>& px, int pixelStep, int stride, int w, int h, const Settings& s) {
  return vx::enhanceEdges_8u(px.data(), pixelStep, stride, w, h, s.detailWeight, s.eps, s.sigmaX, s.sigmaY, s.gain,
                             s.chromaSigmaX, s.chromaSigmaY, s.shiftX, s.shiftY, s.alignRadiusX, s.alignRadiusY,
                             s.alignThreshold);
}
// type 0 is 8-bit and type 1 is 16-bit, with four samples per pixel and alpha first. The stride is
// in bytes.
int runARGB(int type, void* px, int stride, int w, int h, const Settings& s) {
  return vx::enhanceEdgesARGB(type, px, stride, w, h, s.detailWeight, s.eps, s.sigmaX, s.sigmaY, s.gain, s.chromaSigmaX,
                              s.chromaSigmaY, s.shiftX, s.shiftY, s.alignRadiusX, s.alignRadiusY, s.alignThreshold);
}
// Unlike the other wrappers, the stride here is counted in samples.
int runRGB(int is16, void* px, int strideSamples, int w, int h, const Settings& s) {
  return vx::enhanceEdgesRGB(is16, px, strideSamples, w, h, s.detailWeight, s.eps, s.sigmaX, s.sigmaY, s.gain,
                             s.chromaSigmaX, s.chromaSigmaY, s.shiftX, s.shiftY, s.alignRadiusX, s.alignRadiusY,
                             s.alignThreshold);
}

template <class T>
std::vector<T> patterned(size_t n, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> v(lo, hi);
  std::vector<T> out(n);
  for (T& x : out) x = static_cast<T>(v(rng));
  return out;
}

// ---- quiet settings: only the conversions act ----

TEST_F(EnhanceEdges, QuietSixteenBitSignedKeepsSamplesButMinus32768) {
  // 6*w+4 bytes per row is 3*w+2 shorts, so the buffer holds stride/2 shorts per row.
  const int w = 9, h = 8, stride = 6 * w + 4;  // rows padded with 2 spare shorts
  std::vector<int16_t> px = patterned<int16_t>(static_cast<size_t>(stride / 2) * h, -32768, 32767, 1);
  px[0] = -32768;
  px[1] = 32767;
  px[2] = -32767;
  const std::vector<int16_t> before = px;
  ASSERT_EQ(run16s(px, stride, w, h, kQuiet), 1);
  for (size_t i = 0; i < px.size(); ++i) {
    // A sample is image data when its index within the row is below 3*w.
    const bool image = i % (stride / 2) < 3 * w;  // not the padding
    // -32768 becomes -32767, making the range symmetric. Every other sample, and any padding, is
    // unchanged.
    EXPECT_EQ(px[i], before[i] == -32768 && image ? -32767 : before[i]) << i;
  }
}

TEST_F(EnhanceEdges, QuietThirtyTwoBitKeepsWhatAFloatHolds) {
  const int w = 6, h = 5, stride = 12 * w;
  // Every value within plus or minus (2^24 - 1) is exact in a float, so these survive the round
  // trip unchanged.
  std::vector<int32_t> px = patterned<int32_t>(3 * w * h, -(1 << 24) + 1, (1 << 24) - 1, 2);
  px[4] = (1 << 24) + 1;  // needs 25 bits: the last one is lost
  px[5] = -((1 << 24) + 3);
  const std::vector<int32_t> before = px;
  ASSERT_EQ(run32s(px, stride, w, h, kQuiet), 1);
  for (size_t i = 0; i < px.size(); ++i) {
    if (i == 4 || i == 5) continue;
    EXPECT_EQ(px[i], before[i]) << i;
  }
  // 16777217 lies halfway between two floats and rounds to the even 16777216.
  EXPECT_EQ(px[4], 1 << 24);
  EXPECT_EQ(px[5], -((1 << 24) + 4));  // 16777219 rounds to the even 16777220
}

// The two single-precision scales of the byte filter multiply to just below
// 1 and the result is truncated.
TEST_F(EnhanceEdges, QuietBytesLoseOneOnMostSamples) {
  const struct { uint8_t in, out; } table[] = {{0, 0}, {1, 0}, {2, 1}, {5, 5}, {128, 127}, {255, 255}};
  // 6 pixels of 4 bytes in the first row, plus a second row left at 200.
  std::vector<uint8_t> px(4 * 6 * 2, 200);  // pixel step 4: the fourth byte is not the filter's
  for (int i = 0; i < 6; ++i) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = table[i].in;
  ASSERT_EQ(run8u(px, 4, 24, 6, 2, kQuiet), 1);
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(px[4 * i + k], table[i].out) << int(table[i].in);
    EXPECT_EQ(px[4 * i + 3], 200);
  }
}

TEST_F(EnhanceEdges, QuietARGBKeepsSamplesAndAlpha) {
  const int w = 7, h = 5;
  std::vector<uint8_t> b = patterned<uint8_t>(4 * w * h, 0, 255, 3);
  const std::vector<uint8_t> b0 = b;
  // 8-bit ARGB comes back bit-identical, alpha included.
  ASSERT_EQ(runARGB(0, b.data(), 4 * w, w, h, kQuiet), 1);
  EXPECT_EQ(b, b0);
  std::vector<uint16_t> s = patterned<uint16_t>(4 * w * h, 0, 65535, 4);
  // Sets the first colour sample of every second pixel (indices 1, 9, 17, ...) to exactly 32768.
  for (size_t i = 1; i < s.size(); i += 8) s[i] = 32768;
  const std::vector<uint16_t> s0 = s;
  ASSERT_EQ(runARGB(1, s.data(), 8 * w, w, h, kQuiet), 1);
  // Alpha, at index 0 of each pixel, is kept. Colour samples above 32768 come out as 32768, and
  // 32768 itself survives.
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], i % 4 == 0 ? s0[i] : std::min<uint16_t>(s0[i], 32768)) << i;
}

TEST_F(EnhanceEdges, QuietRGBIsTheColourRoundTrip) {
  const int w = 8, h = 7, stride = 3 * w + 3;
  for (int is16 : {0, 1}) {
    // 16-bit inputs are drawn from 0..32768, with the first pixel set to the top value.
    std::vector<uint16_t> s16 = patterned<uint16_t>(static_cast<size_t>(stride) * h, 0, 32768, 5);
    std::vector<uint8_t> s8 = patterned<uint8_t>(static_cast<size_t>(stride) * h, 0, 255, 6);
    s16[0] = s16[1] = s16[2] = 32768;
    // Expected: RGB -> YUV -> (x scale, / scale) -> RGB, truncated into range.
    vx::PlaneBuf<float> rgb(w, h, 3);
    vx::Plane3Buf<float> yuv(w, h);
    // Samples are divided by 32768 or 256 before filtering and multiplied back afterwards.
    const float sample = is16 ? 32768.f : 256.f;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) rgb.row(y)[x] = is16 ? s16[y * stride + x] : s8[y * stride + x];
    const vx::RoiRect all{0, 0, w, h};
    // The expected output applies the same colour conversion the filter is checked against, scaled
    // down and up around it.
    vx::rgbToYUV_32f(rgb, yuv, all);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) yuv.at(k, x, y) = yuv.at(k, x, y) * (1.f / sample);
    vx::yuvToRGB_32f(yuv, rgb, all);
    const std::vector<uint16_t> s16Before = s16;
    const std::vector<uint8_t> s8Before = s8;
    ASSERT_EQ(runRGB(is16, is16 ? static_cast<void*>(s16.data()) : s8.data(), stride, w, h, kQuiet), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < stride; ++x) {
        const size_t i = static_cast<size_t>(y) * stride + x;
        if (x >= 3 * w) {  // padding
          EXPECT_EQ(is16 ? s16[i] : s8[i], is16 ? s16Before[i] : s8Before[i]);
          continue;
        }
        const float v = rgb.row(y)[x] * sample;
        const double top = is16 ? 32767 : 255;
        // The expected value is truncated and clamped to 0..top. For 16-bit the top is 32767, so a
        // 32768 input cannot come back unchanged.
        const double want = v < 0 ? 0 : (v > top ? top : std::trunc(v));
        EXPECT_EQ(is16 ? s16[i] : s8[i], want) << is16 << " " << x << "," << y;
      }
    if (is16) {
      EXPECT_LE(s16[0], 32767);
    }
  }
}

// ---- the settings reach EnhEdgeYUV in their order ----

// The 16-bit signed filter against EnhEdgeYUV run on the scaled planes, for
// settings that each move a different step.
TEST_F(EnhanceEdges, SettingsReachTheirSteps) {
  const int w = 16, h = 14;
  std::vector<int16_t> px(3 * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Sample 0 feeds the luma plane directly, with no colour conversion for this filter.
      px[3 * (y * w + x)] = static_cast<int16_t>(8000 + 900 * ((3 * x + 5 * y) % 17));  // ramps with steps
      px[3 * (y * w + x) + 1] = static_cast<int16_t>(vxtest::pattern(x, y, 1) * 40 - 5000);
      px[3 * (y * w + x) + 2] = static_cast<int16_t>(vxtest::pattern(x, y, 2) * 30 - 4000);
    }
  // Six cases, each starting from the quiet defaults and raising the settings of one step.
  std::vector<Settings> table(6);
  table[0].detailWeight = 1.7;
  table[0].sigmaX = 1.3;
  table[1].gain = 500;  // with a tiny eps: stored as it is, below EnhEdge's bound
  table[1].eps = 1e-7;
  table[1].sigmaY = 2.0;
  table[2].chromaSigmaX = 1.8;
  table[3].chromaSigmaY = 0.9;
  table[3].shiftX = 2;
  table[4].shiftY = -3;
  table[5].alignRadiusX = 1.2;
  table[5].alignRadiusY = 2.7;
  table[5].alignThreshold = 0.002;
  for (size_t t = 0; t < table.size(); ++t) {
    const Settings& s = table[t];
    vx::PlaneBuf<float> p[3];
    for (auto& q : p) q.resize(w, h);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[k].at(x, y) = static_cast<float>(px[3 * (y * w + x) + k]) * (1.f / 65536.f);
    vx::EnhEdgeYUV e;
    e.edge.detailWeight = static_cast<float>(s.detailWeight);
    e.edge.eps = static_cast<float>(s.eps);
    e.edge.sigmaX = static_cast<float>(s.sigmaX);
    e.edge.sigmaY = static_cast<float>(s.sigmaY);
    e.edge.gain = static_cast<float>(s.gain);
    e.chromaSigmaX = static_cast<float>(s.chromaSigmaX);
    e.chromaSigmaY = static_cast<float>(s.chromaSigmaY);
    e.shiftX = s.shiftX;
    e.shiftY = s.shiftY;
    e.alignRadiusX = static_cast<float>(s.alignRadiusX);
    e.alignRadiusY = static_cast<float>(s.alignRadiusY);
    e.alignThreshold = static_cast<float>(s.alignThreshold);
    ASSERT_EQ(e.process(p[0], p[1], p[2]), 1);
    std::vector<int16_t> got = px;
    ASSERT_EQ(run16s(got, 6 * w, w, h, s), 1);
    int changed = 0;
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The expected sample is the float result times 65536, truncated toward zero and clamped
          // to plus or minus 32767.
          const double v = std::trunc(static_cast<double>(p[k].at(x, y) * 65536.f));
          const int16_t want = static_cast<int16_t>(std::min(std::max(v, -32767.0), 32767.0));
          const size_t i = 3 * (y * w + x) + k;
          EXPECT_EQ(got[i], want) << "case " << t << " plane " << k << " at " << x << "," << y;
          changed += got[i] != px[i];
        }
    // Each case must change at least one sample, so no case passes without reaching its step.
    EXPECT_GT(changed, 0) << "case " << t;
  }
}

// Without a margin the luma keeps a 3-pixel frame; with one, sharpening
// reaches the image edge.
TEST_F(EnhanceEdges, FrameWithoutMarginEdgesWithMargin) {
  const int w = 14, h = 12;
  std::vector<int16_t> px(3 * w * h);
  std::vector<uint8_t> argb(4 * w * h, 9);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Diagonal stripes of 60 and 200 give the luma edges everywhere, including near the border.
      const int v = (x + 2 * y) % 5 < 2 ? 60 : 200;
      px[3 * (y * w + x)] = static_cast<int16_t>(v * 100);
      // Only ARGB sample 1, the first colour sample, carries the stripes. Alpha and the other
      // colours stay 9.
      argb[4 * (y * w + x) + 1] = static_cast<uint8_t>(v);
    }
  const std::vector<int16_t> px0 = px;
  const std::vector<uint8_t> argb0 = argb;
  ASSERT_EQ(run16s(px, 6 * w, w, h, sharp()), 1);
  ASSERT_EQ(runARGB(0, argb.data(), 4 * w, w, h, sharp()), 1);
  int inner = 0, edge = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The frame is three pixels wide on each side.
      const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      const size_t i = 3 * (y * w + x);
      if (frame) {
        EXPECT_EQ(px[i], px0[i]) << x << "," << y;
        // For ARGB, frame pixels are counted when they change, to show sharpening reaches the
        // edge.
        edge += argb[4 * (y * w + x) + 1] != argb0[4 * (y * w + x) + 1];
      } else {
        inner += px[i] != px0[i];
      }
      EXPECT_EQ(argb[4 * (y * w + x)], 9);  // alpha
    }
  EXPECT_GT(inner, 0);
  EXPECT_GT(edge, 0);
}

// The filters with a margin fill all of it, corners included, from the
// image's edge: on a constant image every sample comes out alike, the
// corners as the centre.
TEST_F(EnhanceEdges, MarginCornersRepeatTheImage) {
  const int w = 12, h = 10;
  std::vector<uint8_t> argb8(4 * w * h, 200);
  std::vector<uint16_t> argb16(4 * w * h, 20000);
  std::vector<int32_t> triples(3 * w * h, 30000);
  ASSERT_EQ(runARGB(0, argb8.data(), 4 * w, w, h, sharp()), 1);
  ASSERT_EQ(runARGB(1, argb16.data(), 8 * w, w, h, sharp()), 1);
  ASSERT_EQ(run32s(triples, 12 * w, w, h, sharp()), 1);
  // Index of the centre pixel, used as the value every other pixel must match.
  const int centre = (h / 2) * w + w / 2;
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < 3; ++k) {
      // On a constant input, any sample that differs from the centre would show an unevenly filled
      // margin.
      EXPECT_EQ(argb8[4 * i + 1 + k], argb8[4 * centre + 1 + k]) << "8-bit pixel " << i;
      EXPECT_EQ(argb16[4 * i + 1 + k], argb16[4 * centre + 1 + k]) << "16-bit pixel " << i;
      EXPECT_EQ(triples[3 * i + k], triples[3 * centre + k]) << "32-bit pixel " << i;
    }
}

// Nothing of what fresh memory held reaches the output of the filters with
// a margin.
TEST_F(EnhanceEdges, OutputDoesNotDependOnFreshMemory) {
  const int w = 13, h = 11;
  // Runs the filter twice under different fill patterns, which must produce equal buffers.
  const auto argb = vxtest::underTwoFillPatterns([&] {
    std::vector<uint8_t> px = patterned<uint8_t>(4 * w * h, 0, 255, 3);
    runARGB(0, px.data(), 4 * w, w, h, sharp());
    return px;
  });
  EXPECT_EQ(argb.first, argb.second);
  const auto triples = vxtest::underTwoFillPatterns([&] {
    std::vector<int32_t> px = patterned<int32_t>(3 * w * h, -40000, 40000, 4);
    run32s(px, 12 * w, w, h, sharp());
    return px;
  });
  EXPECT_EQ(triples.first, triples.second);
}

// eps 0 or NaN would make the contrast of a flat region 0/0: such values
// take EnhEdge's floor, so a flat image stays flat.
TEST_F(EnhanceEdges, NonPositiveOrNaNEpsKeepsAFlatImageFlat) {
  const int w = 12, h = 11;
  // Zero, negative and NaN eps must all fall back to the floor.
  for (double eps : {0.0, -0.5, std::nan("")}) {
    std::vector<int16_t> px(3 * w * h);
    for (int i = 0; i < w * h; ++i) {
      px[3 * i] = 1000;
      px[3 * i + 1] = -200;
      px[3 * i + 2] = 300;
    }
    const std::vector<int16_t> px0 = px;
    Settings s = sharp();
    s.eps = eps;
    ASSERT_EQ(run16s(px, 6 * w, w, h, s), 1);
    // The flat image must come back exactly, in all three samples.
    EXPECT_EQ(px, px0) << "eps " << eps;
  }
}

// ---- one channel through EnhEdge alone ----

TEST_F(EnhanceEdges, ChannelWithoutBlurKeepsSamples) {
  const int w = 9, h = 7;
  for (int spp : {1, 3, 4}) {
    std::vector<uint8_t> b = patterned<uint8_t>(static_cast<size_t>(spp) * w * h, 0, 255, 7);
    const std::vector<uint8_t> b0 = b;
    // Arguments are type, pointer, sample step, byte stride, w, h, detailWeight, eps, sigmaX,
    // sigmaY and gain. Sigmas of 0.3 and 0.4 mean no blur, so weight 3 and gain 50 change nothing.
    ASSERT_EQ(vx::enhanceEdgesChannel(0, b.data(), spp, spp * w, w, h, 3.0, 0.01, 0.3, 0.4, 50.0), 1);
    EXPECT_EQ(b, b0) << spp;
    std::vector<uint16_t> s = patterned<uint16_t>(static_cast<size_t>(spp) * w * h, 0, 65535, 8);
    const std::vector<uint16_t> s0 = s;
    // The processed sample is sample 1 when there are three or four.
    uint16_t* first = s.data() + (spp > 1 ? 1 : 0);
    // For 16-bit the byte stride is 2*spp*w. Sigmas of 0.2 and 0.1 again mean no blur.
    ASSERT_EQ(vx::enhanceEdgesChannel(1, first, spp, 2 * spp * w, w, h, 0.5, 0.01, 0.2, 0.1, 9.0), 1);
    for (size_t i = 0; i < s.size(); ++i) {
      const bool processed = spp == 1 || i % spp == 1;
      // Processed samples above 32768 are clamped to 32768, and all other samples stay untouched.
      EXPECT_EQ(s[i], processed ? std::min<uint16_t>(s0[i], 32768) : s0[i]) << spp << " " << i;
    }
  }
}

// With blur the channel is EnhEdge's result on the scaled samples, margin
// replicated; the other samples of each pixel stay.
TEST_F(EnhanceEdges, ChannelSharpensLikeEnhEdge) {
  const int w = 10, h = 9, m = 8;
  std::vector<uint8_t> b(3 * w * h);
  for (int i = 0; i < w * h; ++i) {
    b[3 * i] = 11;
    b[3 * i + 1] = static_cast<uint8_t>((i * 37) % 251);
    b[3 * i + 2] = 22;
  }
  Grid padded(w + 2 * m, h + 2 * m);
  for (int y = 0; y < h + 2 * m; ++y)
    for (int x = 0; x < w + 2 * m; ++x) {
      // Builds the reference input with an 8-pixel margin that repeats the nearest edge pixel.
      const int sx = std::min(std::max(x - m, 0), w - 1), sy = std::min(std::max(y - m, 0), h - 1);
      // Bytes are scaled by 1/255 for the reference.
      padded.at(x, y) = static_cast<float>(b[3 * (sy * w + sx) + 1]) * static_cast<float>(1.0 / 255.0);
    }
  const Grid want = vxtest::enhEdgeReference(padded, {1.2f, 0.9f, 0.02f, 4.f, 1000.f, 1.5f}).result;
  ASSERT_EQ(vx::enhanceEdgesChannel(0, b.data() + 1, 3, 3 * w, w, h, 1.5, 0.02, 1.2, 0.9, 4.0), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float v = want.at(x + m, y + m) * 255.f;
      // The expected byte is rounded to nearest and clamped to 0..255. EXPECT_NEAR then allows one
      // step of difference.
      const int expect = v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<int>(std::nearbyint(v)));
      EXPECT_NEAR(b[3 * (y * w + x) + 1], expect, 1) << x << "," << y;
      EXPECT_EQ(b[3 * (y * w + x)], 11);
      EXPECT_EQ(b[3 * (y * w + x) + 2], 22);
    }
}

// ---- refusals and failures ----

TEST_F(EnhanceEdges, RefusedCallsLeaveTheBufferAlone) {
  std::vector<uint8_t> b(4 * 8 * 8, 5);
  const std::vector<uint8_t> b0 = b;
  std::vector<int16_t> s(3 * 8 * 8, 5);
  // ARGB types other than 0 and 1 are refused, as is channel type 2.
  EXPECT_EQ(runARGB(2, b.data(), 32, 8, 8, sharp()), 0);
  EXPECT_EQ(runARGB(-1, b.data(), 32, 8, 8, sharp()), 0);
  EXPECT_EQ(vx::enhanceEdgesChannel(2, b.data(), 1, 8, 8, 8, 2, 0.01, 1.5, 1.5, 1), 0);
  // A sample step of 2 is refused for a channel.
  EXPECT_EQ(vx::enhanceEdgesChannel(0, b.data(), 2, 16, 8, 8, 2, 0.01, 1.5, 1.5, 1), 0);
  EXPECT_EQ(runARGB(0, b.data(), 31, 8, 8, sharp()), 0);  // rows would overlap
  EXPECT_EQ(run8u(b, 2, 32, 8, 8, sharp()), 0);           // pixels would overlap
  // A stride of 23 is below 3*8 = 24 bytes.
  EXPECT_EQ(run8u(b, 3, 23, 8, 8, sharp()), 0);
  EXPECT_EQ(runARGB(0, b.data(), 32, -8, 8, sharp()), 0);
  EXPECT_EQ(runARGB(0, nullptr, 32, 8, 8, sharp()), 0);
  EXPECT_EQ(runRGB(1, b.data(), 20, 8, 8, sharp()), 0);  // 20 samples < 3 x 8
  // A stride of 47 bytes is below the 48 that 8 pixels of 6 bytes need.
  EXPECT_EQ(run16s(s, 47, 8, 8, sharp()), 0);
  // None of the refused calls wrote to the byte buffer.
  EXPECT_EQ(b, b0);
  // Nothing to do is done.
  EXPECT_EQ(runARGB(0, nullptr, 0, 0, 8, sharp()), 1);
  EXPECT_EQ(run16s(s, 48, 8, 0, sharp()), 1);
  EXPECT_EQ(vx::enhanceEdgesChannel(1, nullptr, 4, 0, 0, 0, 2, 0.01, 1.5, 1.5, 1), 1);
  // One row needs no stride.
  EXPECT_EQ(runARGB(0, b.data(), 0, 8, 1, kQuiet), 1);
  EXPECT_EQ(b, b0);
}

// Every allocation failure throws MemoryException before a sample is
// written.
TEST_F(EnhanceEdges, AllocationFailuresLeaveTheBufferUnchanged) {
  const int w = 11, h = 10;
  Settings s = sharp();
  // Turns on every step: sharpening, chroma blur, shift and realignment.
  s.chromaSigmaX = 1.0;
  s.shiftX = 1;
  s.alignRadiusX = 2.0;
  const std::vector<uint8_t> bytes = patterned<uint8_t>(4 * w * h, 0, 255, 9);
  const std::vector<int16_t> shorts = patterned<int16_t>(3 * w * h, 0, 32767, 10);
  const std::vector<int32_t> ints = patterned<int32_t>(3 * w * h, 0, 1 << 20, 11);
  const std::vector<std::function<void(std::vector<uint8_t>&, std::vector<int16_t>&, std::vector<int32_t>&)>> calls = {
      [&](auto& b, auto&, auto&) { runRGB(0, b.data(), 3 * w, w, h, s); },
      [&](auto&, auto& sh, auto&) { runRGB(1, sh.data(), 3 * w, w, h, s); },
      [&](auto&, auto& sh, auto&) { run16s(sh, 6 * w, w, h, s); },
      [&](auto&, auto&, auto& in) { run32s(in, 12 * w, w, h, s); },
      [&](auto& b, auto&, auto&) { run8u(b, 4, 4 * w, w, h, s); },
      [&](auto& b, auto&, auto&) { runARGB(0, b.data(), 4 * w, w, h, s); },
      [&](auto&, auto& sh, auto&) { runARGB(1, sh.data(), 8 * w, w, h / 2, s); },
      [&](auto& b, auto&, auto&) { vx::enhanceEdgesChannel(0, b.data() + 2, 4, 4 * w, w, h, 2, 0.01, 1.5, 1.5, 3); },
      [&](auto&, auto& sh, auto&) { vx::enhanceEdgesChannel(1, sh.data(), 3, 6 * w, w, h, 2, 0.01, 1.5, 1.5, 3); },
  };
  for (size_t c = 0; c < calls.size(); ++c) {
    std::vector<uint8_t> b = bytes;
    std::vector<int16_t> sh = shorts;
    std::vector<int32_t> in = ints;
    const int allocations = vxtest::expectEachAllocationFailureThrows([&] {
      // When a MemoryException escapes, all three buffers must still equal their originals before
      // it is rethrown.
      try {
        calls[c](b, sh, in);
      } catch (const vx::MemoryException&) {
        EXPECT_EQ(b, bytes) << c;
        EXPECT_EQ(sh, shorts) << c;
        EXPECT_EQ(in, ints) << c;
        throw;
      }
      // After a run that succeeds, the buffers are reset so the next injected failure starts from
      // the originals.
      b = bytes;
      sh = shorts;
      in = ints;
    });
    // Each call must reach more than 3 allocations.
    EXPECT_GT(allocations, 3) << c;
  }
}

}  // namespace
