// Temporal fusion of caller-held frames at their own size (no enlargement).
//
// fuseBlockARGB3_8u (mode, frames[n], strides[n], W, H, n, x, y, bw, bh,
//   dst, dstStride, strength, matchBoost, noiseFloor, chromaWeight,
//   slots[2], balance, diagnostic): n of 3, 5, 7, 9 ARGB frames of W x H
//   (byte 0 alpha, never touched), centre c = n / 2, border t = 4 c + 12;
//   the block is cut to the frame, every frame read as YCbCr over
//   (bw + 2 t) x (bh + 2 t) from (x - t, y - t) (edges repeated), fused by
//   fuseFrames3_8u (search range 4 x 4, diagnostic as showWeightSums) and
//   the bw x bh window at (t, t) written to dst at (x, y), back in RGB
//   unless diagnostic is set. dst may be one of the frames.
//   Results: 0, nothing written, for n not 3, 5, 7 or 9, a mode other than
//   0, 1, 2, null frames, strides, slots or dst, a size or block of no
//   pixels; 1 with nothing read or written for mode 1 or 2 and for a block
//   that starts outside the frame; else 1.
// fuseFrameBlur3_8u (frames[2c + 1], c, W, H, the six settings, sigmas[2],
//   diagnostic): packed RGB frames (rows 3 W bytes), YCbCr through
//   fuseFramesBlur3_8u (search range 4 x 4); the result replaces frames[c].
//   0 for c outside 0 .. 4, null arrays or frames, a size of no pixels.
// fuseFrameBlur3_16s: the same on 16-bit RGB (negative samples read as 0)
//   in Y, U, V, c at most 3. There is no 16-bit fusion core: the centre's
//   own planes are written back, so the centre only passes through the
//   conversion and back; the settings are not used.
// Every plane lives for the call only; MemoryException when one cannot be
// allocated, with dst (or the centre frame) unchanged.
#pragma once

#include <cstdint>

namespace vx {

int fuseBlockARGB3_8u(int mode, const uint8_t* const* frames, const int32_t* strides, int32_t W, int32_t H, int32_t n,
                      int32_t x, int32_t y, int32_t bw, int32_t bh, uint8_t* dst, int32_t dstStride, float strength,
                      float matchBoost, float noiseFloor, float chromaWeight, const int32_t* slots, float balance,
                      int diagnostic);
int fuseFrameBlur3_8u(uint8_t* const* frames, int32_t c, int32_t W, int32_t H, float strength, float matchBoost,
                      float noiseFloor, float chromaWeight, const int32_t* slots, float balance, const float* sigmas,
                      int diagnostic);
int fuseFrameBlur3_16s(int16_t* const* frames, int32_t c, int32_t W, int32_t H, float strength, float matchBoost,
                       float noiseFloor, float chromaWeight, const int32_t* slots, float balance, const float* sigmas,
                       int diagnostic);

}  // namespace vx
