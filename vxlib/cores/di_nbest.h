// N-best de-interlacing of one colour field (Y, Cb, Cr planes): the kept
// field (the current field's rows, refined) and the missing field (the rows
// between them) as the weighted mean of a start value and the n best of a
// fixed family of motion-compensated pair predictions, each the mean of two
// fields symmetric in time about the current one.
//
// deinterlaceFieldsNBest3_8u (current, prev1 .. prev4, next1 .. next4, kept,
// missing, showWeights, keptStrength, missingStrength, missingScale,
// keptScale, n): all fields w x h; fields an odd number of steps away lie
// half a row below current (where missing's rows lie). Work area:
// W = w - 56 columns at column 28, H = h - 36 rows at row 18.
//   1. Refused (result 0, kept and missing := current): W < 2, H < 2, n
//      outside 1 .. 8, fields that do not hold w x h.
//   2. missing := the half-row interpolation of current (interpolatePhase3_8u
//      phase (0, 1); a missing record of another size first takes current's
//      samples, so its outer three rows and columns are defined).
//   3. Both strengths below 0.51 (double): kept := current, result 1.
//   4. Motion (bj, bi): seven luma SADs between fields displaced by their
//      signed step times (j, i) over (w - 40) x (h - 24) at (20, 12); coarse
//      i = -1, 1 and j = -3, -1, 1, 3, then the four diagonal neighbours of
//      the coarse winner; strictly smaller costs win.
//   5. Mismatch M of the interpolation against current, D its 9-tap blur
//      (sigma 1.25).
//   7. 56 missing-field candidates (d = -3 .. 3, trajectories q = 0 .. 7),
//      each scored by a check pair against current less D and a prediction
//      pair against the interpolation less M, 3 x 3 median, sorted into n
//      slots (strictly smaller errors enter; slots start at 255 with the
//      start value as prediction).
//   8. missing's work area := (prior s0 + sum T[e_k] p_k) / (prior + sum
//      T[e_k]) per plane, T[i] = trunc(255 exp(-(i / missingStrength)^2)),
//      prior = max(255 missingScale, 0.00001), rounded half to even.
//   9. keptStrength >= 0.51f: 35 kept-field pair candidates against current
//      and the same blend with keptStrength and keptScale into kept's work
//      area; otherwise kept := current.
//  10. showWeights: min(round(missing weight sum / 2), 255) into plane 2 of
//      both outputs' work areas.
// The weights come from the n-best table of sr_nbest.h (a strength of 0 or
// NaN weighs nothing, so the start value stays).
// MemoryException when a plane cannot be allocated (work planes released).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int deinterlaceFieldsNBest3_8u(const Plane3Buf<uint8_t>& current, const Plane3Buf<uint8_t>& prev1,
                               const Plane3Buf<uint8_t>& prev2, const Plane3Buf<uint8_t>& prev3,
                               const Plane3Buf<uint8_t>& prev4, const Plane3Buf<uint8_t>& next1,
                               const Plane3Buf<uint8_t>& next2, const Plane3Buf<uint8_t>& next3,
                               const Plane3Buf<uint8_t>& next4, Plane3Buf<uint8_t>& kept,
                               Plane3Buf<uint8_t>& missing, int showWeights, float keptStrength,
                               float missingStrength, float missingScale, float keptScale, int n);

namespace detail {

// The candidate trajectories: a pair of fields K steps before and after
// (K = 1 .. 4) read at the vertical displacements ay (earlier field) and by
// (later field), for the motion bi.
struct NBestPair {
  int K;
  int32_t ay, by;
};
// Missing field, q = 0 .. 7: check pair and prediction pair.
void missingTrajectory(int q, int32_t bi, NBestPair* check, NBestPair* prediction);
// Kept field, q = 0 .. 4.
NBestPair keptTrajectory(int q, int32_t bi);

}  // namespace detail
}  // namespace vx
