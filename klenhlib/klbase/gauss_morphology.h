// Grey erosion and dilation of 8-bit images with the Gaussian-shaped
// structuring function of creatGaussianMorph_32s (sigma acts as a variance),
// radius trunc(1.5 sigma + 0.49) but at least 1, border replicated:
//   erosion:  dst(x, y) = min over the mask of src(x + dx, y + dy) + mask(dx, dy), mask rising 0 .. 255
//   dilation: dst(x, y) = max over the mask of src(x + dx, y + dy) + mask(dx, dy), mask falling 0 .. -255
#pragma once

#include "klenhlib/img.h"

// Return 1 when done. Return 0 and leave the destination unchanged when the
// sigma is not positive (or NaN), the two images differ in size, or either
// region of interest is not the whole image. Source and destination may be
// the same image. Raise KLE_KERNEL_ALLOC when the mask or the morphology's
// memory cannot be had, and the image codes when the copy of an in-place
// call cannot be made.
int32_t erodeGaussian_8u(GIMG<unsigned char>& source, GIMG<unsigned char>& destination, float sigma);
int32_t dilateGaussian_8u(GIMG<unsigned char>& source, GIMG<unsigned char>& destination, float sigma);
