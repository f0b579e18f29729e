// Colour conversions of float planes, and their 16-bit wrappers.
//
// Studio-range YCbCr (BT.601 digital form) scaled to a value range lo..hi:
// only the span S = hi - lo enters, as the offsets S * 16/255 and
// S * 128/255 (lo itself is not subtracted from the samples).
//   Y  =  0.257 R + 0.504 G + 0.098 B + S * 16/255
//   Cb = -0.148 R - 0.291 G + 0.439 B + S * 128/255
//   Cr =  0.439 R - 0.368 G - 0.071 B + S * 128/255
//   R = 1.164 Y' + 1.596 Cr';  G = 1.164 Y' - 0.813 Cr' - 0.392 Cb';
//   B = 1.164 Y' + 2.017 Cb'   (Y', Cb', Cr': offsets removed)
// Analogue YUV (BT.601, no offsets) on a rectangle:
//   Y = 0.299 R + 0.587 G + 0.114 B, U = -0.147 R - 0.289 G + 0.436 B,
//   V = 0.615 R - 0.515 G - 0.100 B;  R = Y + 1.140 V, B = Y + 2.032 U,
//   G = Y - 0.394 (U + 1.4746193 V).
// Everything is single precision, products summed in the order written; no
// float result is clamped. Only the 16-bit outputs are limited (by the
// stated limits and by rounding to nearest, halves to even, with
// saturation).
//
// Results: 1 done; 0 refused with nothing written (a rectangle that does not
// lie inside both images, records without their pixels, an unusable caller
// buffer). Work buffers are allocated per call; their failure throws
// MemoryException and everything already allocated is given back.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

// In place on the three planes (Y, Cb, Cr <-> R, G, B).
int ycbcrToRGB_32f(Plane3Buf<float>& planes, float lo, float hi);
int rgbToYCbCr_32f(Plane3Buf<float>& planes, float lo, float hi);

// The rectangle addresses the same pixels in both images.
int rgbToYUV_32f(const PlaneBuf<float>& rgb, Plane3Buf<float>& yuv, RoiRect rect);
int yuvToRGB_32f(const Plane3Buf<float>& yuv, PlaneBuf<float>& rgb, RoiRect rect);

// Samples 1, 2, 3 of a 16-bit ARGB frame (8 bytes a pixel, samples read as
// unsigned) converted in place on the range 0..32768; sample 0 is never
// touched and no value above 32768 is written.
int ycbcrToRGBInPlaceARGB_16u(uint16_t* frame, int32_t rowBytes, int32_t width, int32_t height);
int rgbToYCbCrInPlaceARGB_16u(uint16_t* frame, int32_t rowBytes, int32_t width, int32_t height);

// Interleaved 16-bit RGB (read as unsigned) to Y, U, V planes over rect; the
// destination is sized to the source and holds 0 outside the rectangle.
int rgbImageToYUVPlanes3_16s(const PlaneBuf<int16_t>& rgb, Plane3Buf<int16_t>& yuv, RoiRect rect);
// Y, U, V planes to an interleaved image sized to the source; values above
// 32767 become 32767, negative ones -32768 (_16s) or 0 (_16u, written as
// unsigned into the short record).
int yuvPlanes3ToRGBImage_16s(const Plane3Buf<int16_t>& yuv, PlaneBuf<int16_t>& rgb, RoiRect rect);
int yuvPlanes3ToRGBImage_16u(const Plane3Buf<int16_t>& yuv, PlaneBuf<int16_t>& rgb, RoiRect rect);
// A caller's buffer of Y, U, V shorts (three a pixel) to R, G, B in place,
// saturated to -32768..32767.
int yuvToRGBInPlace_16s(int16_t* pixels, int32_t rowBytes, int32_t width, int32_t height);

}  // namespace vx
