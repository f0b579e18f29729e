// The per-tile effect pipeline: turns one tile, held as three float planes R,
// G, B of about 0..1, into its painted version in place.
//
// The parameters are the engine entry's p2..p19 as klDravelRGB2 hands them
// over: areas (p4, p11, p12, p15) already divided by the square of the
// sampling step, lengths (p18, p19) by the step, and the edge mode word p14
// already adjusted for it. Failures are raised as kl::klEngineError; nothing
// is returned.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

void processTile(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, int32_t p2, float p3, float p4, float p5,
                 float p6, float p7, float p8, float p9, float p10, float p11, float p12, float p13, int32_t p14,
                 float p15, float p16, int32_t p17, float p18, float p19);

namespace kl {

// Whether processTile, with these parameters, runs nothing but the colour
// adjustment without its power curve: a stage of each pixel on its own.
bool colourOnlyTile(float p3, float p4, float p6, float p8, float p9, float p16);

}  // namespace kl
