// Block motion searches: one displacement per block from sums of absolute
// differences (SAD) between blocks of neighbouring frames or fields.
//
// Every search shares one skeleton, for a cost C(dx, dy):
//   coarse:  dy = 1 - ry, 3 - ry, ... while dy < ry (outer), dx likewise
//            with rx (inner); a position is taken only when its cost is
//            strictly below the best so far (start 1e50), so ties go to the
//            smaller dy, then the smaller dx;
//   refine:  the four diagonal neighbours of the coarse winner (cx, cy), in
//            the order (-1,-1), (+1,-1), (-1,+1), (+1,+1), each taken when
//            strictly below the best so far; the neighbourhood stays centred
//            on the coarse winner.
// With rx or ry of 0 or less there is no coarse pass and the refinement
// chooses among the diagonals of (0, 0). With even ranges the result has dx
// and dy of equal parity (rx = ry = 4: coarse {-3, -1, 1, 3}, result within
// -4 .. 4).
//
// Costs (Z = the centre block at (x, y) of size *size; "F at s(d)" is the
// block of F at (x + s dx, y + s dy); L1 = SAD over the block, exact):
//   linear (frames[0 .. 2n], centre n):
//     sum over k = 1 .. n of L1(Z, frames[n-k] at -k(d)) + L1(Z, frames[n+k] at +k(d))
//   field (refEven, refOdd and the fields 1 .. 4 steps back and forward):
//     sum over k = 1 .. 4 of L1(R_k, back_k at -k(d)) + L1(R_k, fwd_k at +k(d)),
//     R_k = refOdd at (x, y) for odd k, refEven for even k
//   per frame (frames[0 .. 2n], centre n): for every p != n independently,
//     C_p(d) = L1(Z, frames[p] at +1(d)) (the same sign on both sides of the
//     centre); outDx[p], outDy[p] get its result, outDx[n] = outDy[n] = 0.
// The three-plane forms read plane 0 only.
//
// Every block the search may visit must lie inside its frame: the block
// moved by s * R in each direction, R = (rx, ry) (or (1, 1) when rx or ry is
// 0 or less) and s the step count of that frame (k above, 1 for the per-frame
// search, 0 for the references).
//
// Results: 1 searched; 0 refused: null frames, size or outputs, a block of
// no pixels or negative size, n < 0, a frame that does not hold its pixels
// or cannot contain every block the search may visit. The outputs are set to
// 0 on entry (every entry for the per-frame search) and stay 0 on refusal.
// Nothing is allocated; nothing throws.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int searchLinearMotion_8u(const PlaneBuf<uint8_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                          int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);
int searchLinearMotion_16s(const PlaneBuf<int16_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                           int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);
int searchLinearMotion3_8u(const Plane3Buf<uint8_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                           int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);
int searchLinearMotion3_16s(const Plane3Buf<int16_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                            int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);

int searchFieldMotion_8u(const PlaneBuf<uint8_t>& refEven, const PlaneBuf<uint8_t>& refOdd,
                         const PlaneBuf<uint8_t>& back1, const PlaneBuf<uint8_t>& back2,
                         const PlaneBuf<uint8_t>& back3, const PlaneBuf<uint8_t>& back4,
                         const PlaneBuf<uint8_t>& fwd1, const PlaneBuf<uint8_t>& fwd2, const PlaneBuf<uint8_t>& fwd3,
                         const PlaneBuf<uint8_t>& fwd4, int32_t x, int32_t y, const RoiSize* size, int32_t rx,
                         int32_t ry, int32_t* outDx, int32_t* outDy);
int searchFieldMotion_16s(const PlaneBuf<int16_t>& refEven, const PlaneBuf<int16_t>& refOdd,
                          const PlaneBuf<int16_t>& back1, const PlaneBuf<int16_t>& back2,
                          const PlaneBuf<int16_t>& back3, const PlaneBuf<int16_t>& back4,
                          const PlaneBuf<int16_t>& fwd1, const PlaneBuf<int16_t>& fwd2,
                          const PlaneBuf<int16_t>& fwd3, const PlaneBuf<int16_t>& fwd4, int32_t x, int32_t y,
                          const RoiSize* size, int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);
int searchFieldMotion3_8u(const Plane3Buf<uint8_t>& refEven, const Plane3Buf<uint8_t>& refOdd,
                          const Plane3Buf<uint8_t>& back1, const Plane3Buf<uint8_t>& back2,
                          const Plane3Buf<uint8_t>& back3, const Plane3Buf<uint8_t>& back4,
                          const Plane3Buf<uint8_t>& fwd1, const Plane3Buf<uint8_t>& fwd2,
                          const Plane3Buf<uint8_t>& fwd3, const Plane3Buf<uint8_t>& fwd4, int32_t x, int32_t y,
                          const RoiSize* size, int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);

// outDx and outDy hold 2n + 1 entries.
int searchBlockMotion3_8u(const Plane3Buf<uint8_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                          int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);
int searchBlockMotion3_16s(const Plane3Buf<int16_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                           int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy);

}  // namespace vx
