// Fields cut out of packed-pixel frames for the de-interlacers, and the two
// output fields woven back.
//
// A field with line offset o holds the frame rows o + 2k: 0 the even rows,
// 1 the odd rows, 2 the even rows moved down by one field row (its row k
// lies between odd rows k and k + 1).
//
// ARGB frames: four bytes a pixel (alpha, red, green, blue), rows rowBytes
// apart; alpha is never read or written.
// extractLumaFieldARGB_8u (frame, rowBytes, frameWidth, frameHeight, x0, y0,
//   lineOffset, dest) and extractFieldARGB3_8u (..., dest, scratch): the
//   dest-sized field block whose top-left corner lies at frame column x0
//   and frame row y0 (negative allowed). Columns max(x0, 0) .. and rows
//   ys + lineOffset + 2k (ys = max(y0, 0); with y0 < 0 the block's first
//   (-y0)/2 rows lie above the frame) are copied as far as they lie in the
//   frame; the rest of the block repeats the nearest copied row and column.
//   Luma: 0.257 R + 0.504 G + 0.098 B rounded, plus 16 saturated. Colour:
//   bytes 1 .. 3 into scratch (sized to dest), then studio-range RGB to
//   YCbCr into dest. A block wholly outside the frame repeats the nearest
//   frame row and column of the field.
// weaveFieldsARGB3_8u (kept, missing, sx, sy, out, outRowBytes, frameWidth,
//   frameHeight, x, y, bw, bh, parity, convert, scratch): the fields' bw x
//   bh/2 windows at (sx, sy), YCbCr to RGB when convert is not 0 (else
//   copied), go to bytes 1 .. 3 of pixels x .. x + bw - 1: kept row k to
//   frame row y + parity + 2k for k < rowsK, missing row k to y + parity +
//   1 + 2k for k < rowsM, where rowsK = bh/2 cut to (frameHeight - y -
//   parity - 3)/2 + 1 when y + 2 rowsK + parity - 1 > frameHeight - 2, and
//   rowsM = rowsK cut the same way when y + 2 rowsK + parity > frameHeight -
//   2 (so the last one or two frame rows are never written). Columns and
//   rows outside the frame or the fields are skipped.
//
// Packed RGB frames: three bytes a pixel, rows of exactly 3 x width bytes.
// extractFieldRGB3_8u (frame, width, height, lineOffset, dest, scratch):
//   dest row k from frame row lineOffset + 2k; rows below the frame repeat
//   the last extracted row, columns past the frame the last column; RGB to
//   YCbCr into dest.
// weaveFieldsRGB3_8u (kept, missing, frame, width, height, parity, convert,
//   scratch): kept row k to frame row parity + 2k, missing row k to parity +
//   1 + 2k, for the rows inside the frame, min(field width, width) pixels.
//
// Null frames, a negative or zero size, a line offset outside 0 .. 2 or a
// parity outside 0 .. 1 do nothing. scratch is sized as needed
// (MemoryException when that fails, nothing written).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

void extractLumaFieldARGB_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight,
                             int32_t x0, int32_t y0, int32_t lineOffset, PlaneBuf<uint8_t>& dest);
void extractFieldARGB3_8u(const uint8_t* frame, int32_t rowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x0,
                          int32_t y0, int32_t lineOffset, Plane3Buf<uint8_t>& dest, Plane3Buf<uint8_t>& scratch);
void weaveFieldsARGB3_8u(const Plane3Buf<uint8_t>& kept, const Plane3Buf<uint8_t>& missing, int32_t sx, int32_t sy,
                         uint8_t* out, int32_t outRowBytes, int32_t frameWidth, int32_t frameHeight, int32_t x,
                         int32_t y, int32_t bw, int32_t bh, int32_t parity, int convert, Plane3Buf<uint8_t>& scratch);
void extractFieldRGB3_8u(const uint8_t* frame, int32_t width, int32_t height, int32_t lineOffset,
                         Plane3Buf<uint8_t>& dest, Plane3Buf<uint8_t>& scratch);
void weaveFieldsRGB3_8u(const Plane3Buf<uint8_t>& kept, const Plane3Buf<uint8_t>& missing, uint8_t* frame,
                        int32_t width, int32_t height, int32_t parity, int convert, Plane3Buf<uint8_t>& scratch);

}  // namespace vx
