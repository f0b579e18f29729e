// Upper threshold on integer samples, in place: every sample above `level`
// becomes `level` (the 16-bit host range tops out at 32768 inside a 16-bit
// type that holds up to 65535). The conventions of prim.h hold; pass
// width x channels as the width for interleaved data.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

template <class T>
Status thresholdGT_I(T level, T* srcDst, int32_t step, RoiSize roi) {
  if (Status s = checkImage(srcDst, step, roi)) return s;
  for (int32_t y = 0; y < roi.height; ++y) {
    T* d = rowPtr(srcDst, step, y);
    for (int32_t x = 0; x < roi.width; ++x)
      if (d[x] > level) d[x] = level;
  }
  return kOk;
}

}  // namespace prim
