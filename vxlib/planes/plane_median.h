// In-place median filters of whole planes.
//
// medianPlane_8u / medianPlane_16s (plane, type, scratch): the plane is first
// copied into the scratch (copyPlane_*, which sizes the scratch to the plane:
// MemoryException when that fails); then the plane's interior takes the
// median of the scratch's neighbourhood:
//   type 1: the 3 x 3 cross (the pixel and its four direct neighbours), inset 1
//   type 2: the 3 x 3 square, inset 1
//   type 3: the 5 x 5 square, inset 2
//   type 4: the 7 x 7 square, inset 3
// The inset border keeps its values, and so does a plane too small to have
// an interior. Any other type leaves the plane unchanged (only the copy is
// made).
//
// Results: 1 done; 0 refused, nothing changed: the plane does not hold its
// pixels, or the plane and the scratch are the same record.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int medianPlane_8u(PlaneBuf<uint8_t>& plane, int32_t type, PlaneBuf<uint8_t>& scratch);
int medianPlane_16s(PlaneBuf<int16_t>& plane, int32_t type, PlaneBuf<int16_t>& scratch);

}  // namespace vx
