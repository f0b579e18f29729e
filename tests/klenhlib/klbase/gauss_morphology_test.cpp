/*
 * Tests dilateGaussian_8u and erodeGaussian_8u against a brute-force max or min of pixel plus mask
 * value over the whole square mask, with replicated borders, on random planes both into a separate
 * image and in place. It also checks the mask radius by spreading a lone bright pixel. Bad sigma,
 * mismatched sizes or a partial region of interest must return 0 and leave the destination as it
 * was. Image or heap allocation failures must raise KLE_KERNEL_ALLOC.
 */
#include "klenhlib/klbase/gauss_morphology.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "klenhlib/gauss_morph.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"

namespace {

using ref::Plane8;
using GaussMorphology = kltest::LeakChecked;

// min / max over the full (2r + 1)^2 mask of creatGaussianMorph_32s, border replicated.
Plane8 bruteForce(const Plane8& in, float sigma, bool dilate) {
  // Radius from sigma: 0.3 gives int(0.94) = 0, which is raised to 1. Sigma 2 gives int(3.49) = 3,
  // and sigma 5 gives int(7.99) = 7.
  const int r = std::max(1, static_cast<int>(1.5 * sigma + 0.49)), size = 2 * r + 1;
  int32_t* mask = creatGaussianMorph_32s(sigma, size, dilate ? 255 : -255);
  Plane8 out = in;
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      // Starts beyond any pixel-plus-mask sum, so the first sample always replaces it.
      int best = dilate ? -100000 : 100000;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
          // Clamping the coordinates replicates the edge rows and columns wherever the mask hangs
          // past the border.
          const int t = in.at(std::clamp(x + i, 0, in.w - 1), std::clamp(y + j, 0, in.h - 1)) +
                        mask[(j + r) * size + (i + r)];
          best = dilate ? std::max(best, t) : std::min(best, t);
        }
      // After the ±255 mask offset, sums can leave 0..255, so the result is clamped back to a
      // byte.
      out.at(x, y) = std::clamp(best, 0, 255);
    }
  prim::imageFree(mask);
  return out;
}

Plane8 randomPlane(std::mt19937& rng, int w, int h) {
  Plane8 p{w, h, std::vector<int>(w * h)};
  // About one pixel in four gets a random level and the rest stay 128, giving flat areas with
  // isolated spikes.
  for (int& v : p.v) v = rng() % 4 == 0 ? static_cast<int>(rng() % 256) : 128;
  return p;
}

TEST_F(GaussMorphology, MatchesBruteForceOverTheMask) {
  std::mt19937 rng(21);
  // Includes a single pixel and a single column, narrower than any mask, so most of each
  // neighbourhood is replicated border.
  const int sizes[][2] = {{1, 1}, {1, 7}, {2, 2}, {9, 6}, {25, 19}};
  for (auto& s : sizes)
    for (float sigma : {0.3f, 1.0f, 2.0f, 5.0f})
      for (bool dilate : {true, false}) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " sigma " << sigma << " dilate " << dilate);
        const Plane8 in = randomPlane(rng, s[0], s[1]);
        GIMG<unsigned char> src(s[0], s[1]), dst(s[0], s[1]);
        ref::fill8(src, in);
        EXPECT_EQ(dilate ? dilateGaussian_8u(src, dst, sigma) : erodeGaussian_8u(src, dst, sigma), 1);
        EXPECT_EQ(ref::read8(dst).v, bruteForce(in, sigma, dilate).v);
        EXPECT_EQ(ref::read8(src).v, in.v) << "source untouched";
        // In place gives the same.
        EXPECT_EQ(dilate ? dilateGaussian_8u(src, src, sigma) : erodeGaussian_8u(src, src, sigma), 1);
        EXPECT_EQ(ref::read8(src).v, ref::read8(dst).v);
      }
}

TEST_F(GaussMorphology, RadiusOfThePart) {
  // sigma 0.3 uses r = 1: a lone bright pixel spreads to its 8 neighbours
  // only; sigma 2 uses r = 3: it reaches 3 pixels away and no further.
  for (auto [sigma, r] : {std::pair<float, int>{0.3f, 1}, {2.0f, 3}}) {
    Plane8 in{15, 15, std::vector<int>(225, 0)};
    in.at(7, 7) = 255;
    GIMG<unsigned char> src(15, 15), dst(15, 15);
    ref::fill8(src, in);
    ASSERT_EQ(dilateGaussian_8u(src, dst, sigma), 1);
    const Plane8 out = ref::read8(dst);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 15; ++x) {
        const bool inside = std::abs(x - 7) <= r && std::abs(y - 7) <= r;
        if (!inside) {
          EXPECT_EQ(out.at(x, y), 0) << x << "," << y;
        }
      }
    EXPECT_GT(out.at(7 + r, 7), 0) << sigma;
    EXPECT_GT(out.at(7 + r, 7 + r), 0) << sigma;
  }
}

TEST_F(GaussMorphology, RefusesAndLeavesTheDestinationUnchanged) {
  GIMG<unsigned char> src(6, 5), dst(6, 5), small(5, 5);
  ref::fill8(src, Plane8{6, 5, std::vector<int>(30, 200)});
  ref::fill8(dst, Plane8{6, 5, std::vector<int>(30, 9)});
  for (float sigma : {0.0f, -1.0f, NAN}) {
    EXPECT_EQ(dilateGaussian_8u(src, dst, sigma), 0);
    EXPECT_EQ(erodeGaussian_8u(src, dst, sigma), 0);
  }
  EXPECT_EQ(dilateGaussian_8u(src, small, 1.0f), 0) << "sizes differ";
  // Shifting the ROI by one pixel leaves it smaller than the image, which the filters refuse.
  // resetROI restores the whole image before it is read back.
  dst.shiftROI(1, 1);
  EXPECT_EQ(erodeGaussian_8u(src, dst, 1.0f), 0) << "region of interest not whole";
  dst.resetROI();
  // Every refused call must have left dst at its fill value of 9.
  EXPECT_EQ(ref::read8(dst).v, std::vector<int>(30, 9));
}

TEST_F(GaussMorphology, AllocationFailuresRaiseTheKernelCode) {
  GIMG<unsigned char> src(6, 5), dst(6, 5);
  struct Case {
    bool image, heap;
  } cases[] = {{true, false}, {false, true}};
  // Each case makes one kind of allocation fail, and either kind must surface as KLE_KERNEL_ALLOC.
  // reset turns the switches off before the next case.
  for (const Case& c : cases) {
    if (c.image) prim::fault::failImageAllocations(1, -1);
    if (c.heap) prim::fault::failHeapAllocations(1, -1);
    int code = 0;
    try {
      dilateGaussian_8u(src, dst, 2.0f);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    prim::fault::reset();
    EXPECT_EQ(code, kl::KLE_KERNEL_ALLOC);
  }
}

}  // namespace
