// Sobel derivatives of an 8-bit image into two 16-bit signed images, with the
// source replicated beyond its border (every pixel outside the region takes
// the value of the nearest region pixel).
//
// Taps, indexed -a..a (a = 1 for the 3 x 3 mask, 2 for the 5 x 5 mask):
//   3 x 3: difference (1, 0, -1), smoothing (1, 2, 1)
//   5 x 5: difference (1, 2, 0, -2, -1), smoothing (1, 4, 6, 4, 1)
//   dx(x, y) = sum_i sum_j difference[i] * smoothing[j] * A(x + i, y + j)
//   dy(x, y) = sum_i sum_j smoothing[i] * (-difference[j]) * A(x + i, y + j)
// So dx falls where the image brightens to the right and dy rises where it
// brightens downwards. Results saturate to 16 bits (they never need to: the
// 5 x 5 extreme is 96 * 255).
#pragma once

#include "platform/prim/prim.h"

namespace prim {

enum class SobelMask { k3x3 = 3, k5x5 = 5 };

// Bytes of work buffer sobel_8u16s needs for a region of this width.
Status sobelBufferSize(RoiSize roi, SobelMask mask, int64_t* bytes);

// Both derivatives at once. `buffer` holds at least sobelBufferSize bytes.
Status sobel_8u16s(const uint8_t* src, int32_t srcStep, int16_t* dx, int32_t dxStep, int16_t* dy, int32_t dyStep,
                   RoiSize roi, SobelMask mask, void* buffer);

}  // namespace prim
