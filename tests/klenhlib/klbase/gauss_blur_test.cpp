/*
 * Tests the separable Gaussian blur for float images, the tables and builders for its 1-D kernels,
 * and the copying of outer border strips. Tap counts come from a table indexed by sigma. The float
 * kernel is normalised, while the int16 kernel is scaled so that its centre tap equals the given
 * value. gaussianBlur_32f is compared with a direct 2-D convolution where both kernels fit and
 * with a single 1-D pass where only one fits. Refusals and work-image allocation failures must
 * leave the image untouched. The strip copiers are checked on zeroed destinations whose copied
 * pixels reveal their source positions.
 */
#include "klenhlib/klbase/gauss_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../dravel_reference.h"
#include "platform/prim/alloc.h"

namespace {

using GaussBlur = kltest::LeakChecked;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The kernel sizes by sigma, as tabled: {upper end of the range, vertical, horizontal}.
int tabledTaps(float sigma, bool vertical) {
  // Each row holds the upper end of a sigma range (exclusive), then the vertical and horizontal
  // tap counts. The first row whose upper end exceeds sigma is used; sigma 2.49 gives 11 vertical
  // and 9 horizontal taps.
  struct Row {
    float below;
    int v, h;
  } rows[] = {{1.0f, 5, 5}, {1.5f, 7, 5}, {2.0f, 9, 7}, {2.5f, 11, 9}, {3.0f, 13, 11}, {3.5f, 15, 13}, {4.0f, 17, 15}};
  // Written as !(sigma > 0.4) so that NaN also gets 0 taps, meaning no blur in that direction.
  if (!(sigma > 0.4f)) return 0;
  for (const Row& r : rows)
    if (sigma < r.below) return vertical ? r.v : r.h;
  // Sigma 4 and above, infinity included, takes 17 taps both ways.
  return 17;
}

// Normalised Gaussian taps centred on count / 2, in double.
std::vector<double> refKernel(int count, double sigma) {
  std::vector<double> k(count);
  double sum = 0;
  // count / 2 is integer division, so an even count is off-centre: 4 taps cover offsets -2 .. 1.
  // This reference divides by sigma squared.
  for (int i = 0; i < count; ++i) sum += k[i] = std::exp(-0.5 * (i - count / 2) * (i - count / 2) / (sigma * sigma));
  // Dividing by the sum makes the taps add up to 1.
  for (double& v : k) v /= sum;
  return k;
}

void fill(GIMG<float>& img, unsigned seed) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) *img.pixel(x, y) = static_cast<float>(((x * 73 + y * 151 + seed) * 2654435761u) % 1000) / 999.0f;
}

// Reads through pixel() so row padding never enters a comparison.
std::vector<float> snapshot(const GIMG<float>& img) {
  std::vector<float> v;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) v.push_back(*img.pixel(x, y));
  return v;
}

TEST_F(GaussBlur, KernelSizesFollowTheTable) {
  // Values sit on both sides of every table boundary, with infinite, too-small, negative and NaN
  // sigmas at the end.
  const float sigmas[] = {0.41f, 0.5f, 0.99f, 1.0f, 1.2f, 1.49f, 1.5f, 1.99f, 2.0f, 2.49f, 2.5f, 2.99f, 3.0f,
                          3.49f, 3.5f, 3.99f, 4.0f, 4.5f, 5.0f, 100.0f, 1e30f, kInf, 0.4f, 0.3f, 0.0f, -1.0f, kNaN};
  for (float s : sigmas) {
    EXPECT_EQ(gaussBlurTapsVertical(s), tabledTaps(s, true)) << s;
    EXPECT_EQ(gaussBlurTapsHorizontal(s), tabledTaps(s, false)) << s;
  }
}

