/*
 * Tests creatGaussian2D_8u, which returns a size by size byte kernel that the tests copy out and
 * free. The tests cover hand-worked small kernels and agreement with 255 exp(-r^2 / (2 sigma))
 * truncated. They also check symmetry, a 255 centre for odd sizes, equal output on one and on
 * eight OpenMP threads, null for bad arguments, and KLE_KERNEL_ALLOC raised when the kernel cannot
 * be allocated.
 */
#include "klenhlib/klbase/gauss_kernel2d.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"

namespace {

using GaussKernel2D = kltest::LeakChecked;

// Copies the size * size bytes and then frees the kernel with prim::imageFree, so no test leaves
// an image block alive.
std::vector<int> take(unsigned char* k, int size) {
  std::vector<int> v(k, k + size * size);
  prim::imageFree(k);
  return v;
}

TEST_F(GaussKernel2D, SmallKernelsByHand) {
  // Centre 255, edge neighbours trunc(255 e^-0.5) = 154, corners trunc(255 e^-1) = 93.
  EXPECT_EQ(take(creatGaussian2D_8u(1.0f, 3), 3), (std::vector<int>{93, 154, 93, 154, 255, 154, 93, 154, 93}));
  EXPECT_EQ(take(creatGaussian2D_8u(2.0f, 1), 1), std::vector<int>{255});
}

TEST_F(GaussKernel2D, FollowsTheFormulaWithSigmaUnsquared) {
  for (float sigma : {0.3f, 1.0f, 2.5f, 9.0f})
    for (int size : {1, 2, 5, 6, 11}) {
      SCOPED_TRACE(testing::Message() << sigma << " " << size);
      const std::vector<int> k = take(creatGaussian2D_8u(sigma, size), size);
      // The centre m sits half-way between pixels for even sizes. Size 2 gives m = 0.5, so each
      // cell has r^2 = 0.5, and sigma 1 gives trunc(255 e^-0.25) = 198.
      const float m = size * 0.5f - 0.5f;
      for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
          const float e = -0.5f * ((j - m) * (j - m) + (i - m) * (i - m)) / sigma;
          EXPECT_EQ(k[i * size + j], static_cast<int>(255.0f * std::exp(e)));
          EXPECT_EQ(k[i * size + j], k[j * size + i]);
          EXPECT_EQ(k[i * size + j], k[(size - 1 - i) * size + (size - 1 - j)]);
          // 255 exp(-r^2 / (2 sigma)), checked in double within the truncation.
          const double r2 = (j - m) * (j - m) + (i - m) * (i - m);
          // Truncation puts each value in (exact - 1, exact], so it lies within 0.5 of exact -
          // 0.5. The extra 0.01 absorbs float rounding.
          EXPECT_NEAR(k[i * size + j], 255.0 * std::exp(-r2 / (2.0 * sigma)) - 0.5, 0.51);
        }
      if (size % 2 == 1) {
        EXPECT_EQ(k[(size / 2) * size + size / 2], 255);
      }
    }
}

TEST_F(GaussKernel2D, SameOnOneThreadAndOnMany) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  const std::vector<int> a = take(creatGaussian2D_8u(4.0f, 17), 17);
  omp_set_num_threads(8);
  const std::vector<int> b = take(creatGaussian2D_8u(4.0f, 17), 17);
  // Restoring the saved count keeps later tests on the thread count they started with.
  omp_set_num_threads(saved);
  EXPECT_EQ(a, b);
}

TEST_F(GaussKernel2D, RefusesBadArgumentsAndRaisesOnAllocationFailure) {
  EXPECT_EQ(creatGaussian2D_8u(0.0f, 3), nullptr);
  EXPECT_EQ(creatGaussian2D_8u(-2.0f, 3), nullptr);
  EXPECT_EQ(creatGaussian2D_8u(NAN, 3), nullptr);
  EXPECT_EQ(creatGaussian2D_8u(1.0f, 0), nullptr);
  EXPECT_EQ(creatGaussian2D_8u(1.0f, -3), nullptr);
  for (int size : {3, 50000}) {  // 50000^2 bytes do not fit the allocator's 32-bit size
    prim::fault::failImageAllocations(1);
    int code = 0;
    // code stays 0 when nothing is thrown, so a call that returns instead of raising fails the
    // expectation.
    try {
      creatGaussian2D_8u(1.0f, size);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    // Resetting right after the call lets the next size and later code allocate normally.
    prim::fault::reset();
    EXPECT_EQ(code, kl::KLE_KERNEL_ALLOC) << size;
  }
}

}  // namespace
