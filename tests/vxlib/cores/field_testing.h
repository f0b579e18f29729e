// Helpers of the de-interlacer tests: comparing three-plane fields and the
// half-row interpolation written from its kernel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "planes/planebuf.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace vxtest {

inline bool samePlanes(const vx::Plane3Buf<uint8_t>& a, const vx::Plane3Buf<uint8_t>& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int k = 0; k < 3; ++k)
    if (samples(a, k) != samples(b, k)) return false;
  return true;
}

// The half-row interpolation by its kernel: nearest (halves to even) of the
// weighted sum over the divisor, saturated, for 3 <= x <= w-4, 3 <= y <= h-4.
inline int halfRow(const vx::Plane3Buf<uint8_t>& s, int k, int x, int y) {
  const vx::PhaseKernel& K = vx::phaseKernels[vx::phaseIndex(0, 1)];
  const int ax = K.width == 7 ? 3 : 2, ay = K.height == 7 ? 3 : 2;
  long sum = 0;
  for (int r = 0; r < K.height; ++r)
    for (int c = 0; c < K.width; ++c) sum += long(K.taps[r * K.width + c]) * s.at(k, x + c - ax, y + r - ay);
  return int(std::clamp(std::nearbyint(double(sum) / K.divisor), 0.0, 255.0));
}

inline bool interior3(int x, int y, int w, int h) { return x >= 3 && y >= 3 && x <= w - 4 && y <= h - 4; }

}  // namespace vxtest