TEST_F(GaussBlur, FloatKernelsSumToOneAndAreSymmetric) {
  const float five[5] = {0.054489f, 0.244201f, 0.402620f, 0.244201f, 0.054489f};
  float k[17];
  ASSERT_EQ(creatGaussian1D_32f(k, 5, 1.0f), 1);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(k[i], five[i], 1e-6) << i;
  for (int count = 1; count <= 17; ++count)
    for (float sigma : {0.3f, 0.8f, 1.0f, 2.7f, 6.0f}) {
      ASSERT_EQ(creatGaussian1D_32f(k, count, sigma), 1);
      const std::vector<double> want = refKernel(count, sigma);
      double sum = 0;
      for (int i = 0; i < count; ++i) {
        sum += k[i];
        EXPECT_NEAR(k[i], want[i], 2e-7) << count << " taps, sigma " << sigma << ", tap " << i;
        // Exact mirror symmetry holds only for odd counts, since an even count has no centre tap.
        if (count % 2 == 1) {
          EXPECT_EQ(k[i], k[count - 1 - i]);
        }
      }
      EXPECT_NEAR(sum, 1.0, 2e-6);
    }
  // An even count centres on count / 2: four taps cover offsets -2 .. 1.
  ASSERT_EQ(creatGaussian1D_32f(k, 4, 1.0f), 1);
  // With offsets -2 .. 1, taps 1 and 3 are both at distance 1, tap 0 at distance 2 is smaller and
  // tap 2 at the centre is larger.
  EXPECT_EQ(k[1], k[3]);
  EXPECT_LT(k[0], k[1]);
  EXPECT_GT(k[2], k[1]);
  // An infinite sigma is flat.
  ASSERT_EQ(creatGaussian1D_32f(k, 4, kInf), 1);
  // An infinite sigma makes every exponent 0, so the four taps are equal at 1/4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(k[i], 0.25f);
}

TEST_F(GaussBlur, IntegerKernels) {
  int16_t k[17];
  // The return value is the sum of the stored taps: trunc(e^-0.5 * 256) = 155 and trunc(e^-2 *
  // 256) = 34, giving 34 + 155 + 256 + 155 + 34 = 634.
  EXPECT_EQ(creatGaussian1D_16s(k, 5, 1.0f, 256), 634);
  const int16_t want[5] = {34, 155, 256, 155, 34};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(k[i], want[i]);
  // trunc(exp(-d^2 / 8) * 1000) for d = -3 .. 3.
  EXPECT_EQ(creatGaussian1D_16s(k, 7, 2.0f, 1000), 324 + 606 + 882 + 1000 + 882 + 606 + 324);
  EXPECT_EQ(k[0], 324);
  EXPECT_EQ(k[3], 1000);
  // Beyond the 16-bit range the values saturate; the sum is of what was stored.
  EXPECT_EQ(creatGaussian1D_16s(k, 1, 1.0f, 40000), 32767);
  EXPECT_EQ(k[0], 32767);
  EXPECT_EQ(creatGaussian1D_16s(k, 1, 1.0f, -40000), -32768);
  EXPECT_EQ(k[0], -32768);
}

TEST_F(GaussBlur, KernelBuildersRefuseWhatHasNoGaussian) {
  struct Case {
    int32_t count;
    float sigma;
  } cases[] = {{0, 1.0f}, {-3, 1.0f}, {5, 0.0f}, {5, -1.0f}, {5, kNaN}, {5, 1e-30f}, {5, -kInf}};
  for (const Case& t : cases) {
    float k[5] = {7, 7, 7, 7, 7};
    int16_t k16[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(creatGaussian1D_32f(k, t.count, t.sigma), 0) << t.count << " " << t.sigma;
    EXPECT_EQ(creatGaussian1D_16s(k16, t.count, t.sigma, 256), 0) << t.count << " " << t.sigma;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(k[i], 7.0f);
      EXPECT_EQ(k16[i], 7);
    }
  }
  EXPECT_EQ(creatGaussian1D_32f(nullptr, 5, 1.0f), 0);
}

