// Float planes to and from blocks of ARGB frames (four samples a pixel,
// sample 0 never touched; 16-bit frames hold 0..32768, read and written as
// unsigned).
//
// planesToARGBRect_32f16u / _32f8u: the w x h region of planes 0, 1, 2 at
// (srcX, srcY) goes to samples 1, 2, 3 of the frame's pixels from (x, y),
// rounded to nearest (halves to even) and saturated (NaN becomes 0), no
// colour conversion. The 16-bit form first limits the region's values to
// 32768.0 in the source planes themselves. The rectangle is clipped to the
// frame and to the planes; the scratch (a work plane) is sized to hold the
// region at (srcX, srcY) when it is smaller.
// Results: 1 done (also when the clipped rectangle is empty); 0, nothing
// written, when (x, y) lies outside the frame, srcX or srcY is negative, or
// the frame or planes cannot be addressed.
//
// argbToPlanesBlock_16u32f / _8u32f: the block of the destination's size
// W x H whose origin (x, y) in the frame may be negative or let it pass the
// right or bottom edge: samples 1, 2, 3 of the frame pixels inside the
// block go to planes 0, 1, 2, the rest of the block is filled from the
// nearest copied row and column (replicateBorder rules), all converted
// exactly to float. The scratch is sized to W x H (plane_copy.h rule).
// Results: 1 done (also for an empty destination); 0, nothing written, for a
// null or unusable frame, a destination without its pixels, or a block that
// does not overlap the frame.
// Work planes that cannot be allocated throw MemoryException before
// anything is written.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int planesToARGBRect_32f16u(Plane3Buf<float>& planes, int32_t srcX, int32_t srcY, uint16_t* frame, int32_t rowBytes,
                            int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                            PlaneBuf<int16_t>& scratch);
int planesToARGBRect_32f8u(const Plane3Buf<float>& planes, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes,
                           int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                           PlaneBuf<uint8_t>& scratch);

int argbToPlanesBlock_16u32f(const uint16_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight,
                             int32_t x, int32_t y, Plane3Buf<float>& dst, PlaneBuf<int16_t>& scratch);
int argbToPlanesBlock_8u32f(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                            int32_t y, Plane3Buf<float>& dst, PlaneBuf<uint8_t>& scratch);

}  // namespace vx
