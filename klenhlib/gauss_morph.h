// Gaussian-shaped structuring functions and the grey morphology built on
// them (the edge layer's fattening, the Gaussian erosion and dilation).
#pragma once

#include <cstdint>

#include "platform/prim/prim.h"

// -0.5 ((x - m)^2 + (y - m)^2) / sigma in single precision, m = size / 2 - 0.5
// (the centre): the exponent of the Gaussian kernels whose sigma is a variance.
inline float gaussExponent(int32_t x, int32_t y, int32_t size, float sigma) {
  const float m = static_cast<float>(size) * 0.5f - 0.5f;
  const float dx = static_cast<float>(x) - m, dy = static_cast<float>(y) - m;
  return -0.5f * (dx * dx + dy * dy) / sigma;
}

// size x size elements of elementBytes each, without gaps, from
// prim::imageMalloc (release with prim::imageFree). Raises KLE_KERNEL_ALLOC
// when they cannot be allocated. size must be at least 1.
void* allocSquareKernel(int32_t size, int32_t elementBytes);

// size x size int32 values, row after row, from prim::imageMalloc (release
// with prim::imageFree):
//   mask[y * size + x] = trunc((expf(-0.5 ((x - m)^2 + (y - m)^2) / sigma) - 1) * value),
// m = size / 2 - 0.5. sigma divides the squared distance directly: it acts as
// a variance, not as a standard deviation. With value 255 the mask is 0 at the
// centre of an odd size and falls towards -255; with -255 it rises towards 255.
// Raises KLE_KERNEL_ALLOC when the values cannot be allocated; returns null,
// allocating nothing, when sigma is not positive (or NaN) or size is below 1.
int32_t* creatGaussianMorph_32s(float sigma, int32_t size, int32_t value);

// Radius of the Gaussian morphology: trunc(1.5 sigma + 0.49), at least 1.
// Offsets beyond the image's larger side less one are always beaten by a
// nearer offset onto the same replicated border pixel, so the radius is capped
// there (at least 1) without changing any result. sigma must be positive.
int32_t gaussMorphRadius(float sigma, int32_t width, int32_t height);

// dst = grey dilation (dilate) or erosion of src over the region, border
// replicated, with creatGaussianMorph_32s(sigma, 2 r + 1, +-255) anchored at
// its centre, r = gaussMorphRadius. sigma must be positive. Raises
// KLE_KERNEL_ALLOC when the mask or the morphology's working memory cannot be
// had; otherwise returns the morphology's status (kOk, or the argument
// errors of prim/morph_mask.h with dst untouched). src and dst must not
// overlap.
prim::Status morphGaussian_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, prim::RoiSize roi,
                              float sigma, bool dilate);
