// Pair candidates whose errors come from match frames (sharpened copies of
// the frames) while the prediction comes from the frames themselves. 8-bit
// three-plane frames; arithmetic as in predict_pair.h.
//
// predictMatchPair3_8u (ref3, matchA, matchB, predA, predB, sigma,
// chromaWeight, lumaWeight, rx, ry, ax, ay, bx, by, E, P, E2): block w x h =
// E's size; R = ref3 at (rx, ry), A = matchA at (ax, ay), B = matchB at
// (bx, by):
//   E := |R0 - A0| (+) |R0 - B0| (saturating sums, not means);
//   when chromaWeight > 8, E := E (+) mean(c2, c1), ck = |Rk - Ak| (+)
//     |Rk - Bk|, scaled by chromaWeight unless it is 64;
//   lumaWeight > 64: E := scale(E, lumaWeight);
//   blur(E, sigma) with E2 as scratch (no median, no box);
//   E2 := |A0 - B0|; P plane k := mean(predA k at (ax, ay), predB k at (bx, by)).
// predictMatchPairSame3_8u (ref3, match, pred, ..., offset, ...): A and B
// both from `match`, the prediction from `pred`; then, when offset is not 0,
// E := E + offset and E2 := E2 + offset (saturating).
//
// Results: 1 done (also for a block of no pixels); 0 refused, nothing
// written: a block outside its frame, E2 or P smaller than the block, records
// that do not hold their pixels, E2 being E. MemoryException when the blur's
// scratch copy cannot be allocated.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int predictMatchPair3_8u(const Plane3Buf<uint8_t>& ref3, const Plane3Buf<uint8_t>& matchA,
                         const Plane3Buf<uint8_t>& matchB, const Plane3Buf<uint8_t>& predA,
                         const Plane3Buf<uint8_t>& predB, float sigma, uint8_t chromaWeight, uint8_t lumaWeight,
                         int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& E2);
int predictMatchPairSame3_8u(const Plane3Buf<uint8_t>& ref3, const Plane3Buf<uint8_t>& match,
                             const Plane3Buf<uint8_t>& pred, float sigma, uint8_t chromaWeight, uint8_t lumaWeight,
                             uint8_t offset, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                             PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& E2);

}  // namespace vx
