// Median filters with an arbitrary flat mask (the conventions of prim.h hold:
// status results, steps in bytes, nothing written when the arguments are
// refused).
//
// dst(x, y) = median of src(x + i - anchorX, y + j - anchorY) over the mask
// cells (i, j) that are not 0, for every pixel of the region. `src` points at
// the region's first pixel; the caller keeps every neighbour the mask reaches
// readable (the filter reads outside the region, never writes outside it).
// With n cells the median is the value of rank n / 2 (0-based) of the sorted
// samples, the middle one for odd n. Source and destination must not overlap.
//
// Refused: a mask without a set cell (kBadArgErr), a mask wider or higher
// than kMaxMedianMask, or an anchor outside the mask (kSizeErr / kBadArgErr);
// for the centred masks an even size (kBadArgErr).
#pragma once

#include "platform/prim/prim.h"

namespace prim {

constexpr int32_t kMaxMedianMask = 15;

Status filterMedian_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi,
                       const uint8_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY);
Status filterMedian_16s(const int16_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi,
                        const uint8_t* mask, RoiSize maskSize, int32_t anchorX, int32_t anchorY);

// The usual masks, size x size (odd) anchored at the centre: the full square,
// or the cross of the centre row and the centre column.
enum class MedianMask { Square, Cross };
Status filterMedian_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, RoiSize roi, int32_t size,
                       MedianMask mask);
Status filterMedian_16s(const int16_t* src, int32_t srcStep, int16_t* dst, int32_t dstStep, RoiSize roi, int32_t size,
                        MedianMask mask);

}  // namespace prim