// The blur against a direct 2-D convolution with the outer product of the two
// kernels, and the borders against the one-dimensional passes.
TEST_F(GaussBlur, MatchesTheDirectConvolutionInsideAndThePassesAtTheBorders) {
  struct Case {
    float sigmaX, sigmaY;
  } cases[] = {{1.0f, 1.0f}, {0.7f, 2.2f}, {2.6f, 0.5f}, {5.0f, 5.0f}, {0.3f, 1.0f}, {1.0f, 0.3f}, {1.7f, 3.1f}};
  const int w = 29, h = 23;
  for (const Case& t : cases) {
    GIMG<float> img(w, h);
    fill(img, 7);
    const std::vector<float> in = snapshot(img);
    auto I = [&](int x, int y) { return static_cast<double>(in[y * w + x]); };
    // A tap count of 0 means that direction is not blurred; the one-element kernel {1.0} stands
    // for the identity.
    const int tv = tabledTaps(t.sigmaY, true), th = tabledTaps(t.sigmaX, false);
    const int rv = tv / 2, rh = th / 2;
    const std::vector<double> kv = tv ? refKernel(tv, t.sigmaY) : std::vector<double>{1.0};
    const std::vector<double> kh = th ? refKernel(th, t.sigmaX) : std::vector<double>{1.0};

    // The return value is the larger radius: sigmas 1, 1 give 7 vertical and 5 horizontal taps, so
    // radii 3 and 2, and 3 is returned.
    EXPECT_EQ(gaussianBlur_32f(img, t.sigmaX, t.sigmaY), std::max(rv, rh));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // rowInside means the full vertical kernel fits around y, and colInside the same for the
        // horizontal kernel around x. Border rows get only the horizontal pass, border columns
        // only the vertical pass, and corners keep their input.
        const bool rowInside = y >= rv && y < h - rv, colInside = x >= rh && x < w - rh;
        double want = 0;
        if (rowInside && colInside) {
          for (size_t i = 0; i < kv.size(); ++i)
            for (size_t j = 0; j < kh.size(); ++j) want += kv[i] * kh[j] * I(x - rh + int(j), y - rv + int(i));
        } else if (colInside) {
          for (size_t j = 0; j < kh.size(); ++j) want += kh[j] * I(x - rh + int(j), y);
        } else if (rowInside) {
          for (size_t i = 0; i < kv.size(); ++i) want += kv[i] * I(x, y - rv + int(i));
        } else {
          EXPECT_EQ(*img.pixel(x, y), in[y * w + x]) << "corner " << x << "," << y;
          continue;
        }
        // 2e-6 allows for float accumulation against the double reference.
        EXPECT_NEAR(*img.pixel(x, y), want, 2e-6) << "sigmas " << t.sigmaX << "/" << t.sigmaY << " at " << x << "," << y;
      }
  }
}

TEST_F(GaussBlur, SmallSigmasLeaveTheImageAloneWithoutAllocating) {
  for (float s : {0.4f, 0.0f, -2.0f, kNaN}) {
    GIMG<float> img(6, 6);
    fill(img, 3);
    const std::vector<float> in = snapshot(img);
    // Both allocators are armed to fail, so any work image would raise an error; sigmas of 0.4 or
    // below and NaN must return 0 without one.
    prim::fault::failImageAllocations(1, -1);
    prim::fault::failHeapAllocations(1, -1);
    EXPECT_EQ(gaussianBlur_32f(img, s, s), 0) << s;
    // The hooks are disarmed before the next image is built.
    prim::fault::reset();
    EXPECT_EQ(snapshot(img), in);
  }
}

TEST_F(GaussBlur, VerticalOnlyKeepsItsBorderRows) {
  GIMG<float> img(8, 12);
  fill(img, 5);
  const std::vector<float> in = snapshot(img);
  // Sigma 0.3 gives no horizontal pass and sigma 1 gives 7 vertical taps (radius 3), so rows 0-2
  // and 9-11 keep their input.
  EXPECT_EQ(gaussianBlur_32f(img, 0.3f, 1.0f), 3);
  const std::vector<float> out = snapshot(img);
  for (int y : {0, 1, 2, 9, 10, 11})
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[y * 8 + x], in[y * 8 + x]) << x << "," << y;
  EXPECT_NE(out[5 * 8 + 4], in[5 * 8 + 4]);
}

