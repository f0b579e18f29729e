// The two-times block step shared by the two-times frame and the block
// drivers: a block clipped to its frame with the context the
// super-resolution core reads around it, and the core's run on one luma
// block.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"
#include "upscale/phase_params.h"

namespace vx {

// Pixels of context on every side of a block (edges replicated).
constexpr int32_t kRez2XContext = 38;

// A block clipped at the right and bottom of a W x H frame, and its work
// block with the context around it (its height made even).
struct Block2X {
  int32_t bw, bh, WB, HB;
};
// False, b untouched, when the block cannot be taken: a non-positive size,
// an origin outside the frame, or a frame whose two-times size does not fit
// an int.
bool clipBlock2X(int32_t W, int32_t H, int32_t x, int32_t y, int32_t bw, int32_t bh, Block2X& b);

// One block of the two-times frame computation: the block of the seven
// input luma planes, extended by the context on every side, goes through
// the multi-frame super-resolution core with the centre at index 3, and the
// core's four phases are merged from their pixel (38, 38) into the 2w x 2h
// output luma at (2x, 2y), clipped to the output. The block is clipped to
// the first input plane. Result 1, or 0 when count is not 7 or the block
// cannot be taken (nothing done). MemoryException when a plane cannot be
// allocated (every local plane released).
int rez2XBlock_8u(const PlaneBuf<uint8_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw, int32_t bh,
                  PlaneBuf<uint8_t>& output, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                  const int32_t slots[2], const PhaseParams& balance);
int rez2XBlock_16s(const PlaneBuf<int16_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw,
                   int32_t bh, PlaneBuf<int16_t>& output, const PhaseParams& strength, float matchBoost,
                   const PhaseParams& scale, const int32_t slots[2], const PhaseParams& balance);

}  // namespace vx
