/*
 * Tests the Gaussian morphology mask builder, its radius rule and the 8-bit morphology that uses
 * it. Mask values are checked three ways: against a single-precision rewrite of the formula,
 * against a double-precision form that divides the squared distance by 2 sigma, and against one
 * worked 3 x 3 example. Bad arguments and allocation failures are driven through the allocator's
 * fault hooks. morphGaussian_8u is compared with a brute-force maximum or minimum over the full,
 * uncapped mask with edge pixels repeated. Masks are held in MaskPtr so each test releases them
 * through prim::imageFree under the LeakChecked fixture.
 */
#include "klenhlib/gauss_morph.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"

namespace {

using GaussMorph = kltest::LeakChecked;

// Deleter that lets unique_ptr return a mask with prim::imageFree rather than delete.
struct MaskFree {
  void operator()(int32_t* p) const { prim::imageFree(p); }
};
using MaskPtr = std::unique_ptr<int32_t, MaskFree>;

// The formula, single precision, written out again.
int32_t formula(float sigma, int32_t size, int32_t value, int x, int y) {
  // Centre coordinate of the square: 1 for size 3 and 2.5 for size 6, so an even mask has no
  // element exactly at the centre and no zero.
  const float m = size * 0.5f - 0.5f;
  const float dx = x - m, dy = y - m;
  // Sigma divides the squared distance directly; for size 3, sigma 1, a corner has d² = 2 and arg
  // = -1.
  const float arg = -0.5f * (dx * dx + dy * dy) / sigma;
  // Subtracting 1 puts 0 at the centre, and the int cast truncates toward zero: (e^-0.5 - 1) * 255
  // = -100.3 gives -100.
  return static_cast<int32_t>((std::exp(arg) - 1.0f) * static_cast<float>(value));
}

TEST_F(GaussMorph, ExampleOfSigmaOneSizeThree) {
  MaskPtr m(creatGaussianMorph_32s(1.0f, 3, 255));
  ASSERT_TRUE(m);
  // trunc((e^-0.5 - 1) * 255) = -100 at the sides, trunc((e^-1 - 1) * 255) = -161 at the corners.
  const std::vector<int32_t> want = {-161, -100, -161, -100, 0, -100, -161, -100, -161};
  // The mask is size * size values, row after row, read straight from the returned pointer.
  EXPECT_EQ(std::vector<int32_t>(m.get(), m.get() + 9), want);
}

TEST_F(GaussMorph, SigmaIsAVarianceAndTheFormulaHoldsEverywhere) {
  // Cases include a negative value (the erosion mask, all elements non-negative), an even size,
  // size 1 and a sigma below 1.
  struct Case {
    float sigma;
    int32_t size, value;
  } cases[] = {{1.0f, 3, 255}, {2.0f, 7, 255}, {2.0f, 7, -255}, {0.34f, 3, 255}, {10.0f, 31, 255}, {3.0f, 6, 100},
               {0.5f, 1, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sigma << " " << c.size << " " << c.value);
    MaskPtr m(creatGaussianMorph_32s(c.sigma, c.size, c.value));
    ASSERT_TRUE(m);
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        const int32_t v = m.get()[y * c.size + x];
        EXPECT_EQ(v, formula(c.sigma, c.size, c.value, x, y));
        // Element (x, y) must equal element (y, x).
        EXPECT_EQ(v, m.get()[x * c.size + y]) << "symmetric";
        // exp(-d^2 / (2 sigma)), not exp(-d^2 / (2 sigma^2)): checked in double.
        const double d2 = std::pow(x - (c.size - 1) / 2.0, 2) + std::pow(y - (c.size - 1) / 2.0, 2);
        // A tolerance of 1 absorbs the truncation and the single- versus double-precision
        // difference.
        EXPECT_NEAR(v, (std::exp(-d2 / (2.0 * c.sigma)) - 1.0) * c.value, 1.0);
      }
  }
  // One element at distance 1 from the centre with sigma 4: exp(-1/8), not exp(-1/32).
  MaskPtr m(creatGaussianMorph_32s(4.0f, 3, 255));
  EXPECT_EQ(m.get()[1], static_cast<int32_t>((std::exp(-0.125f) - 1.0f) * 255.0f));
}

