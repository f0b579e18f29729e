// Two-times enlargement of a colour frame (8-bit Y, Cb, Cr) from 2c + 1
// neighbouring frames by per-pixel n-best lists of paired predictions along
// one linear motion.
//
// Every phase ((0,0), (1,0), (0,1), (1,1)) first gets the polyphase
// interpolation of the centre frame. A phase whose strength exceeds 0.51
// (double precision) is refined in the work area, the centre frame without
// 22 columns left and right and 18 rows top and bottom:
// * (0,0): pairs of frames c -+ f (f = 1 .. c - 1) displaced by
//   -+(f mx + dx, f my + dy), dx, dy in -2 .. 2, scored against the
//   current (0,0) luma;
// * half-pixel phases: 40 (or 32 for (1,1)) trajectories of a fixed table,
//   each scored by a check pair against the centre frame (minus D, the
//   blurred interpolation mismatch) and a prediction pair against the
//   phase's current image (minus the mismatch M), whose mean is the
//   candidate.
// Errors are cross-median smoothed and the n smallest (strictly smaller
// enters, so earlier candidates win ties) kept per pixel; the work area then
// becomes (prior o + sum table[e_i] p_i) / (prior + sum table[e_i]) with
// table[i] = trunc(255 exp(-(i / s)^2)), prior = max(255 scale, 1e-6) (a
// NaN scale counts as 0), each plane rounded half to even into 0 .. 255.
// The mismatch offset T = trunc(s + 0.4) saturates at 255. Slots that no
// candidate filled hold the phase's interpolated value.
//
// showWeights non-zero: plane 2 of every output's work area receives
// min(round(weight sum / 2), 255) of phase (1,1) (0 when (1,1) is not
// refined).
//
// Results: 1 done; 0 rejected, every output a copy of the centre frame:
// work area under 2 x 2, n outside 1 .. 8, c outside 3 .. 5 (the reads of
// a motion of up to 4 x 3 pixels a frame stay inside only for those), a
// frame not of the centre's size. Null frames, outputs or parameters, or a
// centre without pixels: 0, nothing written. `frames` must hold 2c + 1
// records. Frames are only read. MemoryException on allocation failure;
// the outputs keep what was written, everything else is released.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"
#include "upscale/phase_params.h"

namespace vx {

constexpr int32_t kNBestBorderX = 22;
constexpr int32_t kNBestBorderY = 18;
constexpr int32_t kNBestMaxSlots = 8;

int superRes2XNBest3_8u(const Plane3Buf<uint8_t>* frames, int32_t centre, Plane3Buf<uint8_t>* out00,
                        Plane3Buf<uint8_t>* out10, Plane3Buf<uint8_t>* out01, Plane3Buf<uint8_t>* out11,
                        const PhaseParams* strength, const PhaseParams* scale, int32_t n, int32_t showWeights);

namespace detail {
// table[i] = trunc(255 exp(-(i / s)^2)) in double precision, i = 0 .. 255.
void nbestWeightTable(float strength, uint8_t table[256]);
// M of half-pixel phase p (1, 2 or 3) over the mismatch plane's size, its
// pixel (x, y) at frame pixel (22 + x, 18 + y) of the lumas of the centre c,
// the phase's image o and the (1,1) image o11: the half-sum of
// |c(x, y) - o| (+) |c(x+1, y) - o| and |o11(x, y) - o| (+) |o11(x, y-1) - o|
// for (1,0); |c(x, y) - o| (+) |c(x, y+1) - o| and |o11(x, y) - o| (+)
// |o11(x-1, y) - o| for (0,1); the four diagonal centre samples for (1,1);
// less trunc(strength + 0.4) (saturated to 0 .. 255), at least 0.
void nbestMismatch(int p, const Plane3Buf<uint8_t>& c, const Plane3Buf<uint8_t>& o, const Plane3Buf<uint8_t>& o11,
                   float strength, PlaneBuf<uint8_t>& mismatch);
}  // namespace detail

}  // namespace vx
