// Separable float Gaussian blur, its one-dimensional kernels, and the copy of
// an image's outer strips.
//
// These filters address images from their region-of-interest origin but size
// everything by the image's width and height, so they refuse images whose
// region of interest is not the whole image (as after construction or
// resetROI). Refusals are negative prim::Status values and change nothing.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "platform/prim/prim.h"

// Taps of one pass of gaussianBlur_32f for a sigma, 0 when the pass does not
// run (sigma not above 0.4, NaN included). With n = trunc(4 sigma) rounded
// down to an even number: vertical n + 3, horizontal n + 1, both clamped to
// 5..17; the radius is taps / 2.
int32_t gaussBlurTapsVertical(float sigma);
int32_t gaussBlurTapsHorizontal(float sigma);

// k[i] = exp(-0.5 (i - count / 2)^2 / sigma^2) (in double, stored as float),
// divided by their single-precision sum so that the kernel sums to 1. The
// centre is element count / 2, so an even count is asymmetric. Returns 1;
// returns 0 and writes nothing when count <= 0 or sigma is not positive
// (NaN included), or so small that sigma^2 is 0 in single precision.
int32_t creatGaussian1D_32f(float* k, int32_t count, float sigma);

// k[i] = trunc(exp(-0.5 (i - count / 2)^2 / sigma^2) * scale), saturated to
// the 16-bit range; returns the sum of the stored values. Returns 0 and
// writes nothing in the cases creatGaussian1D_32f refuses.
int32_t creatGaussian1D_16s(int16_t* k, int32_t count, float sigma, int32_t scale);

// Blurs a float image in place: a vertical pass (when sigmaY > 0.4) into a
// work image, then a horizontal pass (when sigmaX > 0.4) back into the image.
// Rows within the vertical radius of the top and bottom are blurred
// horizontally only, columns within the horizontal radius of the left and
// right vertically only, the four corner blocks keep their input.
// Returns the larger radius of the passes that ran, 0 when none ran (image
// untouched, nothing allocated). Refused, with the image untouched:
// prim::kBadArgErr when the region of interest is not the whole image,
// prim::kSizeErr when the image is lower (narrower) than the vertical
// (horizontal) pass's taps. The work image's allocation raises the image codes
// of img.h (102, 112, 113) before the image is touched.
int32_t gaussianBlur_32f(GIMG<float>& image, float sigmaX, float sigmaY);

// Copies the outer strips of source into the same places of destination, in
// this order, each only when its count is above 0: rows 0..top-1 and
// H-bottom..H-1 over the width W, then columns 0..left-1 and W-right..W-1
// over the height H (W, H: the source's size). Returns prim::kOk; refused
// (nothing copied): prim::kBadArgErr when a region of interest is not the
// whole image or a count is negative, prim::kSizeErr when a strip is wider
// or higher than the source or the destination is smaller than the source.
int32_t copyBorderStrips_32f(const GIMG<float>& source, GIMG<float>& destination, int32_t top, int32_t bottom,
                             int32_t left, int32_t right);

// The same on 16-bit images (elements only copied) with `rows` rows at top
// and bottom and `columns` columns at left and right.
int32_t copyBorderStrips_16s(const GIMG<short>& source, GIMG<short>& destination, int32_t columns, int32_t rows);
int32_t copyBorderStrips_16s(const GIMG<unsigned short>& source, GIMG<unsigned short>& destination, int32_t columns,
                             int32_t rows);
