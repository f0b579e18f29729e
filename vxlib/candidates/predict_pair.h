// Pair candidates: one motion-compensated guess for a block from two
// displaced blocks A and B, as an error plane E (how far the guess is from
// the reference block R, smoothed) and a prediction P.
//
// Arithmetic per pixel (8-bit planes saturate at every step, 16-bit ones to
// the short range): |X - Y|, mean(X, Y) = (X + Y) / 2 rounded to nearest with
// ties to even, (+) the saturating sum, scale(X, k) = X * k / 64 rounded
// likewise (k = 64 is unity). median5, box5 and blur are the smoothing steps
// of predict_steps.h (median5 and box5 leave their copy of E in the named
// scratch plane, resized to E's size).
//
// predictPair_8u/_16s (ref, frameA, frameB, weight, rx, ry, ax, ay, bx, by,
// E, P, S1, S2): block w x h = E's size; R = ref at (rx, ry), A = frameA at
// (ax, ay), B = frameB at (bx, by):
//   E := mean(mean(|R - A|, |R - B|), |A - B|); weight > 64: E := scale(E, w);
//   median5 (copy in S2); box5 (copy in S1); P := mean(A, B).
// predictPairSame_*: A and B both from `frame`.
//
// Three-plane members (8-bit Plane3Buf frames; plane 0 decides, R0, A0...):
// chroma(R, A, B) = mean(c2, c1), ck = mean(|Rk - Ak|, |Rk - Bk|), scaled by
// chromaWeight unless it is 64, added (E := E (+) chroma) only when
// chromaWeight > 8. P plane k := mean(Ak, Bk).
//   predictPair3_8u / predictPairSame3_8u: luma as predictPair, then the
//     chroma term, then lumaWeight > 64 scales; median5 (S2), box5 (S1).
//   predictPairBlur3_8u / predictPairSameBlur3_8u: the same error and
//     weight; median5 (S2); S1 := copy of E; blur(E, sigma) with S2; no box.
//   predictPairMeanBlur3_8u (block *roi; B before A in the arguments):
//     E := mean(|R0 - A0|, |R0 - B0|) (+) chroma; median5 (S); blur (S);
//     then lumaWeight > 64 scales.
//   predictPairFieldMax3_8u (block *roi, no reference): E := |A0 - B0|;
//     M := mean(|F(1) - G|, |F(2) - H|) (fieldPlanes plane 0 at (fx1, fy1)
//     and (fx2, fy2), frameG and frameH plane 0 at (gx, gy), (hx, hy); M is
//     formed in P plane 1); E := max(E, M); rows y < h - 1: E[y] :=
//     max(E[y], M[y + 1]); (+) the chroma of A against B, mean(|A1 - B1|,
//     |A2 - B2|) scaled unless 64, when chromaWeight > 8; lumaWeight > 64
//     scales; median5 (S2); S1 := copy of E; blur (S2).
//   predictPairSameNoRef3_8u (block *roi): E := |F0(1) - F0(2)| (+) the
//     chroma mean(|F1(1) - F1(2)|, |F2(1) - F2(2)|) when chromaWeight > 8
//     (scaled unless 64); lumaWeight not 64 scales; median5 (S2); S1 := copy
//     of E; blur (S2) with the threshold 0.8 compared in single precision.
//
// The blur of E runs over E's whole plane. Scratch planes are
// reallocated by the copies when their size differs from E's.
//
// Results: 1 done (also for a block of no pixels: nothing written); 0
// refused, nothing written: a block that does not lie inside its plane, an
// output smaller than the block, a record that does not hold its pixels, a
// null or negative roi, or a scratch plane that is also an input or an
// output of the call (its reallocation would pull the pixels from under the
// call). MemoryException when a scratch plane cannot be reallocated.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int predictPair_8u(const PlaneBuf<uint8_t>& ref, const PlaneBuf<uint8_t>& frameA, const PlaneBuf<uint8_t>& frameB,
                   uint8_t weight, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                   PlaneBuf<uint8_t>& E, PlaneBuf<uint8_t>& P, PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int predictPair_16s(const PlaneBuf<int16_t>& ref, const PlaneBuf<int16_t>& frameA, const PlaneBuf<int16_t>& frameB,
                    int16_t weight, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                    PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& P, PlaneBuf<int16_t>& S1, PlaneBuf<int16_t>& S2);
