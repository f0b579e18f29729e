// The blocks of the de-interlaced frame computation: field cutting out of
// a luma plane, one block through the multi-field core, and the weave of
// the kept and rebuilt fields back into the frame.
//
// extractField (source, step, width, height, x0, y0, lineOffset, dest):
//   dest (j, k) := source column x0 + j of frame row y0 + lineOffset + 2k
//   (y0 even), as far as those lie in the frame; the rest of dest repeats
//   the nearest copied row, then the nearest copied column. A block with no
//   such row or column in the frame repeats the nearest frame row and
//   column instead of reading outside.
// weaveFields (kept, missing, sx, sy, out, outStep, frameWidth, H, x, y,
//   bw, bh, parity): kept row sy + k to frame row y + parity + 2k for k <
//   rowsK, missing row sy + k to y + parity + 1 + 2k for k < rowsM, columns
//   x .. x + bw - 1 from field column sx; rowsK = bh / 2, cut to (H - y -
//   parity - 3) / 2 + 1 when y + 2 rowsK + parity - 1 > H - 2, rowsM =
//   rowsK cut the same way when y + 2 rowsK + parity > H - 2. Rows and
//   columns outside the frame or the fields are skipped. frameWidth is not
//   used (the output is bounded by the fields and bw).
// deinterlaceBlock (inputs[5], count, output, x, y, bw, bh, keepEven,
//   evenFirst, strength, noiseFloor, slots, balance): nine fields of the
//   block with 38 columns and 38 field rows of context cut out of the five
//   planes, the core, and the weave with parity keepEven ? 0 : 1. Result 1;
//   0 (nothing done) for a count other than 5, a null input or a block
//   origin outside the first input. MemoryException when a plane cannot be
//   allocated (every local plane released).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

constexpr int32_t kFieldContext = 38;

void extractField_8u(const uint8_t* src, int32_t srcStep, int32_t width, int32_t height, int32_t x0, int32_t y0,
                     int32_t lineOffset, PlaneBuf<uint8_t>* dest);
void extractField_16s(const int16_t* src, int32_t srcStep, int32_t width, int32_t height, int32_t x0, int32_t y0,
                      int32_t lineOffset, PlaneBuf<int16_t>* dest);
void weaveFields_8u(const PlaneBuf<uint8_t>* kept, const PlaneBuf<uint8_t>* missing, int32_t sx, int32_t sy,
                    uint8_t* out, int32_t outStep, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y,
                    int32_t bw, int32_t bh, int32_t parity);
void weaveFields_16s(const PlaneBuf<int16_t>* kept, const PlaneBuf<int16_t>* missing, int32_t sx, int32_t sy,
                     int16_t* out, int32_t outStep, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y,
                     int32_t bw, int32_t bh, int32_t parity);
int deinterlaceBlock_8u(const PlaneBuf<uint8_t>* const* inputs, int32_t count, PlaneBuf<uint8_t>& output, int32_t x,
                        int32_t y, int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength,
                        float noiseFloor, int slots, float balance);
int deinterlaceBlock_16s(const PlaneBuf<int16_t>* const* inputs, int32_t count, PlaneBuf<int16_t>& output, int32_t x,
                         int32_t y, int32_t bw, int32_t bh, int keepEven, int evenFirst, float strength,
                         float noiseFloor, int slots, float balance);

}  // namespace vx
