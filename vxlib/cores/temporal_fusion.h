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
//
// fuseDetailFrames3_8u / _16s (frames[0 .. 2n], n, out, strength,
// centreWeight, slots, two unread ints, showWeightSums): detail fusion over
// the region (8, 8, w - 16, h - 16).
//   1. Refused (result 0, out := centre): region below 2 x 2, slots outside
//      1 .. 12, more than 9 frames, n < 0, frames of other sizes.
//   2. strength < 0.50001f (16-bit: 64.00128f): out := centre, result 1.
//   3. One block displacement per frame (searchBlockMotion3, ranges 4).
//   4. Every frame becomes its detail frame (highPassPlanes3, sigma 5, the
//      centre last); B = the blurred centre.
//   5. out := the centre's detail; A := 48/64 of its local activity.
//   6. 25 displaced copies of every other frame compete per pixel for the
//      slots by error = blur9(sigma 3) of (|dY| (+) mean(|dCb|, |dCr|)) - A.
//   7. mean = (q centre detail + sum w_k P_k) / (q + sum w_k), q = 255
//      centreWeight (32767 for shorts), w_k from the table trunc(255
//      exp(-(e / (strength / 2))^2)) (shorts: the 13-point curve);
//      out := 2 mean + B - 254 (shorts: mean + B), rounded, saturated.
//   8. showWeightSums: 0.2 x the weight sum into plane 2 of the region.
// The 8-sample band around the region gets the centre frame as it came in.
// A pixel whose weights sum to 0 keeps the centre's own detail. The frames
// are left as their detail frames.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int32_t searchMargin(int32_t n, int32_t range);

int fuseFrames3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& out, float strength, float matchBoost,
                   float noiseFloor, float chromaWeight, const int32_t* slots, float balance,
                   const int32_t* searchRange, int showWeightSums);
int fuseFramesBlur3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& out, float strength,
                       float matchBoost, float noiseFloor, float chromaWeight, const int32_t* slots, float balance,
                       const float* sigmas, const int32_t* searchRange, int showWeightSums);

int fuseDetailFrames3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& out, float strength,
                         float centreWeight, int32_t slots, int32_t, int32_t, int showWeightSums);
int fuseDetailFrames3_16s(Plane3Buf<int16_t>* frames, int32_t n, Plane3Buf<int16_t>& out, float strength,
                          float centreWeight, int32_t slots, int32_t, int32_t, int showWeightSums);

namespace detail {

// The 16-bit detail weight curve at error e: piecewise linear through
// (trunc(min(strength m_i, 32767)), 32767 exp(-m_i^2)) for m = 0, 0.15,
// 0.25, 0.5, 1, 1.25, 1.5, 1.75, 2, 2.25, 3, 5 and (32767, 0).
float detailCurve(float strength, int32_t e);

// Half-width of the pair window of frame distance k (1 .. 4) under the
// global motion (gx, gy); -1 for no candidates. Still (0, 0): 3, 2, 2, 1;
// slow (both components at most 1, signed): 3, 2, 1, 1; fast: 3, 2, 1, -1.
int32_t pairWindow(int32_t gx, int32_t gy, int32_t k);

}  // namespace detail
}  // namespace vx