TEST_F(GaussBlur, SizesAndRegionsItCannotServeAreRefused) {
  struct Case {
    // Each blurred direction needs at least its tap count of pixels: 20 x 6 with 7 vertical taps
    // and 16 x 16 with 17 horizontal taps are refused, while 1 x 5 with 5 vertical taps and 17 x
    // 17 with 17 taps succeed.
    int32_t w, h;
    float sigmaX, sigmaY;
    int32_t want;
  } cases[] = {
      {1, 1, 1.0f, 1.0f, prim::kSizeErr},   {20, 1, 1.0f, 1.0f, prim::kSizeErr}, {4, 20, 1.0f, 0.0f, prim::kSizeErr},
      {20, 6, 0.0f, 1.0f, prim::kSizeErr},  {5, 5, 1.0f, 1.0f, prim::kSizeErr},  {16, 16, kInf, 0.0f, prim::kSizeErr},
      {20, 1, 1.0f, 0.0f, 2},               {1, 5, 0.0f, 0.5f, 2},               {5, 7, 1.0f, 1.0f, 3},
      {17, 17, kInf, kInf, 8},
  };
  for (const Case& t : cases) {
    GIMG<float> img(t.w, t.h);
    fill(img, 11);
    const std::vector<float> in = snapshot(img);
    EXPECT_EQ(gaussianBlur_32f(img, t.sigmaX, t.sigmaY), t.want) << t.w << "x" << t.h;
    const std::vector<float> out = snapshot(img);
    // For the negative codes in these cases the image must not have changed.
    if (t.want < 0) {
      EXPECT_EQ(out, in) << t.w << "x" << t.h;
    }
    // Every output must be finite, even with infinite sigmas.
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
  }
  // One row blurred horizontally: the inner columns take the row kernel.
  GIMG<float> row(9, 1);
  // A unit impulse at column 4 reproduces the 5-tap kernel itself on columns 2 .. 6.
  for (int x = 0; x < 9; ++x) *row.pixel(x, 0) = x == 4 ? 1.0f : 0.0f;
  ASSERT_EQ(gaussianBlur_32f(row, 1.0f, 0.0f), 2);
  const std::vector<double> k = refKernel(5, 1.0);
  for (int x = 2; x <= 6; ++x) EXPECT_NEAR(*row.pixel(x, 0), k[x - 2], 1e-7);

  GIMG<float> shifted(20, 20);
  fill(shifted, 2);
  const std::vector<float> in = snapshot(shifted);
  shifted.shiftROI(1, 1);
  // A shifted region, and below it a narrowed roiWidth, both return kBadArgErr and leave the
  // pixels unchanged.
  EXPECT_EQ(gaussianBlur_32f(shifted, 1.0f, 1.0f), prim::kBadArgErr);
  shifted.resetROI();
  shifted.roiWidth = 10;
  EXPECT_EQ(gaussianBlur_32f(shifted, 1.0f, 1.0f), prim::kBadArgErr);
  EXPECT_EQ(snapshot(shifted), in);
}

TEST_F(GaussBlur, WorkImageFailureRaisesItsCodeBeforeTouchingTheImage) {
  struct Case {
    int32_t w, h;
    float sigmaX, sigmaY;
    int code;
  } cases[] = {{20, 20, 1.0f, 1.0f, kl::KLE_IMAGE_ALLOC},
               {3001, 5, 1.0f, 0.0f, kl::KLE_IMAGE_WIDTH},
               {5, 3001, 0.0f, 1.0f, kl::KLE_IMAGE_HEIGHT}};
  for (const Case& t : cases) {
    GIMG<float> img(t.w, t.h);
    fill(img, 9);
    const std::vector<float> in = snapshot(img);
    prim::fault::failImageAllocations(1, -1);
    prim::fault::failHeapAllocations(1, -1);
    int code = 0;
    try {
      gaussianBlur_32f(img, t.sigmaX, t.sigmaY);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    prim::fault::reset();
    EXPECT_EQ(code, t.code) << t.w << "x" << t.h;
    // The image is unchanged, so the work image is requested before any pixel is written.
    EXPECT_EQ(snapshot(img), in);
  }
}

// ---- outer strips ----

template <class T>
void fillStrips(GIMG<T>& s, GIMG<T>& d) {
  // The destination is zeroed and the source holds 1 + x + 10y, so any non-zero destination pixel
  // shows exactly which source pixel was copied there.
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) *d.pixel(x, y) = T(0);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) *s.pixel(x, y) = T(1 + x + 10 * y);
}

