// Luminance plane of a tile: out = 0.299 R + 0.587 G + 0.114 B in single
// precision, as the three products summed left to right. Works on the area
// the four regions of interest share; needs no work image and cannot fail.
#pragma once

#include "klenhlib/img.h"

void luminance_32f(const GIMG<float>& r, const GIMG<float>& g, const GIMG<float>& b, GIMG<float>& out);
