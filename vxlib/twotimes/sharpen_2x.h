// The two-times luma's final sharpening, in place: to float on 0..1, EnhEdge
// (sigmas 1.25, eps 0.0001, scale 1) with gain 3 `strength` and detail
// weight `strength`, back rounded and saturated. The two-times frame
// sharpens its whole output luma with it, the block driver its work block.
#pragma once

#include "planes/planebuf.h"

namespace vx {

void sharpenLuma2X_8u(PlaneBuf<uint8_t>& luma, float strength);
void sharpenLuma2X_16s(PlaneBuf<int16_t>& luma, float strength);

}  // namespace vx
