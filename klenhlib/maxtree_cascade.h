// Chains of true area openings and closings of one 8-bit image, such as the
// base layer's cascade: scale after scale, the opening and then the closing
// at the scale's area.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

namespace maxtree {

// One filter of a chain: the true area opening at `area` pixels (the image's
// minimum subtracted before MaxTreeFilter::areaOpen and added back after),
// or the true area closing (the same through the inverse 255 - image). An
// area of 1 or less leaves the image as it is.
struct AreaStep {
  int32_t area;
  bool closing;
};

// The `count` steps one after another, in place. The result is that of the
// filters called one after another; here each hands its output on to the
// next without going through the image.
//
// Returns 0, or 7 on what MaxTreeFilter::areaOpen refuses (a region of
// interest that is not the whole image, a malformed or too large image, no
// memory); the image is then unchanged. Every block is taken before the
// first filter.
int32_t filterChain(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count);

}  // namespace maxtree
