// The walk over the tiles when the tile pipeline is the colour adjustment
// alone (colourOnlyTile): each tile row is read from the source, adjusted
// and blended into the band in one go, row by row, without the tile's float
// planes. Every sample takes the steps it takes through getBlock,
// processTile and setBlock, so the picture is the one the walk makes.
#pragma once

#include <functional>

#include "vxdll/block_proc.h"
#include "vxdll/include/klidravel20.h"
#include "vxdll/tile_params.h"

namespace kl {

// Whether runColourTiles can stand for the walk: the installed pipeline is
// processTile and its parameters leave only the colour stage, on a format
// the rows can be read in.
bool colourTilesApply(const klEffectParams& params, int32_t format);

// Every tile of `proc` (set up by init, nothing delivered yet) in the walk's
// order; `askProgress` before each tile, false cancels (the tiles before it
// stay blended, as in the walk). Returns KL_DONE or KL_CANCELLED.
klResult runColourTiles(BlockProcC3P3& proc, const klEffectParams& params, const std::function<bool()>& askProgress);

}  // namespace kl
