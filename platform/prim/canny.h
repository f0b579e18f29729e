// Canny edge detection from precomputed derivatives: 255 on edge pixels, 0
// elsewhere.
//
// dx and dy are the derivatives of sobel.h (dx = -d/dx and dy = +d/dy in
// image coordinates, y growing downwards, both up to a positive factor).
// 1. Magnitude M = |dx| + |dy|; a pixel is a candidate when M > low.
// 2. Gradient direction, with the tangents as exact decimal ratios:
//    horizontal when |dy| < 0.41421356 |dx|, vertical when |dy| > 2.41421356
//    |dx|, else diagonal: when dx and dy have the same sign the gradient runs
//    along (x + 1, y - 1) / (x - 1, y + 1), otherwise along (x - 1, y - 1) /
//    (x + 1, y + 1).
// 3. Non-maximum suppression against the two neighbours along that
//    direction. Tie rule: M must be strictly greater than the neighbour that
//    comes first in raster order (left, above, upper diagonal) and at least
//    equal to the other one, so that of two equal neighbouring maxima (a bare
//    step edge) exactly the first survives. Neighbours outside the region
//    count as magnitude 0.
// 4. Hysteresis: survivors with M > high are edges; survivors connected to an
//    edge through survivors, in 8-connectivity, become edges too.
#pragma once

#include "platform/prim/prim.h"

namespace prim {

// Bytes of work buffer canny_16s8u needs for a region of this size.
Status cannyBufferSize(RoiSize roi, int64_t* bytes);

// low and high are compared with M as given (no scaling); NaN thresholds are
// refused. `buffer` holds at least cannyBufferSize bytes.
Status canny_16s8u(const int16_t* dx, int32_t dxStep, const int16_t* dy, int32_t dyStep, uint8_t* dst,
                   int32_t dstStep, RoiSize roi, float low, float high, void* buffer);

}  // namespace prim
