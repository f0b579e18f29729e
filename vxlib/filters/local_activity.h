// Local activity of a block: how much plane 0 changes towards its four
// direct neighbours. With F = plane 0 of frame3 at (x, y) over the block of
// out's size and `left`, `right`, `up`, `down` the same block shifted by one
// pixel:
//   hor := mean(|F - left|, |F - right|), ver := mean(|F - up|, |F - down|),
//   out := mean(ver, hor)
// (means rounded to nearest, ties to even). The frame must hold the block
// grown by one pixel on every side. The 8-bit form keeps hor in S1 and ver
// in S2 (caller's scratch, at least the block's size); the 16-bit form
// allocates its two scratch planes itself and gives them back.
//
// Results: 1 done (also for a block of no pixels); 0 refused, nothing
// written: a block whose neighbours lie outside the frame, scratch planes
// smaller than the block, records that do not hold their pixels.
// localActivity_16s throws MemoryException when its scratch planes cannot be
// allocated (nothing is written then).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int localActivity_8u(const Plane3Buf<uint8_t>& frame3, int32_t x, int32_t y, PlaneBuf<uint8_t>& out,
                     PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int localActivity_16s(const Plane3Buf<int16_t>& frame3, int32_t x, int32_t y, PlaneBuf<int16_t>& out);

}  // namespace vx
