// The base layer's cascade of area filters on one 8-bit image: scale after
// scale, the area opening and then the area closing at the scale's area.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

namespace maxtree {

// In place, for each of the `scales` areas in turn: the true area opening of
// the image (its minimum subtracted before MaxTreeFilter::areaOpen and added
// back after), then the true area closing (the same through the inverse
// 255 - image). A scale whose area is 1 or less leaves the image as it is.
// The result is that of those filters called one after another; the filters
// hand their output on to the next without going through the image.
//
// Returns 0, or 7 on what MaxTreeFilter::areaOpen refuses (a region of
// interest that is not the whole image, a malformed or too large image, no
// memory); the image is then unchanged. Every block is taken before the
// first filter.
int32_t openCloseCascade(GIMG<unsigned char>& image, const int32_t* areas, int32_t scales);

}  // namespace maxtree
