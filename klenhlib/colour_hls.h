// Conversions between RGB and HLS on three float planes, in place
// (colour_planes.h). Each goes through two interleaved work images of the
// planes' size; when one cannot be made the image codes of img.h are raised
// (102, 112, 113) after the work images made so far are released, and the
// planes are then left as they were. Both return 1 otherwise.
//
// rgbToHLS_32f: (R, G, B) becomes (H, L, S) with the arithmetic of
// prim::rgbToHLS_32f_C3R; out-of-gamut colours keep the H, L and S the
// formulas give (S may leave 0..1), so (1.2, 0, 0) becomes (0, 0.6, 1.5).
// hlsToRGB_32f: H, L and S are first limited to 0..1 (NaN taken as 0), then
// converted back with prim::hlsToRGB_32f_C3R.
#pragma once

#include <cstdint>
#include <memory>

#include "klenhlib/colour_planes.h"

int32_t rgbToHLS_32f(GIMG<float>* const planes[3]);
int32_t hlsToRGB_32f(GIMG<float>* const planes[3]);

// Two interleaved work rows as wide as `roi` for each thread of a row-by-row
// pass (one thread inside a parallel region); failing, the constructor
// raises what a work image of the whole region raises (the code names the
// side that is too long).
struct ColourWorkRows {
  explicit ColourWorkRows(prim::RoiSize roi);
  int threads;
  std::unique_ptr<IMG3<float>> a, b;
  float* rowA(int thread) const { return a->row(thread); }
  float* rowB(int thread) const { return b->row(thread); }
};
