// The per-tile effect pipeline: turns one tile, held as three float planes R,
// G, B of about 0..1, into its painted version in place.
//
// The parameters are the engine entry's as klDravelRGB2 hands them over:
// areas (p4, p11, p12, p15) already divided by the square of the sampling
// step, lengths (p18, p19) by the step, and the edge mode word p14 already
// adjusted for it. Failures are raised as kl::klEngineError; nothing
// is returned.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "vxdll/include/klidravel20.h"

void processTile(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, const klEffectParams& p);

namespace kl {

// Whether processTile, with these parameters, runs nothing but the colour
// adjustment without its power curve: a stage of each pixel on its own.
bool colourOnlyTile(const klEffectParams& p);

}  // namespace kl
