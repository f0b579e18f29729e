// Reading blocks out of planes, ARGB frames and RGB buffers.
//
// Block fetches take the block size from the destination (D of DW x DH) and
// its origin (x, y) in the source, which may be negative or let the block
// pass the right or bottom edge. Every source pixel inside the block is
// copied; the parts of the block outside the source are then filled from
// the nearest copied row and column (replicateBorder rules: rows first,
// then columns over all rows).
//
// Results: 1 done; 0 refused, nothing written: a block that does not
// overlap the source by at least one pixel, a null or unusable frame,
// destination planes smaller than the block, records without their pixels.
// Scratch images are sized by the call when they are too small. Work images
// and conversions may throw MemoryException.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int getBlock_8u(const PlaneBuf<uint8_t>& src, int32_t x, int32_t y, PlaneBuf<uint8_t>& dst);
int getBlock_16s(const PlaneBuf<int16_t>& src, int32_t x, int32_t y, PlaneBuf<int16_t>& dst);

// Y = round(0.257 s1 + 0.504 s2 + 0.098 s3) + 16 (saturated) of an 8-bit
// ARGB frame (4 bytes a pixel; sample 0 is not read).
int lumaBlockFromARGB_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                         int32_t y, PlaneBuf<uint8_t>& dst);

// Samples 1, 2, 3 (R, G, B) of an ARGB frame converted to studio-range
// YCbCr over the block of Y's size: 8-bit by the integer conversion,
// 16-bit (4 shorts a pixel, 0..32767) by rgbToYCbCr_32f on 0..32767 with
// rounding. Cb and Cr must be at least Y's size.
int argbToYUVBlock_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                      int32_t y, PlaneBuf<uint8_t>& Y, PlaneBuf<uint8_t>& Cb, PlaneBuf<uint8_t>& Cr,
                      Plane3Buf<uint8_t>& scratch);
int argbToYUVBlock3_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                       int32_t y, Plane3Buf<uint8_t>& block, Plane3Buf<uint8_t>& scratch);
int argbToYUVBlock_16s(const int16_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                       int32_t y, PlaneBuf<int16_t>& Y, PlaneBuf<int16_t>& Cb, PlaneBuf<int16_t>& Cr,
                       Plane3Buf<int16_t>& scratch);

// An interleaved RGB buffer (pixel (i, j) at sample j * pitch + 3 i) into
// planes of the destination's size w x h. Only rows j < rows are read (and
// for 16 bits columns i < width); what the buffer does not supply is taken
// as 0.
// 16-bit: negative samples read as 0, converted to Y, U, V
// (rgbImageToYUVPlanes3_16s). 8-bit: studio-range YCbCr through the scratch;
// the width argument is not used (the buffer holds w pixels a row).
int rgbToYUVPlanes3_16s(const int16_t* rgb, int32_t pitch, int32_t width, int32_t rows, Plane3Buf<int16_t>& dst);
int rgbToYUVPlanes3_8u(const uint8_t* rgb, int32_t pitch, int32_t width, int32_t rows, Plane3Buf<uint8_t>& dst,
                       Plane3Buf<uint8_t>& scratch);

}  // namespace vx
