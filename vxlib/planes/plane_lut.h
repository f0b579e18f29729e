// Byte-table lookup over a region of a caller's pixels.
//
// applyLut_8u: destination (x, y) = table[source (x, y)] for every x < width
// and y < height of *size (steps in bytes). A width or height of 0 or less
// writes nothing (result 1). Refused with 0, nothing written: a null size,
// pixel pointer or table when there is something to write, or a step of 0
// or less. Source and destination may be the same pixels.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int applyLut_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, const RoiSize* size,
                const uint8_t* table);

}  // namespace vx
