// The constant 7-tap Gaussian kernels of the frame filters.
//
// selectGaussKernel7(sigma) returns row k = trunc((sigma - 0.54) * 10)
// (in double, toward zero) clamped to 0 .. 19 of a constant table; row k
// holds the taps for i = -3 .. 3 of the Gaussian of sigma 0.5 + 0.1 k,
// normalised to sum 1 and rounded to four decimals. A sigma below 0.64 gives
// row 0, 2.44 or more row 19, NaN row 0. The taps are symmetric and never
// negative, so a row serves as a row or a column kernel with anchor 3.
// Never null, nothing allocated, no failure.
#pragma once

#include <cstdint>

namespace vx {

constexpr int32_t kGaussKernel7Rows = 20;

int32_t gaussKernel7Row(float sigma);
const float* selectGaussKernel7(float sigma);

// Whether a blur pass of this sigma runs: every Gaussian pass of the frame
// filters skips a sigma of 0.4 or less, compared in single precision so that
// a setting of 0.4 (the float nearest to it, a little above) blurs nowhere.
inline bool sigmaBlurs(float sigma) { return sigma > 0.4f; }

}  // namespace vx
