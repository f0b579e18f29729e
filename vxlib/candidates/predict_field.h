// Field candidates of the de-interlacers: a guess for the missing rows of a
// field from raw and smoothed candidate fields, as an error E, a second
// error E2 and a prediction P. Arithmetic as in predict_pair.h; box5 and
// box3 are the means of predict_steps.h over (2 .. w-3, 2 .. h-3), vpair
// means each row with the row below it (copy of the rows in P). The block is
// w x h = *roi; every plane is read at its own position and the outputs from
// their origin.
//
// predictFieldPair_8u/_16s (refRaw, refSmooth, auxSmooth, rx, ry, roi,
// weight, cRaw, cSmooth, cx, cy, dRaw, dSmooth, dx, dy, eRaw, eSmooth, ex,
// ey, E, E2, P, S): refSmooth and auxSmooth at (rx, ry), C at (cx, cy), D at
// (dx, dy), F = eSmooth at (ex, ey); refRaw, dRaw and eRaw are not read.
//   E := |cS - aux|; E2 := E (+) |dS - refS|; E's (2 .. w-3, 2 .. h-3) :=
//     box5 of E2 (the frame keeps |cS - aux|); weight not 64: scale(E);
//   E2 := |dS - refS|; vpair(E2) (copy in P); S := |eS - cS|;
//     E2 := mean(E2, S); weight not 64: scale(E2);
//   P := cRaw at (cx, cy).
// predictFieldSame_8u/_16s (fieldRaw, fieldSmooth, refSmooth, roi, weight,
// offset, rx, ry, x1, y1, x2, y2, E, E2, P, S): fs1, fs2 = fieldSmooth at
// (x1, y1), (x2, y2); raw1, raw2 = fieldRaw there; S is not read.
//   E2 := mean(|refS - fs1|, |refS - fs2|); E := |refS - fs2|, then E's
//     (2 .. w-3, 2 .. h-3) := box3 of E2; E2 := |raw1 - raw2|; E := E (+) E2;
//   weight not 64: E2 and E scaled; offset not 0: added to both;
//   P := mean(raw1, raw2).
// predictFieldPair3_8u (ref3, refSmooth, auxSmooth, rx, ry, roi, sigma,
// chromaWeight, lumaWeight, c3, cSmooth, cx, cy, d3, dSmooth, dx, dy, e3,
// eSmooth, ex, ey, E, E2, P, S): e3 is not read.
//   E := |aux - cS| (+) |refS - dS|; blur(E, sigma) with S;
//   E2 as the field pair's second error (vpair copy in P plane 0);
//   when chromaWeight > 8: E2 := E2 (+) mean(|ref3 1 - d3 1|, |ref3 2 -
//     d3 2|) (scaled unless 64); lumaWeight > 64: E2 and E scaled;
//   P := c3 at (cx, cy), three planes.
// predictFieldPairGauss3_8u: the same arguments (sigma not read); E is
//   smoothed by fixed separable Gaussians instead: 5 taps 0.152469,
//   0.221841, 0.251379, 0.221841, 0.152469 down the columns over rows
//   2 .. h-3 into S, then 9 taps 0.081674, 0.101645, 0.118836, 0.130515,
//   0.134658, ... along the rows over columns 4 .. w-5, rows 2 .. h-3 back
//   into E; single-precision sums, rounded (ties to even) and saturated.
// predictFieldSame3_8u (fieldPlanes, fieldSmooth, refSmooth, roi, sigma,
// chromaWeight, lumaWeight, offset, rx, ry, x1, y1, x2, y2, E, E2, P, S):
//   E := mean(|refS - fs1|, |refS - fs2|); blur(E, sigma) with S;
//   E2 := |F0(1) - F0(2)|; E := E (+) E2; when chromaWeight > 8:
//   E2 := E2 (+) mean(|F1(1) - F1(2)|, |F2(1) - F2(2)|) (scaled unless 64);
//   lumaWeight not 64: both scaled; offset not 0: added to both;
//   P plane k := mean(Fk(1), Fk(2)).
// predictFieldSameGauss3_8u: E smoothed by 3 taps 0.274069, 0.451863,
//   0.274069 down the columns over rows 1 .. h-2 into S, then the 5 taps
//   above along the rows over columns 2 .. w-3, rows 1 .. h-2, into E.
//
// Results: 1 done (also for a block of no pixels); 0 refused, nothing
// written: a null or negative roi, a block outside its plane, an output or
// S smaller than the block, records that do not hold their pixels, a blur
// scratch that is also an input or E. MemoryException when the blur's
// scratch copy cannot be allocated.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int predictFieldPair_8u(const PlaneBuf<uint8_t>& refRaw, const PlaneBuf<uint8_t>& refSmooth,
                        const PlaneBuf<uint8_t>& auxSmooth, int32_t rx, int32_t ry, const RoiSize* roi,
                        uint8_t weight, const PlaneBuf<uint8_t>& cRaw, const PlaneBuf<uint8_t>& cSmooth, int32_t cx,
                        int32_t cy, const PlaneBuf<uint8_t>& dRaw, const PlaneBuf<uint8_t>& dSmooth, int32_t dx,
                        int32_t dy, const PlaneBuf<uint8_t>& eRaw, const PlaneBuf<uint8_t>& eSmooth, int32_t ex,
                        int32_t ey, PlaneBuf<uint8_t>& E, PlaneBuf<uint8_t>& E2, PlaneBuf<uint8_t>& P,
                        PlaneBuf<uint8_t>& S);
