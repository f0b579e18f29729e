// Thresholds on float samples.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// dst = src limited to [lo, hi]; NaN becomes lo. `channels` interleaved
// channels per pixel (1 for a plane). src may equal dst.
Status clamp_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi, int channels, float lo,
                 float hi);

}  // namespace prim
