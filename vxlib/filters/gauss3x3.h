// The fixed 3 x 3 Gaussian of the frame filters: kernel 1 2 1 / 2 4 2 / 1 2 1,
// the weighted sum divided by 16 rounding half to even.
//
// gauss3x3_16s / gauss3x3_8u (src, dst) and gauss3x3Luma3_8u (plane 0 of a
// Plane3Buf, dst): with w x h the source's size, destination pixels 1 .. w-2
// by 1 .. h-2 receive the filter of the source's 3 x 3 neighbourhoods. Rows
// 0 and h-1 and columns 0 and w-1 of the destination are not written, and a
// source smaller than 3 x 3 writes nothing.
//
// Results: 1 done (also when nothing was to be written); 0 refused, nothing
// written: a source or destination that does not hold its pixels, a
// destination smaller than the source, or one that is the source itself.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int gauss3x3_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst);
int gauss3x3_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst);
int gauss3x3Luma3_8u(const Plane3Buf<uint8_t>& src, PlaneBuf<uint8_t>& dst);

namespace detail {

// The filter on raw windows: dst(x, y) for 1 <= x < w - 1, 1 <= y < h - 1
// from src's neighbourhoods; nothing for w or h below 3. T: int16_t, uint8_t.
template <class T>
void gauss3x3Interior(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t w, int32_t h);

}  // namespace detail
}  // namespace vx