TEST_F(GaussBlur, BorderStripsCopyOnlyTheirStrips) {
  struct Case {
    int32_t top, bottom, left, right;
  } cases[] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 2}, {1, 2, 1, 3}, {6, 0, 0, 0}, {0, 0, 0, 0}, {4, 4, 5, 5}};
  for (const Case& t : cases) {
    GIMG<float> s(8, 6), d(9, 7);
    fillStrips(s, d);
    EXPECT_EQ(copyBorderStrips_32f(s, d, t.top, t.bottom, t.left, t.right), prim::kOk);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) {
        // The destination is one column and one row larger than the source; the extra column and
        // row must stay 0.
        const bool inSource = x < 8 && y < 6;
        const bool strip = inSource && (y < t.top || y >= 6 - t.bottom || x < t.left || x >= 8 - t.right);
        EXPECT_EQ(*d.pixel(x, y), strip ? float(1 + x + 10 * y) : 0.0f)
            << t.top << t.bottom << t.left << t.right << " at " << x << "," << y;
      }
  }
}

template <class T>
void checkStrips16() {
  GIMG<T> s(7, 5), d(7, 5);
  fillStrips(s, d);
  EXPECT_EQ(copyBorderStrips_16s(s, d, 2, 1), prim::kOk);  // 2 columns each side, 1 row each side
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool strip = y < 1 || y >= 4 || x < 2 || x >= 5;
      EXPECT_EQ(*d.pixel(x, y), strip ? T(1 + x + 10 * y) : T(0)) << x << "," << y;
    }
  fillStrips(s, d);
  EXPECT_EQ(copyBorderStrips_16s(s, d, 0, 0), prim::kOk);
  EXPECT_EQ(*d.pixel(0, 0), T(0));
  // A negative width returns kBadArgErr and 8 columns per side on a 7-wide image returns kSizeErr;
  // both write nothing.
  EXPECT_EQ(copyBorderStrips_16s(s, d, -1, 1), prim::kBadArgErr);
  EXPECT_EQ(copyBorderStrips_16s(s, d, 8, 1), prim::kSizeErr);
  EXPECT_EQ(*d.pixel(0, 0), T(0));
}

TEST_F(GaussBlur, BorderStripsOfSixteenBitImages) {
  checkStrips16<short>();
  checkStrips16<unsigned short>();
}

TEST_F(GaussBlur, BorderStripsRefuseWhatDoesNotFit) {
  struct Case {
    int32_t sw, sh, dw, dh;
    int32_t top, bottom, left, right;
    bool shiftSource, shiftDestination;
    // Refused cases: negative strips (kBadArgErr), a strip larger than its side (7 rows of 6, 9
    // columns of 8), a destination narrower or shorter than the source (all kSizeErr), and a
    // shifted region in either image (kBadArgErr). None of them may write to the destination.
    int32_t want;
  } cases[] = {
      {8, 6, 8, 6, -1, 0, 0, 0, false, false, prim::kBadArgErr}, {8, 6, 8, 6, 0, 0, 0, -2, false, false, prim::kBadArgErr},
      {8, 6, 8, 6, 7, 0, 0, 0, false, false, prim::kSizeErr},    {8, 6, 8, 6, 0, 0, 9, 0, false, false, prim::kSizeErr},
      {8, 6, 7, 6, 1, 0, 0, 0, false, false, prim::kSizeErr},    {8, 6, 8, 5, 1, 0, 0, 0, false, false, prim::kSizeErr},
      {8, 6, 8, 6, 1, 0, 0, 0, true, false, prim::kBadArgErr},   {8, 6, 8, 6, 1, 0, 0, 0, false, true, prim::kBadArgErr},
  };
  for (const Case& t : cases) {
    GIMG<float> s(t.sw, t.sh), d(t.dw, t.dh);
    fillStrips(s, d);
    if (t.shiftSource) s.shiftROI(1, 0);
    if (t.shiftDestination) d.shiftROI(0, 1);
    EXPECT_EQ(copyBorderStrips_32f(s, d, t.top, t.bottom, t.left, t.right), t.want);
    for (int y = 0; y < t.dh; ++y)
      for (int x = 0; x < t.dw; ++x) EXPECT_EQ(*d.pixel(x, y), 0.0f);
  }
}

}  // namespace
