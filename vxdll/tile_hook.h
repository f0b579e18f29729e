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
void runTilePipeline(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, int32_t p2, float p3, float p4, float p5,
                     float p6, float p7, float p8, float p9, float p10, float p11, float p12, float p13,
                     int32_t p14, float p15, float p16, int32_t p17, float p18, float p19);

}  // namespace kl
