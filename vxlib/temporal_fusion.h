// Multi-frame noise reduction of YCbCr frames at their own size: candidate
// lists fed by pixel pairs of the centre frame and of frame pairs along one
// linear motion.
//
// fuseFrames3_8u (frames[0 .. 2n], n, out, strength, matchBoost, noiseFloor,
// chromaWeight, slots[2], balance, searchRange[2], showWeightSums): the
// region (mx, my, w - 2 mx, h - 2 my) of out, mx = searchMargin(n,
// searchRange[0]), my likewise, w x h the centre frame's size.
//   1. Refused (result 0, out := centre): region below 2 x 2, a slot count
//      below 1, slots[0] + slots[1] > 12, more than 9 frames, n < 0, frames
//      of another size than the centre, null arrays.
//   2. strength < 0.50001f: out := centre, result 1 (frames untouched).
//   3. balance > 0.05: global motion (gx, gy) per frame period by the linear
//      motion search over the region (ranges searchRange); else (0, 0).
//   4. Every frame's luma is sharpened in place (match planes, boost
//      matchBoost, 3 x 3 kernel; chroma untouched).
//   5. out := the (sharpened) centre; a CandidateList3 over the region with
//      slots[0] + slots[1] slots and second errors.
//   6. balance < 0.95: sixteen centre pairs (x + d, x - d) of the centre
//      frame (the (0,0) phase offsets), lumaWeight wC, into slots 0 ..
//      slots[0] - 1.
//   7. balance > 0.05: for k = 1 .. n, dy and dx in -r_k .. r_k (pairWindow),
//      frames n - k at (-k g + d) and n + k at (k g - d), lumaWeight wP, into
//      the pair slots.
//   8. The list's blend (scale strength, prior weight noiseFloor) replaces
//      the region of out; showWeightSums: its weight sums into plane 2.
// wC = trunc(128 balance) above 0.5, else 64; wP = trunc(128 (1 - balance))
// at 0.5 and below, else 64; chroma weight trunc(64 chromaWeight); all as
// bytes. fuseFramesBlur3_8u: the same with the candidates' error planes
// blurred (sigmas[0] centre pass, sigmas[1] pair pass); null sigmas refused.
// MemoryException when a plane cannot be allocated (work planes released).
#pragma once

#include <cstdint>

#include "vxlib/planebuf.h"

namespace vx {

int32_t searchMargin(int32_t n, int32_t range);

int fuseFrames3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& out, float strength, float matchBoost,
                   float noiseFloor, float chromaWeight, const int32_t* slots, float balance,
                   const int32_t* searchRange, int showWeightSums);
int fuseFramesBlur3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& out, float strength,
                       float matchBoost, float noiseFloor, float chromaWeight, const int32_t* slots, float balance,
                       const float* sigmas, const int32_t* searchRange, int showWeightSums);

namespace detail {

// Half-width of the pair window of frame distance k (1 .. 4) under the
// global motion (gx, gy); -1 for no candidates. Still (0, 0): 3, 2, 2, 1;
// slow (both components at most 1, signed): 3, 2, 1, 1; fast: 3, 2, 1, -1.
int32_t pairWindow(int32_t gx, int32_t gy, int32_t k);

}  // namespace detail
}  // namespace vx
