#include "platform/prim/resize_cubic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace prim {
namespace {

// The four taps at source positions i - 1 .. i + 2 for the sample point
// i + t (0 <= t < 1).
void catmullRom(double t, double w[4]) {
  const double t2 = t * t, t3 = t2 * t;
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
  w[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

// Tap positions clamped into 0 .. n - 1 and their weights for the
// destination index d.
void taps(int32_t d, double factor, int32_t n, int32_t idx[4], double w[4]) {
  const double pos = (d + 0.5) / factor - 0.5;
  const double f = std::floor(pos);
  catmullRom(pos - f, w);
  // Far outside the source every tap lands on an edge sample; clamping the
  // position first keeps the integer conversion defined.
  const double base = std::min(std::max(f, -4.0), static_cast<double>(n) + 4.0);
  for (int k = 0; k < 4; ++k) {
    const int64_t i = static_cast<int64_t>(base) - 1 + k;
    idx[k] = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(i, 0), n - 1));
  }
}

bool usableFactor(double f) { return f > 0 && f <= std::numeric_limits<double>::max(); }

// The cubic overshoots, so sums of samples near the float limit can leave
// the float range: they become infinities instead of an undefined
// conversion.
float toFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

Status resizeCubic_32f(const float* src, int32_t srcStep, RoiSize srcSize, float* dst, int32_t dstStep,
                       RoiSize dstSize, double xFactor, double yFactor) {
  if (Status s = checkImage(src, srcStep, srcSize)) return s;
  if (Status s = checkImage(dst, dstStep, dstSize)) return s;
  if (!usableFactor(xFactor) || !usableFactor(yFactor)) return kBadArgErr;
  for (int32_t y = 0; y < dstSize.height; ++y) {
    int32_t iy[4];
    double wy[4];
    taps(y, yFactor, srcSize.height, iy, wy);
    const float* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = rowPtr(src, srcStep, iy[k]);
    float* d = rowPtr(dst, dstStep, y);
    for (int32_t x = 0; x < dstSize.width; ++x) {
      int32_t ix[4];
      double wx[4];
      taps(x, xFactor, srcSize.width, ix, wx);
      double sum = 0;
      for (int j = 0; j < 4; ++j) {
        const float* s = rows[j];
        const double across = wx[0] * s[ix[0]] + wx[1] * s[ix[1]] + wx[2] * s[ix[2]] + wx[3] * s[ix[3]];
        sum += wy[j] * across;
      }
      d[x] = toFloat(sum);
    }
  }
  return kOk;
}

}  // namespace prim
