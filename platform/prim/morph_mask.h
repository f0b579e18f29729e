// Grey dilation and erosion of an 8-bit image with a non-flat int32 mask
// (structuring function), with the source replicated beyond its border.
//
// The mask has maskSize.width x maskSize.height values, row after row; the
// anchor (ax, ay) is the mask element laid over the output pixel, so element
// (i, j) stands for the offset (i - ax, j - ay):
//   dilation: dst(x, y) = max over (i, j) of src(x + i - ax, y + j - ay) + mask[j * mw + i]
//   erosion:  dst(x, y) = min over (i, j) of src(x + i - ax, y + j - ay) + mask[j * mw + i]
// saturated to 0..255. dst must not overlap src.
//
// Masks whose every row is symmetric about the anchor column and falls (for
// dilation; rises for erosion) away from it, such as Gaussian-shaped ones,
// take a fast exact path: each row's term is a maximum over running maxima of
// growing width instead of over every mask element, and rows with equal
// content share that work. Other masks are evaluated element by element.
// Working memory comes from prim::heapMalloc; kMemAllocErr when it fails.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

Status dilateMask_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                     const int32_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY);
Status erodeMask_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                    const int32_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY);

}  // namespace prim