int predictPairSame_8u(const PlaneBuf<uint8_t>& ref, const PlaneBuf<uint8_t>& frame, uint8_t weight, int32_t rx,
                       int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, PlaneBuf<uint8_t>& E,
                       PlaneBuf<uint8_t>& P, PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int predictPairSame_16s(const PlaneBuf<int16_t>& ref, const PlaneBuf<int16_t>& frame, int16_t weight, int32_t rx,
                        int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, PlaneBuf<int16_t>& E,
                        PlaneBuf<int16_t>& P, PlaneBuf<int16_t>& S1, PlaneBuf<int16_t>& S2);

int predictPair3_8u(const Plane3Buf<uint8_t>& ref, const Plane3Buf<uint8_t>& frameA,
                    const Plane3Buf<uint8_t>& frameB, uint8_t chromaWeight, uint8_t lumaWeight, int32_t rx,
                    int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, PlaneBuf<uint8_t>& E,
                    Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int predictPairSame3_8u(const Plane3Buf<uint8_t>& ref, const Plane3Buf<uint8_t>& frame, uint8_t chromaWeight,
                        uint8_t lumaWeight, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                        PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int predictPairBlur3_8u(const Plane3Buf<uint8_t>& ref, const Plane3Buf<uint8_t>& frameA,
                        const Plane3Buf<uint8_t>& frameB, float sigma, uint8_t chromaWeight, uint8_t lumaWeight,
                        int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, PlaneBuf<uint8_t>& E,
                        Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int predictPairSameBlur3_8u(const Plane3Buf<uint8_t>& ref, const Plane3Buf<uint8_t>& frame, float sigma,
                            uint8_t chromaWeight, uint8_t lumaWeight, int32_t rx, int32_t ry, int32_t ax, int32_t ay,
                            int32_t bx, int32_t by, PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P,
                            PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2);
int predictPairMeanBlur3_8u(const Plane3Buf<uint8_t>& ref3, const RoiSize* roi, float sigma, uint8_t chromaWeight,
                            uint8_t lumaWeight, int32_t rx, int32_t ry, const Plane3Buf<uint8_t>& frameB, int32_t bx,
                            int32_t by, const Plane3Buf<uint8_t>& frameA, int32_t ax, int32_t ay,
                            PlaneBuf<uint8_t>& E, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S);
int predictPairFieldMax3_8u(const Plane3Buf<uint8_t>& fieldPlanes, const RoiSize* roi, float sigma,
                            uint8_t chromaWeight, uint8_t lumaWeight, const Plane3Buf<uint8_t>& frameA, int32_t ax,
                            int32_t ay, const Plane3Buf<uint8_t>& frameB, int32_t bx, int32_t by, int32_t fx1,
                            int32_t fy1, const Plane3Buf<uint8_t>& frameG, int32_t gx, int32_t gy, int32_t fx2,
                            int32_t fy2, const Plane3Buf<uint8_t>& frameH, int32_t hx, int32_t hy,
                            PlaneBuf<uint8_t>& E, PlaneBuf<uint8_t>& S1, Plane3Buf<uint8_t>& P,
                            PlaneBuf<uint8_t>& S2);
int predictPairSameNoRef3_8u(const Plane3Buf<uint8_t>& frame3, const RoiSize* roi, float sigma, uint8_t chromaWeight,
                             uint8_t lumaWeight, int32_t x1, int32_t y1, int32_t x2, int32_t y2, PlaneBuf<uint8_t>& E,
                             PlaneBuf<uint8_t>& S1, Plane3Buf<uint8_t>& P, PlaneBuf<uint8_t>& S2);

}  // namespace vx
