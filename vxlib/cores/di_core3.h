// Multi-field de-interlacing of one block of colour fields (Y, Cb, Cr in
// three planes): the three-plane member of deinterlaceFields_8u (di_core.h),
// on which it is modelled. Luma alone decides (motion, errors, ranking,
// clamp bounds); chroma travels with the luma of its candidate.
//
// deinterlaceFields3_8u (current, prev1 .. prev4, next1 .. next4, kept,
// missing, strength, noiseFloor, chromaWeight, slots, balance, sigmas,
// showWeightSums), all fields W x H, working area (W - 64) x (H - 64) at
// (32, 32). Differences from the luma member:
// * first estimate: the vertical half-row polyphase interpolation of all
//   three planes (interpolatePhase3_8u, phase (0, 1)); its outer three rows
//   and columns keep what missing held (a missing of another size is first
//   given current's samples);
// * smoothed planes: the 3 x 3 Gaussian of each field's luma;
// * candidates: predictFieldSame3_8u with sigmas[0] and predictFieldPair3_8u
//   with sigmas[1], chroma weight trunc(64 chromaWeight) (low byte);
//   whole-pixel paths a = -4 .. 4 (90 of them, 106 temporal in all);
// * clamp bounds: minShifted3_8u / maxShifted3_8u of the rows above and
//   below, the luma choosing the row for all three samples;
// * weight sums: written into plane 2 of both outputs' working areas.
// Refused (result 0, kept and missing := current): the geometry or slot
// count of the luma member, fields that do not hold W x H, null sigmas.
// MemoryException when a plane cannot be allocated (work planes released).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int deinterlaceFields3_8u(const Plane3Buf<uint8_t>& current, const Plane3Buf<uint8_t>& prev1,
                          const Plane3Buf<uint8_t>& prev2, const Plane3Buf<uint8_t>& prev3,
                          const Plane3Buf<uint8_t>& prev4, const Plane3Buf<uint8_t>& next1,
                          const Plane3Buf<uint8_t>& next2, const Plane3Buf<uint8_t>& next3,
                          const Plane3Buf<uint8_t>& next4, Plane3Buf<uint8_t>& kept, Plane3Buf<uint8_t>& missing,
                          float strength, float noiseFloor, float chromaWeight, int slots, float balance,
                          const float* sigmas, int showWeightSums);

}  // namespace vx
