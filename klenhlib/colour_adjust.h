// Tone and colour adjustment of a tile: contrast and brightness on
// lightness, saturation with an optional power curve.
#pragma once

#include <cstdint>

#include "klenhlib/colour_planes.h"

class ColorAdjust {
 public:
  // On three float planes (colour_planes.h), in place:
  //   to HLS; L = (L - 0.5) * contrast + (0.5 + brightness);
  //   S = S * saturation; when |exponent - 1| > 0.0001 the nine-point power
  //   curve (cubic_curve.h) on S; back to RGB, which limits H, L and S to
  //   0..1 first (lightness above 1 becomes white, below 0 black).
  // Every sample takes the steps of rgbToHLS_32f, the plane arithmetic and
  // hlsToRGB_32f one after another, row by row (rows side by side).
  // Returns 1. Work-image failures raise the image codes of img.h; the
  // planes are then in an unspecified state.
  int32_t Adjust(GIMG<float>* const planes[3], float contrast, float brightness, float saturation, float exponent);
};

namespace kl {

// The adjustment without the power curve on one row of n interleaved RGB
// pixels, in place, with the same arithmetic per sample as
// ColorAdjust::Adjust; `work` holds 3 n floats.
void adjustColourRow(float* rgb, int32_t n, float contrast, float brightness, float saturation, float* work);

}  // namespace kl
