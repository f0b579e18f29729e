// One block of the two-times frame computation: the block of the seven
// input luma planes, extended by 38 pixels of context on every side (edges
// replicated), goes through the multi-frame super-resolution core with the
// centre at index 3, and the core's four phases are merged from their pixel
// (38, 38) into the 2w x 2h output luma at (2x, 2y), clipped to the output.
// The block is clipped to the first input plane. Result 1, or 0 when count
// is not 7 (nothing done). MemoryException when a plane cannot be allocated
// (every local plane released).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"
#include "upscale/phase_params.h"

namespace vx {

constexpr int32_t kRez2XContext = 38;

int rez2XBlock_8u(const PlaneBuf<uint8_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw, int32_t bh,
                  PlaneBuf<uint8_t>& output, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                  const int32_t slots[2], const PhaseParams& balance);
int rez2XBlock_16s(const PlaneBuf<int16_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw,
                   int32_t bh, PlaneBuf<int16_t>& output, const PhaseParams& strength, float matchBoost,
                   const PhaseParams& scale, const int32_t slots[2], const PhaseParams& balance);

// The two-times frame's final sharpening of a luma plane, in place: to
// float on 0..1, EnhEdge (sigmas 1.25, eps 0.0001, scale 1) with gain
// 3 `strength` and detail weight `strength`, back rounded and saturated.
void sharpenLuma2X_8u(PlaneBuf<uint8_t>& luma, float strength);

}  // namespace vx
