// Moving a two-times (2X) image between one plane and its four phase
// planes, and writing phase planes into ARGB frames and RGB buffers.
//
// Phase (px, py) of a 2X image holds its pixel (2x + px, 2y + py); phases
// are always passed in the order (0,0), (1,0), (0,1), (1,1). All four
// phase planes must be at least as large as the (0,0) plane.
//
// Block writers clip a block to the destination so that every phase pixel
// whose 2X position lies inside the destination is written (the last column
// and row of an even-sized destination included) and nothing outside it.
//
// Results: 1 done; 0 refused, nothing written (sizes that do not match as
// stated, a block origin outside the destination, unusable buffers).
// Local work images and conversions may throw MemoryException.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

// Source exactly 2w x 2h for phase planes of w x h (the (0,0) plane's size).
int splitPhases_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& p00, PlaneBuf<uint8_t>& p10,
                   PlaneBuf<uint8_t>& p01, PlaneBuf<uint8_t>& p11);
// Destination at least 2w x 2h; its other pixels are kept.
int mergePhases_8u(const PlaneBuf<uint8_t>& p00, const PlaneBuf<uint8_t>& p10, const PlaneBuf<uint8_t>& p01,
                   const PlaneBuf<uint8_t>& p11, PlaneBuf<uint8_t>& dst);
int mergePhases_16s(const PlaneBuf<int16_t>& p00, const PlaneBuf<int16_t>& p10, const PlaneBuf<int16_t>& p01,
                    const PlaneBuf<int16_t>& p11, PlaneBuf<int16_t>& dst);

// dst(2 (bx + i) + px, 2 (by + j) + py) = phase (px, py) at (srcX + i, srcY + j)
// for i < bw, j < bh, clipped to the destination and to the phase planes.
// Refused when bx < 0, by < 0, 2 bx >= W or 2 by >= H (W x H: dst).
int mergePhasesBlock_8u(const PlaneBuf<uint8_t>& p00, const PlaneBuf<uint8_t>& p10, const PlaneBuf<uint8_t>& p01,
                        const PlaneBuf<uint8_t>& p11, int32_t srcX, int32_t srcY, PlaneBuf<uint8_t>& dst, int32_t bx,
                        int32_t by, int32_t bw, int32_t bh);
int mergePhasesBlock_16s(const PlaneBuf<int16_t>& p00, const PlaneBuf<int16_t>& p10, const PlaneBuf<int16_t>& p01,
                         const PlaneBuf<int16_t>& p11, int32_t srcX, int32_t srcY, PlaneBuf<int16_t>& dst, int32_t bx,
                         int32_t by, int32_t bw, int32_t bh);

// The block merge into samples 1, 2, 3 of an 8-bit ARGB frame (4 bytes a
// pixel) of frameWidth x frameHeight, from planes 0, 1, 2 of each phase;
// with `convert` the phases go from YCbCr to RGB on the way (through the
// scratch, which is sized as needed).
int phases3ToARGB2X_8u(const Plane3Buf<uint8_t>& p00, const Plane3Buf<uint8_t>& p10, const Plane3Buf<uint8_t>& p01,
                       const Plane3Buf<uint8_t>& p11, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes,
                       int32_t frameWidth, int32_t frameHeight, int32_t bx, int32_t by, int32_t bw, int32_t bh,
                       int32_t convert, Plane3Buf<uint8_t>& scratch);

// The whole 2X image of w x h phases into an interleaved RGB buffer whose
// pixel (X, Y) begins at sample Y * pitch + 3 X (pitch in samples, at least
// 3 x 2w); only 2X rows below `rows` are written. The width argument is not
// used. With `convert`: 16-bit phases are Y, U, V (yuvPlanes3ToRGBImage_16s),
// 8-bit phases YCbCr (through the scratch, sized as needed).
int phases3ToRGB2X_16s(const Plane3Buf<int16_t>& p00, const Plane3Buf<int16_t>& p10, const Plane3Buf<int16_t>& p01,
                       const Plane3Buf<int16_t>& p11, int16_t* rgb, int32_t pitch, int32_t width, int32_t rows,
                       int32_t convert);
int phases3ToRGB2X_8u(const Plane3Buf<uint8_t>& p00, const Plane3Buf<uint8_t>& p10, const Plane3Buf<uint8_t>& p01,
                      const Plane3Buf<uint8_t>& p11, uint8_t* rgb, int32_t pitch, int32_t width, int32_t rows,
                      int32_t convert, Plane3Buf<uint8_t>& scratch);

}  // namespace vx
