#include "filters/gauss_kernel7.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every row against the formula: exp(-i^2 / (2 sigma^2)) normalised, to four
// decimals (half a unit of the last decimal, plus float storage).
TEST(SelectGaussKernel7, RowsFollowTheGaussianFormula) {
  for (int k = 0; k < vx::kGaussKernel7Rows; ++k) {
    const double sigma = 0.5 + 0.1 * k;
    double w[7], sum = 0;
    for (int i = -3; i <= 3; ++i) sum += w[i + 3] = std::exp(-i * i / (2 * sigma * sigma));
    // A sigma in the middle of row k's interval picks row k.
    const float* row = vx::selectGaussKernel7(static_cast<float>(0.545 + 0.1 * k + 0.05));
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(row[i], w[i] / sum, 0.00005 + 1e-7) << "row " << k << " tap " << i;
      EXPECT_EQ(row[i], row[6 - i]);
      EXPECT_GE(row[i], 0.f);
    }
  }
}

// The three rows written out in the definition.
TEST(SelectGaussKernel7, StatedRows) {
  const struct {
    float sigma;
    float taps[7];
  } rows[] = {
      {0.5f, {0.f, 0.0003f, 0.1065f, 0.7866f, 0.1065f, 0.0003f, 0.f}},
      {1.45f, {0.029f, 0.1038f, 0.2232f, 0.288f, 0.2232f, 0.1038f, 0.029f}},
      {2.44f, {0.0887f, 0.1369f, 0.1776f, 0.1937f, 0.1776f, 0.1369f, 0.0887f}},
  };
  for (const auto& r : rows) {
    const float* got = vx::selectGaussKernel7(r.sigma);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], r.taps[i]) << r.sigma << " tap " << i;
  }
}

// Row selection: trunc((sigma - 0.54) * 10) in double, clamped; values that
// would not convert to an integer land on the table's ends.
TEST(SelectGaussKernel7, RowSelection) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float sigma;
    int row;
  } cases[] = {
      {0.63f, 0},  {0.64f, 0},  // 0.64f lies just below 0.64
      {0.65f, 1},  {1.0f, 4},  {1.5f, 9}, {2.0f, 14}, {2.43f, 18}, {2.44f, 19}, {3.0f, 19},
      {1e30f, 19}, {inf, 19},  {0.5f, 0}, {0.0f, 0},  {-5.f, 0},   {-inf, 0},   {nan, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vx::gaussKernel7Row(c.sigma), c.row) << c.sigma;
    EXPECT_NE(vx::selectGaussKernel7(c.sigma), nullptr);
  }
  // The formula itself for a sweep of sigmas.
  for (float s = 0.3f; s < 2.8f; s += 0.0137f) {
    const double k = std::trunc((static_cast<double>(s) - 0.54) * 10.0);
    const int want = k < 0 ? 0 : (k > 19 ? 19 : static_cast<int>(k));
    EXPECT_EQ(vx::gaussKernel7Row(s), want) << s;
    EXPECT_EQ(vx::selectGaussKernel7(s), vx::selectGaussKernel7(static_cast<float>(0.545 + 0.1 * want + 0.05)));
  }
}

}  // namespace
