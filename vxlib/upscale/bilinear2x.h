// Plain two-times (2X) enlargement by averages of neighbouring samples. Every
// average is avg(a, b) = (a + b) / 2 rounded to nearest with halves to even
// ((1 + 2) / 2 = 2, (0 + 1) / 2 = 0).
//
// bilinear2X_8u / _16s (source S, region w x h at (x, y), output O, type):
//   type 1 (vertical only): O row 2j = S row y + j, O row 2j + 1 =
//     avg(S row y + j, S row y + j + 1), w samples each;
//   type 2 (both directions): O(2i, 2j) = S(x + i, y + j),
//     O(2i + 1, 2j) = H = avg(S(x + i, y + j), S(x + i + 1, y + j)),
//     O(2i, 2j + 1) = avg(S(x + i, y + j), S(x + i, y + j + 1)),
//     O(2i + 1, 2j + 1) = avg(H, avg(S(x + i, y + j + 1), S(x + i + 1, y + j + 1))).
//   The column right of the region and the row below it are read; where
//   they lie outside the source its last column (row) is read instead.
//   Results: 1 for type 1 or 2 (also for an empty region); 0, nothing
//   written, for any other type, a region not inside the source, an output
//   smaller than w x 2h (type 1) or 2w x 2h (type 2), records without their
//   pixels.
//
// bilinearPhase_8u / _16s / bilinearPhase3_8u / _16s (source of W x H,
// destination, px, py): one phase plane (phase (px, py) holds the 2X pixel
// (2x + px, 2y + py)) computed by averaging:
//   (0,0): the source copied whole (destination sized to it);
//   (1,0): avg(S(x, y), S(x + 1, y)); (0,1): avg(S(x, y), S(x, y + 1));
//   (1,1): avg(avg(S(x, y), S(x + 1, y)), avg(S(x, y + 1), S(x + 1, y + 1)));
//   the last three over x < W - 1 and y < H - 1 only: the destination's last
//   column and row keep their values, and it is not resized.
//   Results: 1; 0, nothing written, when px or py is neither 0 nor 1, the
//   destination is smaller than (W - 1) x (H - 1), or a record lacks its
//   pixels. The three-plane forms treat planes 0, 1, 2 in turn.
// Only the (0,0) copies allocate (MemoryException on failure).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int bilinear2X_8u(const PlaneBuf<uint8_t>& src, int32_t w, int32_t h, int32_t x, int32_t y, PlaneBuf<uint8_t>& out,
                  int32_t type);
int bilinear2X_16s(const PlaneBuf<int16_t>& src, int32_t w, int32_t h, int32_t x, int32_t y, PlaneBuf<int16_t>& out,
                   int32_t type);

int bilinearPhase_8u(const PlaneBuf<uint8_t>& src, PlaneBuf<uint8_t>& dst, int32_t px, int32_t py);
int bilinearPhase_16s(const PlaneBuf<int16_t>& src, PlaneBuf<int16_t>& dst, int32_t px, int32_t py);
int bilinearPhase3_8u(const Plane3Buf<uint8_t>& src, Plane3Buf<uint8_t>& dst, int32_t px, int32_t py);
int bilinearPhase3_16s(const Plane3Buf<int16_t>& src, Plane3Buf<int16_t>& dst, int32_t px, int32_t py);

}  // namespace vx
