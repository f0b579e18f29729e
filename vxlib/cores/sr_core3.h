// Multi-frame two-times enlargement of one colour block (8-bit Y, Cb, Cr
// planes) from 2c + 1 blocks of consecutive frames, c = 0 .. 4 the centre.
//
// The luma core's method (sr_core.h) on three planes: every phase starts as
// the polyphase interpolation of the centre block and, where its strength is
// at least 0.51, is refined inside the work area (W - 44 by H - 44 at
// (22, 22)) by a blend of centre-pass candidates (slots 0 .. slots[0] - 1)
// and frame-pair candidates along the block's linear motion (k = 1 .. c,
// slots slots[0] .. n - 1). Decisions come from the luma; the chroma of a
// candidate travels with it. Differences from the luma core:
// * chromaWeight[p]: C = trunc(64 chromaWeight) kept within 0 .. 255; the
//   chroma differences count when C exceeds 8, scaled by C / 64;
// * match sharpening with boosts (matchBoost, 1, 1): only the luma changes;
//   interpolation and every candidate read the sharpened frames;
// * pair-list sets by motion (sr_common.h), rows up to k = 4;
// * the error allowance uses byte offset and cap (saturated);
// * diagnostic non-zero: the weight sums go into the Cr plane of phases
//   (0,0), (1,0), (0,1) after their blends and of phase (1,1) at the end
//   (zeros where no phase was blended), the smoothed texture into the Cb
//   plane of all four phases, each over the work area.
// superRes2XBlur3_8u ranks the candidates by their errors blurred with
// centreSigma[p] / pairSigma[p] (no blur at 0.8 or below) and weighs them by
// the unboxed median error; otherwise it is superRes2X3_8u.
//
// Results: 1 computed; 0 rejected, every output then a copy of the centre
// block: W - 44 or H - 44 below 2, slots[0] or slots[1] below 1, their sum
// above 12, c above 4, or a frame that is not of the centre's size or does
// not hold its pixels. A negative c, a null frame array or a centre block
// without pixels returns 0 without writing. An output not of the centre
// block's size is first made a copy of it. MemoryException on any
// allocation failure, everything the core made released.
#pragma once

#include <cstdint>

#include "cores/sr_common.h"
#include "planes/planebuf.h"
#include "upscale/phase_params.h"

namespace vx {

constexpr int32_t kSuperRes3Border = 22;  // margin of the work area in the block

int superRes2X3_8u(Plane3Buf<uint8_t>* frames, int32_t c, Plane3Buf<uint8_t>* out00, Plane3Buf<uint8_t>* out10,
                   Plane3Buf<uint8_t>* out01, Plane3Buf<uint8_t>* out11, const PhaseParams& strength,
                   float matchBoost, const PhaseParams& scale, const PhaseParams& chromaWeight,
                   const int32_t slots[2], const PhaseParams& balance, int32_t diagnostic);
int superRes2XBlur3_8u(Plane3Buf<uint8_t>* frames, int32_t c, Plane3Buf<uint8_t>* out00, Plane3Buf<uint8_t>* out10,
                       Plane3Buf<uint8_t>* out01, Plane3Buf<uint8_t>* out11, const PhaseParams& strength,
                       float matchBoost, const PhaseParams& scale, const PhaseParams& chromaWeight,
                       const int32_t slots[2], const PhaseParams& balance, const PhaseParams& centreSigma,
                       const PhaseParams& pairSigma, int32_t diagnostic);

namespace detail {
// C = trunc(64 w) within 0 .. 255 (NaN: 0).
int32_t chromaPassWeight(float weight);
}  // namespace detail

}  // namespace vx
