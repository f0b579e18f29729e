// Repeated 3 x 3 grey dilation of an 8-bit image, in place: every step takes
// the 3 x 3 maximum over the image less its one-pixel frame (each output
// from the values before the step), then rebuilds the frame from its inner
// neighbours (padBorder_8u with margins 1, 1, 1, 1).
#pragma once

#include "klenhlib/img.h"

// count steps; nothing when count <= 0. Returns 1 when done (or nothing to
// do); returns 0 and leaves the image unchanged when steps would run on an
// image narrower or lower than 3 pixels (it has no interior) or whose region
// of interest is not the whole image. Raises the image codes when the
// step's copy cannot be made.
int32_t dilate3x3Repeat_8u(GIMG<unsigned char>& image, int32_t count);
