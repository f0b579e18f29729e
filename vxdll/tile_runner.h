// The one walk over the tiles of the block processor, with one or several
// tiles in flight.
//
// The calling thread stays the only one that talks to the host, the only one
// that moves the block processor on and the only one that writes the output:
// it asks the progress callback before each tile, in tile order, hands the
// tile to a worker (or computes it itself when one tile is in flight), and
// blends finished tiles into the band and the destination in tile order.
// Workers only read the input region of their tile and write their own
// planes, so every tile's result is the one the one-at-a-time walk computes,
// and so is the picture.
//
// Two kinds of tile job: the planes job reads a tile into three float planes
// and runs the tile pipeline on them; the colour-rows job, for parameters that
// leave only the colour adjustment, makes each tile row from the source while
// it blends (one tile in flight, its rows side by side), without the planes.
// Every sample takes the same steps on either road.
//
// A zero progress answer stops new tiles: those in flight are finished and
// blended, as the walk had done them before the cancel. A failed tile stops
// new tiles too; the tiles in flight are waited for, those after it
// discarded. Everything is released, and the cancel (or the failure of the
// earliest failed tile, in tile order) is what comes back.
#pragma once

#include <cstdint>
#include <functional>

#include "vxdll/block_proc.h"
#include "vxdll/tile_budget.h"
#include "vxdll/include/klidravel20.h"

namespace kl {

// Whether the colour-rows job can stand for the planes job: the installed
// pipeline is processTile and the parameters leave only the colour stage, on
// a format the rows can be read in.
bool colourTilesApply(const klEffectParams& params, int32_t format);

// Runs every tile of `proc` (set up by init in planar mode, nothing delivered
// yet) with the colour-rows job when it applies, else the planes job with
// `budget.inFlight` tiles at once. `askProgress` is called on the calling
// thread before each tile and returns false to cancel. Returns KL_DONE,
// KL_CANCELLED, or KL_ERR_SETUP (before any progress call) when the processor
// holds no tile planes or band, or the format cannot be read; raises a tile's
// failure.
klResult runTiles(BlockProcC3P3& proc, const klEffectParams& params, const ThreadBudget& budget,
                  const std::function<bool()>& askProgress);

}  // namespace kl
