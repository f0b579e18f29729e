/*
 * Walks every tile of a BlockProcC3P3 for the colour-only pipeline. Each tile's rows are read
 * straight from the source, adjusted and blended through setBlockByRows. Any failure parked during
 * a tile is raised before the next tile starts.
 */
#include "vxdll/colour_tiles.h"

#include "engine_common/errors/klerror.h"
#include "klenhlib/colour_adjust.h"
#include "vxdll/block_read.h"
#include "vxdll/tile_hook.h"

namespace kl {

bool colourTilesApply(const klEffectParams& p, int32_t format) {
  return (format == KL_RGB8 || format == KL_RGB16) && tilePipelineIsProcessTile() && colourOnlyTile(p);
}

klResult runColourTiles(BlockProcC3P3& proc, const klEffectParams& p, const std::function<bool()>& askProgress) {
  const int64_t tiles = static_cast<int64_t>(proc.tilesX) * proc.tilesY;
  for (int64_t i = 0; i < tiles; ++i) {
    if (!proc.moveToNextTile()) break;
    if (!askProgress()) return KL_CANCELLED;
    const int32_t x = proc.curX, y = proc.curY;
    proc.setBlockByRows([&](int32_t r, int32_t n, float* rgb, float* work) {
      readSourceRow(proc.format, proc.src, proc.srcStride, x, y + r, n, rgb);
      adjustColourRow(rgb, n, p.contrast, p.brightness, p.saturation, work);
    });
    // Raises what kl::reportDeferred parked while this tile was blended, so the walk stops at that
    // tile.
    raisePending();
  }
  return KL_DONE;
}

}  // namespace kl
