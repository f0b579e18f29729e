/*
 * Keeps the installed tile pipeline in an atomic pointer that starts at processTile. Tests swap
 * it, and each tile run reads it once.
 */
#include "vxdll/tile_hook.h"

#include <atomic>

namespace kl {
namespace {
std::atomic<TilePipeline> g_pipeline{&processTile};
}

TilePipeline setTilePipelineForTesting(TilePipeline pipeline) {
  return g_pipeline.exchange(pipeline ? pipeline : &processTile);
}

bool tilePipelineIsProcessTile() { return g_pipeline.load() == &processTile; }

void runTilePipeline(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, const klEffectParams& params) {
  g_pipeline.load()(R, G, B, params);
}

}  // namespace kl
