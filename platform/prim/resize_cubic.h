// Cubic resampling of one-channel float images by scale factors (resize.h
// has the super-sampling and Lanczos resizes to a given size).
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// Destination pixel (x, y), for every pixel of dstSize, samples the source at
//   sx = (x + 0.5) / xFactor - 0.5,  sy = (y + 0.5) / yFactor - 0.5
// (pixel centres kept in place) with the Catmull-Rom cubic (a = -0.5) along
// each axis, so a factor of 1 copies and straight ramps stay straight.
// Source positions beyond the edges take the nearest edge sample. Computed
// in double, stored as float (sums beyond the float range become
// infinities). Both sizes must be positive and both factors positive and
// finite (kBadArgErr otherwise). src and dst must not overlap. Nothing is
// allocated.
Status resizeCubic_32f(const float* src, int32_t srcStep, RoiSize srcSize, float* dst, int32_t dstStep,
                       RoiSize dstSize, double xFactor, double yFactor);

}  // namespace prim
