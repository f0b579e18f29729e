// 3 x 3 flat grey dilation and erosion of 8-bit and float one-channel images.
//
// dst(x, y) = max (dilate) or min (erode) of src(x + i, y + j), i, j in -1..1,
// for every pixel of the region. The source is read one pixel beyond the
// region on every side, so the caller passes a region that lies at least one
// pixel inside the source image. Source and destination must not overlap.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

Status dilate3x3_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi);
Status erode3x3_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi);
Status dilate3x3_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);
Status erode3x3_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, RoiSize roi);

}  // namespace prim
