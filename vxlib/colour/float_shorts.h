// Float planes back to shorts with prim::convert_32f16s's result (rounded
// half to even, saturated, NaN to 0) in a form the compiler vectorises:
// the clamp first, then rounding by adding and subtracting 1.5 x 2^23,
// which leaves the nearest integer (ties to even) for every clamped value.
// float_shorts.cpp builds with -fno-trapping-math (float comparisons become
// selects; no value changes). The caller has checked both images.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

void floatsToShorts(const float* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi);

}  // namespace vx
