#include "filters/gauss_kernel7.h"

#include <cmath>

namespace vx {
namespace {

// Row k: exp(-i^2 / (2 sigma^2)) for i = -3 .. 3 with sigma = 0.5 + 0.1 k,
// normalised to sum 1 and rounded to four decimals.
const float kGaussKernels7[kGaussKernel7Rows][7] = {
    {0.0f, 0.0003f, 0.1065f, 0.7866f, 0.1065f, 0.0003f, 0.0f},        // sigma 0.5
    {0.0f, 0.0026f, 0.1655f, 0.6638f, 0.1655f, 0.0026f, 0.0f},        // sigma 0.6
    {0.0001f, 0.0096f, 0.2054f, 0.5698f, 0.2054f, 0.0096f, 0.0001f},  // sigma 0.7
    {0.0004f, 0.0219f, 0.2283f, 0.4987f, 0.2283f, 0.0219f, 0.0004f},  // sigma 0.8
    {0.0017f, 0.0375f, 0.2391f, 0.4433f, 0.2391f, 0.0375f, 0.0017f},  // sigma 0.9
    {0.0044f, 0.054f, 0.242f, 0.3991f, 0.242f, 0.054f, 0.0044f},      // sigma 1.0
    {0.0088f, 0.0695f, 0.2402f, 0.363f, 0.2402f, 0.0695f, 0.0088f},   // sigma 1.1
    {0.0146f, 0.0831f, 0.2356f, 0.3333f, 0.2356f, 0.0831f, 0.0146f},  // sigma 1.2
    {0.0215f, 0.0945f, 0.2296f, 0.3087f, 0.2296f, 0.0945f, 0.0215f},  // sigma 1.3
    {0.029f, 0.1038f, 0.2232f, 0.288f, 0.2232f, 0.1038f, 0.029f},     // sigma 1.4
    {0.0366f, 0.1113f, 0.2167f, 0.2707f, 0.2167f, 0.1113f, 0.0366f},  // sigma 1.5
    {0.0441f, 0.1172f, 0.2106f, 0.256f, 0.2106f, 0.1172f, 0.0441f},   // sigma 1.6
    {0.0513f, 0.1219f, 0.2049f, 0.2436f, 0.2049f, 0.1219f, 0.0513f},  // sigma 1.7
    {0.0581f, 0.1257f, 0.1997f, 0.233f, 0.1997f, 0.1257f, 0.0581f},   // sigma 1.8
    {0.0644f, 0.1287f, 0.195f, 0.2239f, 0.195f, 0.1287f, 0.0644f},    // sigma 1.9
    {0.0702f, 0.1311f, 0.1907f, 0.2161f, 0.1907f, 0.1311f, 0.0702f},  // sigma 2.0
    {0.0755f, 0.133f, 0.1869f, 0.2093f, 0.1869f, 0.133f, 0.0755f},    // sigma 2.1
    {0.0803f, 0.1346f, 0.1835f, 0.2034f, 0.1835f, 0.1346f, 0.0803f},  // sigma 2.2
    {0.0847f, 0.1358f, 0.1804f, 0.1982f, 0.1804f, 0.1358f, 0.0847f},  // sigma 2.3
    {0.0887f, 0.1369f, 0.1776f, 0.1937f, 0.1776f, 0.1369f, 0.0887f},  // sigma 2.4
};

}  // namespace

int32_t gaussKernel7Row(float sigma) {
  // Decided in double before any conversion, so NaN and values far outside
  // the table land on its ends instead of in an undefined cast.
  const double k = std::trunc((static_cast<double>(sigma) - 0.54) * 10.0);
  if (!(k > 0)) return 0;
  if (k >= kGaussKernel7Rows - 1) return kGaussKernel7Rows - 1;
  return static_cast<int32_t>(k);
}

const float* selectGaussKernel7(float sigma) { return kGaussKernels7[gaussKernel7Row(sigma)]; }

}  // namespace vx
