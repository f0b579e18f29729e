// Multi-frame two-times enlargement of one luma block from seven blocks of
// consecutive frames (frames[0 .. 6], the enlarged one at index 3).
//
// The four phase planes ((0,0), (1,0), (0,1), (1,1): the sample at the
// pixel, half a pixel right, half below, half right and below) start as the
// polyphase interpolation of the centre block and are refined inside the
// working area, the W - 52 by H - 52 rectangle at (26, 26), from per-pixel
// candidate lists of two kinds of prediction:
// * centre pass: mean of two centre-block pixels mirrored about the wanted
//   position, inserted into slots 0 .. slots[0] - 1;
// * pair pass: mean of frame 3 - k and frame 3 + k (k = 1, 2, 3) displaced
//   symmetrically along the block's linear motion (found by the linear
//   motion search, range 4), slots slots[0] .. slots[0] + slots[1] - 1.
// Before the passes every frame block is sharpened in place by the match
// planes builder (boost matchBoost, 3 x 3 kernel), so the blocks come back
// sharpened (not on the shortcut below).
//
// Per phase p: strength[p] is the weight curve's error scale (16-bit cores
// get it in 16-bit sample units); below 0.51 the phase is not refined (phase
// (0,0) is then the sharpened centre block, the others its interpolation);
// a NaN strength counts as below.
// scale[p] is the interpolated estimate's weight in the blend. balance[p]
// (0 .. 1) sets the error weights of the two passes: centre
// A = trunc(128 b) when b > 0.5, pair B = trunc(128 (1 - b)) when b <= 0.5,
// 64 otherwise; the centre pass runs when b < 0.95, the pair pass when
// b > 0.05, and the blend takes only the slots of the passes that run (a
// NaN balance runs neither and the phase keeps its interpolation). Phases
// (1,0), (0,1), (1,1) weigh their candidates' second errors less the
// allowance min((T - trunc(s)) / 4, trunc(2 s)) from the blurred texture T
// of the centre block, so textured areas keep larger errors.
//
// With every strength below 0.51 the phases are the plain interpolations of
// the unsharpened centre block ((0,0) its copy) and nothing is sharpened.
//
// showWeightSums non-zero: the candidate list's weight sums replace the
// working area of phases (0,0), (1,0) and (0,1) after their blend (a
// diagnostic view).
//
// Called inside a parallel region (a block loop), a phase's candidates run
// in bands of rows as tasks of that team, so threads without a block of
// their own help the blocks still running; the results are those of one
// thread.
//
// Results: 1 processed; 0 rejected, the four phase planes then copies of the
// centre block: W - 52 or H - 52 below 2, slots[0] or slots[1] below 1, their
// sum above 12, centre not 3, or a frame block that is not of the centre
// block's size or does not hold its pixels (then also no copies when the
// centre block itself does not, or frames is null). A phase plane not of
// the centre block's size is first made a copy of it. MemoryException on
// any allocation failure (every scratch object released; phase planes
// already written keep what they got, frame blocks may be sharpened).
#pragma once

#include <cstdint>

#include "cores/sr_common.h"
#include "planes/planebuf.h"
#include "upscale/phase_params.h"

namespace vx {

constexpr int32_t kSuperResBorder = 26;  // margin of the working area in the block

int superRes2X_16s(PlaneBuf<int16_t>* frames, int32_t centre, PlaneBuf<int16_t>& phase00,
                   PlaneBuf<int16_t>& phase10, PlaneBuf<int16_t>& phase01, PlaneBuf<int16_t>& phase11,
                   const PhaseParams& strength, float matchBoost, const PhaseParams& scale, const int32_t slots[2],
                   const PhaseParams& balance, int32_t showWeightSums);
int superRes2X_8u(PlaneBuf<uint8_t>* frames, int32_t centre, PlaneBuf<uint8_t>& phase00,
                  PlaneBuf<uint8_t>& phase10, PlaneBuf<uint8_t>& phase01, PlaneBuf<uint8_t>& phase11,
                  const PhaseParams& strength, float matchBoost, const PhaseParams& scale, const int32_t slots[2],
                  const PhaseParams& balance, int32_t showWeightSums);

}  // namespace vx
