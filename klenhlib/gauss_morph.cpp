/*
 * Builds Gaussian-shaped integer masks and runs grey erosion or dilation with them.
 * morphGaussian_8u picks the radius, has creatGaussianMorph_32s fill a (2r + 1)-square mask
 * through allocSquareKernel, and hands that mask, anchored at its centre, to the prim morphology.
 * A scope guard frees the mask on every way out.
 */
#include "klenhlib/gauss_morph.h"

#include <algorithm>
#include <cmath>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"
#include "platform/prim/morph_mask.h"

namespace {

// Values at or beyond the int32 limits saturate before the cast, so 3e9f gives INT32_MAX.
int32_t truncToInt32(float v) {
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

struct MaskOwner {
  int32_t* p;
  ~MaskOwner() { prim::imageFree(p); }
};

}  // namespace

// The product is taken in 64 bits so that it cannot wrap before the check. It is requested as a
// single row, so the stride that comes back does not matter.
void* allocSquareKernel(int32_t size, int32_t elementBytes) {
  const int64_t bytes = static_cast<int64_t>(size) * size * elementBytes;
  if (bytes > INT32_MAX) kl::raise(kl::KLE_KERNEL_ALLOC);
  int32_t stride = 0;
  void* kernel = prim::imageMalloc(static_cast<int32_t>(bytes), 1, &stride);
  if (kernel == nullptr) kl::raise(kl::KLE_KERNEL_ALLOC);
  return kernel;
}

int32_t* creatGaussianMorph_32s(float sigma, int32_t size, int32_t value) {
  if (!(sigma > 0.0f) || size < 1) return nullptr;
  int32_t* mask = static_cast<int32_t*>(allocSquareKernel(size, sizeof(int32_t)));
  const float v = static_cast<float>(value);
#pragma omp parallel for schedule(static)
  // Each (x, y) writes only its own element, so the columns can be shared among threads. With size
  // 3, sigma 1 and value 255, the centre gives 0 and a corner gives trunc((e^-1 - 1) * 255) =
  // -161.
  for (int32_t x = 0; x < size; ++x)
    for (int32_t y = 0; y < size; ++y)
      mask[static_cast<int64_t>(y) * size + x] = truncToInt32((std::exp(gaussExponent(x, y, size, sigma)) - 1.0f) * v);
  return mask;
}

int32_t gaussMorphRadius(float sigma, int32_t width, int32_t height) {
  const int32_t cap = std::max<int32_t>(1, std::max(width, height) - 1);
  // Sigma 2 gives 3.49, so the radius is 3; on a 3 x 2 image the cap of 2 wins.
  const double r = 1.5 * static_cast<double>(sigma) + 0.49;
  if (!(r < static_cast<double>(cap))) return cap;  // also a NaN
  return std::max<int32_t>(1, static_cast<int32_t>(r));
}

prim::Status morphGaussian_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, prim::RoiSize roi,
                              float sigma, bool dilate) {
  const int64_t r = gaussMorphRadius(sigma, roi.width, roi.height);
  // A side whose square of int32 values exceeds 2 GiB cannot be allocated.
  if (2 * r + 1 > 23170) kl::raise(kl::KLE_KERNEL_ALLOC);
  const int32_t size = static_cast<int32_t>(2 * r + 1);
  MaskOwner mask{creatGaussianMorph_32s(sigma, size, dilate ? 255 : -255)};
  if (mask.p == nullptr) kl::raise(kl::KLE_KERNEL_ALLOC);
  const prim::RoiSize ms{size, size};
  // The anchor r is the centre of the odd side 2r + 1.
  const int32_t a = static_cast<int32_t>(r);
  const prim::Status s = dilate ? prim::dilateMask_8u(src, srcStep, dst, dstStep, roi, mask.p, ms, a, a)
                                : prim::erodeMask_8u(src, srcStep, dst, dstStep, roi, mask.p, ms, a, a);
  if (s == prim::kMemAllocErr) kl::raise(kl::KLE_KERNEL_ALLOC);
  return s;
}
