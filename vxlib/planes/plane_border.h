// Border replication in place and border copies between planes.
//
// replicateBorder_8u/_16s and replicateBorders3_8u/_32f (counts top, bottom,
// left, right): the top rows copy row `top`, the bottom rows copy row
// height - bottom - 1 (full width); then in EVERY row the left columns copy
// column `left` and the right columns column width - right - 1, so a corner
// block takes the nearest inner corner pixel.
//
// replicateBorder_32f takes its counts as (left, right, top, bottom) and
// fills the columns only in the rows top .. height - bottom - 1: its corner
// blocks keep what the row fill copied there.
//
// copyBorder_* (source, destination, bx, by): the outer `by` rows and `bx`
// columns of the source's W x H are copied into the destination; the inner
// region of the destination is left alone.
//
// Results: 1 done; 0 refused, nothing written: a negative count, counts that
// leave no inner row or column to copy from (top + bottom >= height,
// left + right >= width; an empty plane is accepted), border copies with 2 * by > H, 2 * bx > W or a
// destination smaller than the source, records without their pixels.
#pragma once

#include "planes/planebuf.h"

namespace vx {

int replicateBorder_8u(PlaneBuf<uint8_t>& plane, int32_t top, int32_t bottom, int32_t left, int32_t right);
int replicateBorder_16s(PlaneBuf<int16_t>& plane, int32_t top, int32_t bottom, int32_t left, int32_t right);
int replicateBorders3_8u(Plane3Buf<uint8_t>& image, int32_t top, int32_t bottom, int32_t left, int32_t right);
int replicateBorders3_32f(Plane3Buf<float>& image, int32_t top, int32_t bottom, int32_t left, int32_t right);
int replicateBorder_32f(PlaneBuf<float>& plane, int32_t left, int32_t right, int32_t top, int32_t bottom);

int copyBorder_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst, int32_t bx, int32_t by);
int copyBorder_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst, int32_t bx, int32_t by);
int copyBorder_32f(const PlaneBuf<float>& src, PlaneBuf<float>& dst, int32_t bx, int32_t by);

namespace detail {

// Raw form shared by the block movers: one plane of `width` x `height` at
// pixels with row step `step`. `columnsOverAllRows` selects the corner rule.
// The counts must already be valid (see validBorderCounts).
template <class T>
void replicateRaw(T* pixels, int32_t step, int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left,
                  int32_t right, bool columnsOverAllRows);

bool validBorderCounts(int32_t width, int32_t height, int32_t top, int32_t bottom, int32_t left, int32_t right);

}  // namespace detail
}  // namespace vx
