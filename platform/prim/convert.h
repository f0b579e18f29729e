// Conversions between integer samples and float, one channel (pass width x
// channels as the width for interleaved data).
//
// Integer to float is exact. Float to integer rounds to nearest with halves to
// even (the default floating-point rounding mode, as std::nearbyint) and
// saturates; NaN becomes 0.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

Status convert_8u32f(const uint8_t* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);
Status convert_16u32f(const uint16_t* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);
Status convert_16s32f(const int16_t* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);

Status convert_32f8u(const float* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi);
Status convert_32f16u(const float* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, RoiSize roi);
Status convert_32f16s(const float* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi);

// One sample: round half to even, saturate to [lo, hi], NaN to 0.
template <class T>
inline T saturateRound(float v, float lo, float hi);

}  // namespace prim

#include "platform/prim/convert_inl.h"
