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

void runTilePipeline(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, int32_t p2, float p3, float p4, float p5,
                     float p6, float p7, float p8, float p9, float p10, float p11, float p12, float p13,
                     int32_t p14, float p15, float p16, int32_t p17, float p18, float p19) {
  g_pipeline.load()(R, G, B, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19);
}

}  // namespace kl
