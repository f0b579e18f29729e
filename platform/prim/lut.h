// Lookups through tables and curves on one-channel regions.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// dst(x, y) = table[src(x, y)], with a table of 256 entries. src may be dst
// (same step).
Status lut_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
              const uint8_t* table);

// Piecewise-linear curve through the points (levels[k], values[k]),
// k = 0 .. count - 1 (count at least 2). A value v in the first interval
// with levels[k] <= v < levels[k + 1] becomes, in single precision,
//   values[k] + (values[k + 1] - values[k]) * (v - levels[k]) / (levels[k + 1] - levels[k]);
// a value in no interval (below the first level, at or above the last, NaN)
// is copied unchanged. Intervals whose levels do not ascend match nothing.
// src may be dst (same step).
Status lutLinear_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi,
                     const float* values, const float* levels, int32_t count);

}  // namespace prim
