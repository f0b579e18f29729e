// Square 8-bit Gaussian kernel: element (i, j) = trunc(255 exp(-r^2 / (2 sigma)))
// with r the distance of (j, i) from the centre (size / 2 - 0.5, both axes).
// sigma enters unsquared, as in creatGaussianMorph_32s.
#pragma once

#include <cstdint>

// size x size bytes, row after row without gaps, from prim::imageMalloc
// (release with prim::imageFree). Raises KLE_KERNEL_ALLOC when it cannot be
// allocated; returns null, allocating nothing, when sigma is not positive
// (or NaN) or size is below 1.
unsigned char* creatGaussian2D_8u(float sigma, int32_t size);
