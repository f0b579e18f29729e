// Two-times drivers for callers that hold their own frames: the three-plane
// super-resolution cores run on a block of seven 8-bit ARGB frames or on
// seven whole interleaved 8-bit RGB frames, outside the frame graph.
//
// Results: 1 ran (also when a core refused its arguments and fell back to
// copies of the centre); 0 refused, dst untouched: a frame count other than
// 7, a centre index other than 3, a null frame array, destination or frame,
// a non-positive frame size. MemoryException on a failed allocation, every
// driver-owned buffer released as it passes. The callers' frames are only
// read: the cores sharpen the drivers' copies.
#pragma once

#include <cstdint>

#include "vxlib/phase_params.h"

namespace vx {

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
