// Paired predictions of the fusion and n-best cores: the mean of two
// displaced blocks of two frames and error planes from their differences
// with the reference. 8-bit; R is the reference block at (x, y), A the block
// of frame A at (x + adx, y + ady), B that of frame B at (x + bdx, y + bdy);
// differences are of plane 0 (luma) only, the chroma planes enter only the
// prediction P plane k := mean(Ak, Bk). mean rounds to nearest with ties to
// even; (+) saturates; the block size is that of the first error output.
//
// biPredict3_8u (ref3, frameA, frameB, x, y, adx, ady, bdx, bdy, E, P):
//   E := |B - R| (+) |A - R|.
// biPredictError_8u (ref3, frameA, frameB, ..., E, S): E := |B - R| (+)
//   |A - R| (S keeps |A - R|), then every row but the last := mean(row, the
//   row below) from the values before this step. No prediction.
// biPredictError3_8u (ref3, frameA, frameB, ..., E, bias, P): E is read as
//   the base: E := mean(|B - A|, E (+) (mean(|B - R|, |A - R|) - bias)), the
//   bias subtraction saturating at 0 (bias read from its origin).
// biPredictDiff3_8u (ref3, frameA, frameB, ..., D, E, P): E := mean(|B - R|,
//   |A - R|), D := |B - A|.
// biPredictMatchShift3_8u (frameA, frameB, ref3, matchA, matchB, x, y, adx,
//   ady, bdx, bdy, madx, mady, mbdx, mbdy, D, E, P): E := mean(|matchB at
//   (x + mbdx, y + mbdy) - R|, |matchA at (x + madx, y + mady) - R|);
//   D := |B - A| of the frames.
// biPredictMatch3_8u (frameA, frameB, ref, matchA, matchB, x, y, adx, ady,
//   bdx, bdy, D, E, P): as the shifted form with the match planes read at
//   the frames' offsets and R from the single plane `ref`.
//
// Results: 1 done (also for a block of no pixels); 0 refused, nothing
// written: a block outside its plane, an output smaller than the block,
// records that do not hold their pixels. Nothing allocates or throws.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int biPredict3_8u(const Plane3Buf<uint8_t>& ref3, const Plane3Buf<uint8_t>& frameA, const Plane3Buf<uint8_t>& frameB,
                  int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx, int32_t bdy, PlaneBuf<uint8_t>& E,
                  Plane3Buf<uint8_t>& P);
int biPredictError_8u(const Plane3Buf<uint8_t>& ref3, const Plane3Buf<uint8_t>& frameA,
                      const Plane3Buf<uint8_t>& frameB, int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx,
                      int32_t bdy, PlaneBuf<uint8_t>& E, PlaneBuf<uint8_t>& S);
int biPredictError3_8u(const Plane3Buf<uint8_t>& ref3, const Plane3Buf<uint8_t>& frameA,
                       const Plane3Buf<uint8_t>& frameB, int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx,
                       int32_t bdy, PlaneBuf<uint8_t>& E, const PlaneBuf<uint8_t>& bias, Plane3Buf<uint8_t>& P);
int biPredictDiff3_8u(const Plane3Buf<uint8_t>& ref3, const Plane3Buf<uint8_t>& frameA,
                      const Plane3Buf<uint8_t>& frameB, int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx,
                      int32_t bdy, PlaneBuf<uint8_t>& D, PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P);
int biPredictMatchShift3_8u(const Plane3Buf<uint8_t>& frameA, const Plane3Buf<uint8_t>& frameB,
                            const Plane3Buf<uint8_t>& ref3, const PlaneBuf<uint8_t>& matchA,
                            const PlaneBuf<uint8_t>& matchB, int32_t x, int32_t y, int32_t adx, int32_t ady,
                            int32_t bdx, int32_t bdy, int32_t madx, int32_t mady, int32_t mbdx, int32_t mbdy,
                            PlaneBuf<uint8_t>& D, PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P);
int biPredictMatch3_8u(const Plane3Buf<uint8_t>& frameA, const Plane3Buf<uint8_t>& frameB,
                       const PlaneBuf<uint8_t>& ref, const PlaneBuf<uint8_t>& matchA, const PlaneBuf<uint8_t>& matchB,
                       int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx, int32_t bdy, PlaneBuf<uint8_t>& D,
                       PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P);

}  // namespace vx
