// Writing planes into ARGB frames and RGB buffers.
//
// ARGB rectangle writers: the w x h region of the source planes at
// (srcX, srcY) goes to samples 1, 2, 3 of the frame's pixels from (x, y);
// sample 0 is never written. The rectangle is clipped to the frame and to
// the source planes. With `convert`: 16-bit planes go from YCbCr to RGB
// through ycbcrToRGB_32f on 0..32767 (rounded, saturated to the short
// range), 8-bit planes through the integer conversion.
//
// Results: 1 done; 0 refused, nothing written: (x, y) outside the frame, a
// negative source origin, an unusable buffer, records without their pixels.
// Scratch images are sized by the call when they are too small; work images
// and conversions may throw MemoryException.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int planesToARGBRect_16s(const PlaneBuf<int16_t>& Y, const PlaneBuf<int16_t>& Cb, const PlaneBuf<int16_t>& Cr,
                         int32_t srcX, int32_t srcY, int16_t* frame, int32_t rowBytes, int32_t frameWidth,
                         int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h, int32_t convert,
                         Plane3Buf<int16_t>& scratch);
int planesToARGBRect_8u(const PlaneBuf<uint8_t>& Y, const PlaneBuf<uint8_t>& Cb, const PlaneBuf<uint8_t>& Cr,
                        int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes, int32_t frameWidth,
                        int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h, int32_t convert,
                        Plane3Buf<uint8_t>& scratch);
int planes3ToARGBRect_8u(const Plane3Buf<uint8_t>& src, int32_t srcX, int32_t srcY, uint8_t* frame, int32_t rowBytes,
                         int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t convert, Plane3Buf<uint8_t>& scratch);

// The whole w x h source into an interleaved RGB buffer whose pixel (i, j)
// begins at sample (j * pitch + i) * 3 (pitch in pixels, at least w); rows
// j < min(rows, h). With `convert`: 16-bit planes are Y, U, V
// (yuvPlanes3ToRGBImage_16s), 8-bit planes YCbCr.
int planes3ToRGB_16s(const Plane3Buf<int16_t>& src, int16_t* rgb, int32_t pitch, int32_t rows, int32_t convert);
int planes3ToRGB_8u(const Plane3Buf<uint8_t>& src, uint8_t* rgb, int32_t pitch, int32_t rows, int32_t convert,
                    Plane3Buf<uint8_t>& scratch);

}  // namespace vx
