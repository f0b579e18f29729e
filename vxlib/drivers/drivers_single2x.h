// Two-times enlargement of a caller's interleaved image from that image
// alone (no temporal neighbours).
//
// rez2XChannel_8u (src, pixelStep, srcStride, w, h, dst, dstStride, fx, fy):
//   one channel (sample j of row i at src[i * srcStride + j * pixelStep])
//   enlarged by bilinear2X_8u: fx = 1, fy = 2 vertically only (w x 2h),
//   fx = 2, fy = 2 in both directions (2w x 2h); the destination channel
//   uses the same pixel step. The sample below the last row and right of
//   the last column repeat the channel's edge, so the last interpolated
//   row and column equal the last input row and column.
//   Returns 1 when dst was written; 0, nothing written, for factors other
//   than 1 or 2, fy = 1, null pointers, w or h not positive, a pixel step
//   below 1 or a row stride shorter than a row.
//
// rez2XSingle_16s / _8u (buffer, W2, H2, strength, threshold, sharpen,
//   sigma, gain, clampTwice, diagnostic): the buffer is RGB, 3 samples a
//   pixel, rows 3 * W2 samples apart; on entry its top-left w x h pixels
//   (w = W2 / 2, h = H2 / 2) hold the image, on return the 2w x 2h
//   two-times image (an odd W2 or H2 leaves the last column or row as it
//   was). Reading: 16-bit to Y, U, V with negative samples as 0, 8-bit to
//   studio-range YCbCr; upscalePhases_* with strength, threshold (its base
//   weights) and clampTwice. With sharpen > 1.01 the phases are interleaved
//   raw, sharpened by enhanceEdges_* (detail weight sharpen, eps 0.0001,
//   sigmas (sigma, sigma), gain, chroma sigmas (1, 1), shift (0, 0),
//   realignment (1.5, 1.5, 0.5)) and converted to RGB in place (diagnostic
//   has no effect then); otherwise interleaved with the conversion to RGB
//   unless diagnostic is set. Each phase image starts as the plain average
//   of its neighbours (bilinearPhase3_*), which is what remains in the
//   outer three phase rows and columns the up-scaler does not write.
//   Returns 1 (also for an empty image, nothing written, and for an image
//   the up-scaler refuses, smaller than 13 x 13, which is written as the
//   seeded averages); 0 with the buffer unchanged for a null buffer, a
//   negative size or a row too long for 32-bit byte counts, which the
//   driver cannot address.
// Every plane lives for the call only; MemoryException when one cannot be
// allocated. The two-times image is assembled in a copy of the buffer and
// copied back at the end, so the buffer is then unchanged.
#pragma once

#include <cstdint>

#include "upscale/phase_params.h"

namespace vx {

int rez2XChannel_8u(const uint8_t* src, int32_t pixelStep, int32_t srcStride, int32_t w, int32_t h, uint8_t* dst,
                    int32_t dstStride, int32_t fx, int32_t fy);

int rez2XSingle_16s(int16_t* buffer, int32_t W2, int32_t H2, const PhaseParams& strength,
                    const PhaseParams& threshold, float sharpen, float sigma, float gain, int clampTwice,
                    int diagnostic);
int rez2XSingle_8u(uint8_t* buffer, int32_t W2, int32_t H2, const PhaseParams& strength,
                   const PhaseParams& threshold, float sharpen, float sigma, float gain, int clampTwice,
                   int diagnostic);

}  // namespace vx
