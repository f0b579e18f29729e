// Two-times drivers for callers that hold their own frames: the
// super-resolution cores (luma or three-plane) run on a block of seven 8-bit
// ARGB frames, or the three-plane cores on seven whole interleaved 8-bit RGB
// frames, outside the frame graph.
//
// Results: 1 ran (also when a core refused its arguments and fell back to
// copies of the centre); 0 refused, dst untouched: a frame count other than
// 7, a centre index other than 3, a null frame array, destination or frame,
// a non-positive frame size (rez2XBlockARGB_8u: only its centre frame must
// be there). MemoryException on a failed allocation, every
// driver-owned buffer released as it passes. The callers' frames are only
// read: the cores sharpen the drivers' copies.
#pragma once

#include <cstdint>

#include "upscale/phase_params.h"

namespace vx {

// The block (x, y, bw, bh) of frame 3, clipped at the right and bottom
// edges, with 38 pixels of context (edge pixels replicated): the luma of all
// seven frames through superRes2X_8u (centre 3, `diagnostic` as its weight
// sums view) with the match boost m = sharpen, or 1 + (sharpen - 1) / 2 above
// 1.0001; above m = 1.05 the two-times luma of the whole work block is
// sharpened as the two-times frame's (sharpenLuma2X_8u with m). Chroma is
// the centre block's, enlarged by pair averages (ties to even). The 2bw x 2bh
// rectangle at (2x, 2y) of dst (2W x 2H) gets RGB, or the raw Y, Cb, Cr with
// `diagnostic`. A null centre refuses the call (0, nothing written); any
// other null frame zeroes all four entries of `balance`, so that only the
// centre's own candidates count (the centre's luma stands in for it).
int rez2XBlockARGB_8u(const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                      int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride,
                      const PhaseParams& strength, float sharpen, const PhaseParams& scale, const int32_t slots[2],
                      PhaseParams& balance, int32_t diagnostic);

// The block (x, y, bw, bh) of frame 3, clipped at the right and bottom
// edges, with 38 pixels of context (edge pixels replicated) from all seven
// frames, through superRes2X3_8u into the 2bw x 2bh rectangle at (2x, 2y)
// of the two-times ARGB frame dst (2W x 2H). `diagnostic` writes the raw
// core planes instead of RGB.
int rez2XBlockARGB3_8u(const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                       int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride,
                       const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                       const PhaseParams& chromaWeight, const int32_t slots[2], const PhaseParams& balance,
                       int32_t diagnostic);

// Seven RGB frames of W x H (rows of 3 W bytes), centre c = 3, into the RGB
// buffer dst of 2W x 2H (rows of 6 W bytes).
int rez2XFrameBlur3_8u(const uint8_t* const* frames, int32_t c, int32_t W, int32_t H, uint8_t* dst,
                       const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                       const PhaseParams& chromaWeight, const int32_t slots[2], const PhaseParams& balance,
                       const PhaseParams& centreSigma, const PhaseParams& pairSigma, int32_t diagnostic);
int rez2XFrameNBest3_8u(const uint8_t* const* frames, int32_t c, int32_t W, int32_t H, uint8_t* dst,
                        const PhaseParams& strength, const PhaseParams& scale, int32_t n, int32_t diagnostic);

}  // namespace vx
