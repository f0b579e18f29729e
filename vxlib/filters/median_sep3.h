// Separable 3-tap median of a byte plane, in place.
//
// medianSep3_8u (plane, scratch), w x h the plane's size: the scratch plane
// first takes the plane's outer rows and columns (copyBorder_8u with 1, 1),
// then its interior 1 .. w-2 by 1 .. h-2 the vertical medians of three
// (pixel, above, below) of the plane, and the plane's interior the
// horizontal medians of three (pixel, left, right) of the scratch plane. The
// plane's outer rows and columns keep their values; a plane smaller than
// 3 x 3 keeps all of them. The scratch plane ends holding the vertical
// medians inside the border.
//
// Results: 1 done; 0 refused, nothing written: a plane that does not hold
// its pixels, a scratch plane that does not hold w x h pixels or is the
// plane itself.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int medianSep3_8u(PlaneBuf<uint8_t>& plane, PlaneBuf<uint8_t>& scratch);

}  // namespace vx
