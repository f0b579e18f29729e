// Colour twists between RGB and the scaled full-range YCbCr space in which
// the base layer may work. Both run in place on three float planes
// (colour_planes.h) and return 1; they cannot fail.
//
// flag 0: with offsets, so that RGB in 0..1 maps into 0..1 (white becomes
// about (0.71327, 0.61176, 0.53725)) and the inverse undoes it to within
// about 2e-5; flag non-zero: the same matrices without their offsets.
#pragma once

#include <cstdint>

#include "klenhlib/colour_planes.h"

int32_t colorTwistFwd_32f(GIMG<float>* const planes[3], unsigned char flag);
int32_t colorTwistInv_32f(GIMG<float>* const planes[3], unsigned char flag);
