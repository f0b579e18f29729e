/*
 * Builds the cross-fade weights that block_proc uses for its tile and band overlaps.
 */
#include "vxdll/blend_ramp.h"

#include <cmath>

std::vector<float> blendRamp(int32_t n) {
  if (n <= 0) return {};
  if (n == 1) return {0.5f};
  if (n == 2) return {0.33333f, 0.66667f};
  if (n == 3) return {0.25f, 0.5f, 0.75f};

  const double kPi = 3.14159265358979323846;
  const double alpha = -0.05;
  std::vector<float> w(static_cast<size_t>(n), 1.0f);
  for (int32_t k = 0; k < n; ++k) {
    const double a = 2.0 * kPi * k / (n - 1);
    const double b = (alpha + 1.0) / 2.0 - 0.5 * std::cos(a) - (alpha / 2.0) * std::cos(2.0 * a);
    w[k] = static_cast<float>(w[k] * b);
  }
  // Subtracting the first value, and clamping, makes the running sum start at exactly 0. Dividing
  // by the last sum makes the final weight exactly 1.
  const float base = w[0];
  for (float& v : w) {
    v -= base;
    if (v < 0.0f) v = 0.0f;
  }
  double sum = 0.0;
  for (float& v : w) {
    sum += v;
    v = static_cast<float>(sum);
  }
  const float total = w[n - 1];
  for (float& v : w) v /= total;
  return w;
}
