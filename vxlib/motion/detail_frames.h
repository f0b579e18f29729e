// Detail frames: every frame of a set replaced by its difference from its
// own Gaussian blur, for the motion search of the fusion cores.
//
// highPassPlanes3_8u (frames[0 .. 2n], n, work, sigma): for each frame and
// each of its three planes, with B the plane blurred by gaussBlur9Planes3_8u
// (sigma in both directions, all three planes):
//   plane := saturate(round((plane - B) / 2) + 127) to 0 .. 255,
// the halving rounding to nearest with ties to even: a pixel equal to its
// blur becomes 127, a detail of +1 127, +3 129, -3 125, +255 255 and -255 0.
// highPassPlanes3_16s: plane := plane - B saturated to the short range, no
// halving and no offset (the 16-bit blur skips its work when sigma is 0.4 or
// less, so the details are then 0).
//
// work is sized to the frames (reallocated when its size differs) and its
// blur scratch plane allocated before the first frame is touched, so a
// MemoryException leaves every frame as it was; frames of no pixels
// allocate nothing.
//
// Results: 1 done; 0 refused, nothing changed: null frames, n < 0, frames
// that do not hold their pixels or differ in size from frames[0], work being
// one of the frames.
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

int highPassPlanes3_8u(Plane3Buf<uint8_t>* frames, int32_t n, Plane3Buf<uint8_t>& work, float sigma);
int highPassPlanes3_16s(Plane3Buf<int16_t>* frames, int32_t n, Plane3Buf<int16_t>& work, float sigma);

}  // namespace vx
