// Separable row and column filters with float kernels.
//
// A kernel of `size` taps with anchor `anchor` weighs the source sample at
// offset i - anchor (i = 0 .. size - 1) with kernel[i]:
//   column: dst(x, y) = sum_i kernel[i] * src(x, y - anchor + i)
//   row:    dst(x, y) = sum_i kernel[i] * src(x - anchor + i, y)
// The sum runs in order of i, in single precision. src points at the source
// pixel under dst(0, 0); the caller owns the rows (columns) the kernel
// reaches above and below (left and right of) the region. src and dst must
// not overlap. size 1..kMaxFilterTaps, anchor 0..size - 1, else kBadArgErr.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

constexpr int32_t kMaxFilterTaps = 255;

Status filterColumn_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi,
                        const float* kernel, int32_t size, int32_t anchor);
Status filterRow_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi, const float* kernel,
                     int32_t size, int32_t anchor);

}  // namespace prim
