// Arithmetic on 16-bit signed regions (the conventions of prim.h hold: status
// results, steps in bytes, nothing written when the arguments are refused).
//
// Scaled results are computed in 32-bit (or wider) intermediates, divided by
// 2^shift rounding half to even, then saturated to the destination type.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// dst = (|src1| + |src2|) / 2^shift, rounded half to even, saturated to
// -32768..32767 (shift 0..30). |-32768| counts as 32767. dst may be src1 or
// src2 (same step).
Status addAbsScale_16s(const int16_t* src1, int32_t src1Step, const int16_t* src2, int32_t src2Step, int16_t* dst,
                       int32_t dstStep, RoiSize roi, int shift);

// srcDst = srcDst * value / 2^shift, rounded half to even, saturated to
// -32768..32767 (shift 0..30).
Status mulCScale_16s_I(int16_t value, int shift, int16_t* srcDst, int32_t step, RoiSize roi);

// dst = src saturated to 0..255.
Status convertSat_16s8u(const int16_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi);

}  // namespace prim