TEST_F(GaussMorph, RefusesBadSigmaAndSizeAndReportsAllocationFailure) {
  // Counting live blocks before and after shows the five refusals allocate nothing.
  const long before = prim::fault::liveImageBlocks();
  EXPECT_EQ(creatGaussianMorph_32s(0.0f, 3, 255), nullptr);
  EXPECT_EQ(creatGaussianMorph_32s(-1.0f, 3, 255), nullptr);
  EXPECT_EQ(creatGaussianMorph_32s(NAN, 3, 255), nullptr);
  EXPECT_EQ(creatGaussianMorph_32s(1.0f, 0, 255), nullptr);
  EXPECT_EQ(creatGaussianMorph_32s(1.0f, -5, 255), nullptr);
  EXPECT_EQ(prim::fault::liveImageBlocks(), before) << "nothing allocated";
  // Arms the next image allocation to fail; the builder then raises KLE_KERNEL_ALLOC instead of
  // returning a mask.
  prim::fault::failImageAllocations(1);
  try {
    creatGaussianMorph_32s(1.0f, 3, 255);
    FAIL() << "no failure raised";
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_KERNEL_ALLOC);
  }
  try {
    creatGaussianMorph_32s(1.0f, 30000, 255);  // 3.6 GB of values
    FAIL() << "no failure raised";
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_KERNEL_ALLOC);
  }
}

// The cases show the radius as 1.5 sigma + 0.49 truncated (2.0 gives 3.49, so 3), never below 1
// (0.3 gives 0.94 yet 1) and capped one below the larger image side (9 x 4 gives 8, 50 x 60 gives
// 59).
TEST_F(GaussMorph, RadiusFollowsOnePointFiveSigmaAndIsCappedByTheImage) {
  struct Case {
    float sigma;
    int32_t w, h, r;
  } cases[] = {
      {0.34f, 100, 100, 1}, {0.3f, 100, 100, 1}, {2.0f, 100, 100, 3}, {10.0f, 100, 100, 15},
      {1.0f, 100, 100, 1},  // 1.99 truncates to 1
      {1.01f, 100, 100, 2}, {10.0f, 9, 4, 8}, {10.0f, 1, 1, 1},     {1e30f, 50, 60, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigma);
    EXPECT_EQ(gaussMorphRadius(c.sigma, c.w, c.h), c.r);
  }
}

// The capped radius changes nothing: compare with a brute-force dilation
// over the full, uncapped mask.
TEST_F(GaussMorph, CappedMorphologyEqualsTheFullMask) {
  // A fixed seed keeps the random image the same on every run.
  std::mt19937 rng(2);
  for (bool dilate : {true, false}) {
    const int w = 5, h = 3;
    const float sigma = 6.0f;  // r = 9, far beyond the image
    // Sigma 6 gives r = int(9.49) = 9 and a 19 x 19 mask, larger than the 5 x 3 image in both
    // directions.
    const int r = static_cast<int>(1.5 * sigma + 0.49), size = 2 * r + 1;
    std::vector<uint8_t> src(w * h), dst(w * h);
    for (auto& v : src) v = static_cast<uint8_t>(rng() % 256);
    ASSERT_EQ(morphGaussian_8u(src.data(), w, dst.data(), w, {w, h}, sigma, dilate), prim::kOk);
    // Dilation adds the non-positive 255 mask and takes the maximum; erosion adds the non-negative
    // -255 mask and takes the minimum.
    MaskPtr m(creatGaussianMorph_32s(sigma, size, dilate ? 255 : -255));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int best = dilate ? -100000 : 100000;
        for (int j = -r; j <= r; ++j)
          for (int i = -r; i <= r; ++i) {
            // Clamping the coordinates repeats the edge pixels for every offset that falls outside
            // the image.
            const int t = src[std::clamp(y + j, 0, h - 1) * w + std::clamp(x + i, 0, w - 1)] +
                          m.get()[(j + r) * size + (i + r)];
            best = dilate ? std::max(best, t) : std::min(best, t);
          }
        // The reference sum is saturated to 0..255 before it is compared with the 8-bit output.
        EXPECT_EQ(dst[y * w + x], std::clamp(best, 0, 255)) << x << "," << y;
      }
  }
}

TEST_F(GaussMorph, SameMaskOnOneThreadAndOnMany) {
  // The thread count is saved and restored so later tests keep their setting; 169 is the 13 x 13
  // mask.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  MaskPtr a(creatGaussianMorph_32s(3.0f, 13, 255));
  omp_set_num_threads(8);
  MaskPtr b(creatGaussianMorph_32s(3.0f, 13, 255));
  omp_set_num_threads(saved);
  EXPECT_EQ(std::vector<int32_t>(a.get(), a.get() + 169), std::vector<int32_t>(b.get(), b.get() + 169));
}

}  // namespace
