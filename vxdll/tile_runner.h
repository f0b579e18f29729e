// Several tiles of the block processor in flight at once.
//
// The calling thread stays the only one that talks to the host and the only
// one that writes the output: it asks the progress callback before each tile,
// in tile order, hands the tile to a worker, and blends finished tiles into
// the band and the destination in tile order. Workers only read the input
// region of their tile and write their own planes, so every tile's result is
// the one the one-at-a-time walk computes, and so is the picture.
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
#include "vxdll/include/klidravel20.h"
#include "vxdll/tile_params.h"

namespace kl {

// Tiles worth running side by side for `threads` threads, `tiles` tiles of
// `tilePixels` pixels each: at most the thread count and the tile count, and
// no more than the working memory of the tiles in flight allows. 1 means the
// one-at-a-time walk.
int32_t tilesInFlight(int32_t threads, int64_t tiles, int64_t tilePixels);

// Runs every tile of `proc` (set up by init, planar, nothing delivered yet)
// with at most `inFlight` tiles at once and `threads` threads in all.
// `askProgress` is called on the calling thread before each tile and returns
// false to cancel. Returns KL_DONE or KL_CANCELLED; raises a tile's failure.
klResult runTilesInParallel(BlockProcC3P3& proc, const klEffectParams& params, int32_t inFlight, int32_t threads,
                            const std::function<bool()>& askProgress);

}  // namespace kl
