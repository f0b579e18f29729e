// Window weights over float regions. The conventions of prim.h hold.
#pragma once

#include <vector>

#include "platform/prim/prim.h"

namespace prim {

// Bartlett (triangular) window of length n at k: 2k / (n - 1) up to the
// middle, 2 - 2k / (n - 1) after it; 0 at both ends, 1 in the middle for odd
// n. Computed in double.
inline double bartlett(int32_t k, int32_t n) {
  const double t = 2.0 * k / (n - 1);
  return 2 * static_cast<int64_t>(k) <= n - 1 ? t : 2.0 - t;
}

// srcDst(x, y) = (srcDst(x, y) * b_W(x)) * b_H(y) in float, with the Bartlett
// windows of the region's width W and height H. Both must be at least 3.
inline Status winBartlettSep_32f_I(float* srcDst, int32_t step, RoiSize roi) {
  if (Status s = checkImage(srcDst, step, roi)) return s;
  if (roi.width < 3 || roi.height < 3) return kSizeErr;
  std::vector<float> across(static_cast<size_t>(roi.width));
  for (int32_t x = 0; x < roi.width; ++x) across[x] = static_cast<float>(bartlett(x, roi.width));
  for (int32_t y = 0; y < roi.height; ++y) {
    const float down = static_cast<float>(bartlett(y, roi.height));
    float* d = rowPtr(srcDst, step, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = (d[x] * across[x]) * down;
  }
  return kOk;
}

}  // namespace prim
