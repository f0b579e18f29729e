// The engine entry's set-up decisions, apart from the run so that each can
// be checked on its own.
#pragma once

#include <cstdint>

#include "vxdll/include/klidravel20.h"

namespace kl {

// KL_DONE when the descriptor may be run, KL_ERR_PARAMS otherwise. Checked for
// every format: a null descriptor or pixel pointer, a zero row stride, a width
// or height below 1, a sampling step below 1. For KL_RGB8 and KL_RGB16 also:
// a row stride (negative included) smaller than a row of pixels, and input
// and output byte ranges that overlap or do not fit the address space. Any
// other format is left to the set-up, which refuses it later.
klResult checkDescriptor(const klImageDesc* desc);

// Tile overlap fraction from the undivided edge area p15:
// (1.2 p15 + 20) / 1024 + 256 in double, limited to 0.1 .. 0.4 (0.4 for NaN).
float overlapFraction(float p15);

// Target tile size: the longer side 1280, the aspect following the image's
// height / width limited to 0.5 .. 2.
void chooseTileSize(int32_t width, int32_t height, int32_t& tileWidth, int32_t& tileHeight);

}  // namespace kl
