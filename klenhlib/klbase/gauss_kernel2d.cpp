#include "klenhlib/klbase/gauss_kernel2d.h"

#include <cmath>

#include "klenhlib/gauss_morph.h"

unsigned char* creatGaussian2D_8u(float sigma, int32_t size) {
  if (!(sigma > 0.0f) || size < 1) return nullptr;
  unsigned char* k = static_cast<unsigned char*>(allocSquareKernel(size, 1));
  // exp of a non-positive exponent is in (0, 1], so the products stay within 0 .. 255.
#pragma omp parallel for schedule(static)
  for (int32_t i = 0; i < size; ++i)
    for (int32_t j = 0; j < size; ++j)
      k[static_cast<int64_t>(i) * size + j] =
          static_cast<unsigned char>(255.0f * std::exp(gaussExponent(j, i, size, sigma)));
  return k;
}
