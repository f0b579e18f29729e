#include "vxdll/colour_tiles.h"

#include "engine_common/errors/klerror.h"
#include "klenhlib/colour_adjust.h"
#include "vxdll/tile_hook.h"

namespace kl {

bool colourTilesApply(const TileParams& p, int32_t format) {
  return (format == KL_RGB8 || format == KL_RGB16) && tilePipelineIsProcessTile() &&
         colourOnlyTile(p.p3, p.p4, p.p6, p.p8, p.p9, p.p16);
}

klResult runColourTiles(BlockProcC3P3& proc, const TileParams& p, const std::function<bool()>& askProgress) {
  const int64_t tiles = static_cast<int64_t>(proc.tilesX) * proc.tilesY;
  for (int64_t i = 0; i < tiles; ++i) {
    if (!proc.moveToNextTile()) break;
    if (!askProgress()) return KL_CANCELLED;
    const int32_t x = proc.curX, y = proc.curY;
    proc.setBlockByRows([&](int32_t r, int32_t n, float* rgb, float* work) {
      readSourceRow(proc.format, proc.src, proc.srcStride, x, y + r, n, rgb);
      adjustColourRow(rgb, n, p.p5, p.p6, p.p7, work);
    });
    raisePending();
  }
  return KL_DONE;
}

}  // namespace kl
