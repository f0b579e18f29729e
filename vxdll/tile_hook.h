// The one road from the engine entry to the tile pipeline. Tests swap the
// pipeline for their own (an identity, a failing or a recording tile), so the
// entry's tiling, blending and failure handling stay testable whatever the
// effect stages do.
#pragma once

#include "vxdll/tile_pipeline.h"

namespace kl {

using TilePipeline = decltype(&processTile);

// Installs `pipeline` (nullptr restores processTile) and returns the one that
// was installed before.
TilePipeline setTilePipelineForTesting(TilePipeline pipeline);

// Whether the installed pipeline is processTile.
bool tilePipelineIsProcessTile();

// Runs the installed pipeline.
void runTilePipeline(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, const klEffectParams& params);

}  // namespace kl
