// Whole four-sample frames changed in place: channel order and colour space.
//
// swapRedBlue_8u: bytes 0 and 2 of every pixel exchanged.
//
// ycbcrToRGBInPlaceARGB / rgbToYCbCrInPlaceARGB (format, frame, ...): samples
// 1, 2, 3 of every pixel converted, sample 0 never touched.
//   format 0: 8-bit frame (4 bytes a pixel), studio-range BT.601 integer
//             conversion (ycbcr_8u.h), through a scratch of three planes;
//   format 1: 16-bit frame (4 shorts a pixel, 0..32768), the float
//             conversions of colour_convert.h (..InPlaceARGB_16u);
//   format 2: nothing is done.
// Results: 1 for formats 0, 1, 2; 0 for any other format or (formats 0, 1) a frame that
// cannot be addressed (null with a non-zero size, rows shorter than a pixel
// row, a negative size), nothing written. A scratch that cannot be
// allocated throws MemoryException and leaves the frame untouched.
#pragma once

#include <cstdint>

namespace vx {

int swapRedBlue_8u(uint8_t* frame, int32_t rowBytes, int32_t width, int32_t height);

int ycbcrToRGBInPlaceARGB(int32_t format, void* frame, int32_t rowBytes, int32_t width, int32_t height);
int rgbToYCbCrInPlaceARGB(int32_t format, void* frame, int32_t rowBytes, int32_t width, int32_t height);

}  // namespace vx
