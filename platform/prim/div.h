// Element-wise division of float regions. The conventions of prim.h hold.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// srcDst = srcDst / src, element by element, in float.
inline Status div_32f_I(const float* src, int32_t srcStep, float* srcDst, int32_t srcDstStep, RoiSize roi) {
  if (Status s = checkImage(src, srcStep, roi)) return s;
  if (Status s = checkImage(srcDst, srcDstStep, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    const float* a = rowPtr(src, srcStep, y);
    float* d = rowPtr(srcDst, srcDstStep, y);
    for (int32_t x = 0; x < roi.width; ++x) d[x] = d[x] / a[x];
  }
  return kOk;
}

}  // namespace prim