int predictFieldPair_16s(const PlaneBuf<int16_t>& refRaw, const PlaneBuf<int16_t>& refSmooth,
                         const PlaneBuf<int16_t>& auxSmooth, int32_t rx, int32_t ry, const RoiSize* roi,
                         int16_t weight, const PlaneBuf<int16_t>& cRaw, const PlaneBuf<int16_t>& cSmooth, int32_t cx,
                         int32_t cy, const PlaneBuf<int16_t>& dRaw, const PlaneBuf<int16_t>& dSmooth, int32_t dx,
                         int32_t dy, const PlaneBuf<int16_t>& eRaw, const PlaneBuf<int16_t>& eSmooth, int32_t ex,
                         int32_t ey, PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& E2, PlaneBuf<int16_t>& P,
                         PlaneBuf<int16_t>& S);
int predictFieldSame_8u(const PlaneBuf<uint8_t>& fieldRaw, const PlaneBuf<uint8_t>& fieldSmooth,
                        const PlaneBuf<uint8_t>& refSmooth, const RoiSize* roi, uint8_t weight, uint8_t offset,
                        int32_t rx, int32_t ry, int32_t x1, int32_t y1, int32_t x2, int32_t y2, PlaneBuf<uint8_t>& E,
                        PlaneBuf<uint8_t>& E2, PlaneBuf<uint8_t>& P, PlaneBuf<uint8_t>& S);
int predictFieldSame_16s(const PlaneBuf<int16_t>& fieldRaw, const PlaneBuf<int16_t>& fieldSmooth,
                         const PlaneBuf<int16_t>& refSmooth, const RoiSize* roi, int16_t weight, int16_t offset,
                         int32_t rx, int32_t ry, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& E2, PlaneBuf<int16_t>& P, PlaneBuf<int16_t>& S);

int predictFieldPair3_8u(const Plane3Buf<uint8_t>& ref3, const PlaneBuf<uint8_t>& refSmooth,
                         const PlaneBuf<uint8_t>& auxSmooth, int32_t rx, int32_t ry, const RoiSize* roi, float sigma,
                         uint8_t chromaWeight, uint8_t lumaWeight, const Plane3Buf<uint8_t>& c3,
                         const PlaneBuf<uint8_t>& cSmooth, int32_t cx, int32_t cy, const Plane3Buf<uint8_t>& d3,
                         const PlaneBuf<uint8_t>& dSmooth, int32_t dx, int32_t dy, const Plane3Buf<uint8_t>& e3,
                         const PlaneBuf<uint8_t>& eSmooth, int32_t ex, int32_t ey, PlaneBuf<uint8_t>& E,
                         PlaneBuf<uint8_t>& E2, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S);
int predictFieldPairGauss3_8u(const Plane3Buf<uint8_t>& ref3, const PlaneBuf<uint8_t>& refSmooth,
                              const PlaneBuf<uint8_t>& auxSmooth, int32_t rx, int32_t ry, const RoiSize* roi,
                              float sigma, uint8_t chromaWeight, uint8_t lumaWeight, const Plane3Buf<uint8_t>& c3,
                              const PlaneBuf<uint8_t>& cSmooth, int32_t cx, int32_t cy, const Plane3Buf<uint8_t>& d3,
                              const PlaneBuf<uint8_t>& dSmooth, int32_t dx, int32_t dy, const Plane3Buf<uint8_t>& e3,
                              const PlaneBuf<uint8_t>& eSmooth, int32_t ex, int32_t ey, PlaneBuf<uint8_t>& E,
                              PlaneBuf<uint8_t>& E2, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S);
int predictFieldSame3_8u(const Plane3Buf<uint8_t>& fieldPlanes, const PlaneBuf<uint8_t>& fieldSmooth,
                         const PlaneBuf<uint8_t>& refSmooth, const RoiSize* roi, float sigma, uint8_t chromaWeight,
                         uint8_t lumaWeight, uint8_t offset, int32_t rx, int32_t ry, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, PlaneBuf<uint8_t>& E, PlaneBuf<uint8_t>& E2,
                         Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S);
int predictFieldSameGauss3_8u(const Plane3Buf<uint8_t>& fieldPlanes, const PlaneBuf<uint8_t>& fieldSmooth,
                              const PlaneBuf<uint8_t>& refSmooth, const RoiSize* roi, float sigma,
                              uint8_t chromaWeight, uint8_t lumaWeight, uint8_t offset, int32_t rx, int32_t ry,
                              int32_t x1, int32_t y1, int32_t x2, int32_t y2, PlaneBuf<uint8_t>& E,
                              PlaneBuf<uint8_t>& E2, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S);

}  // namespace vx
