// The engine's exported entry: validates the descriptor, sets up the block
// processor, has the tile runner walk its tiles and turns every failure into
// a result code. Nothing thrown leaves this function.
#include <cstdint>

#include "engine_common/errors/klerror.h"
#include "klenhlib/maxtree_reuse.h"
#include "vxdll/block_proc.h"
#include "vxdll/entry_result.h"
#include "vxdll/entry_setup.h"
#include "vxdll/include/klidravel20.h"
#include "vxdll/tile_layers.h"
#include "vxdll/tile_params.h"
#include "vxdll/tile_runner.h"

namespace {

constexpr int32_t kProgressTotal = 10000;

// `edgeArea` is p15 as received: the overlap follows the undivided value.
klResult run(const klImageDesc& d, float edgeArea, const klEffectParams& params) {
  const float overlap = kl::overlapFraction(edgeArea);
  int32_t targetWidth = 0, targetHeight = 0;
  kl::chooseTileSize(d.width, d.height, targetWidth, targetHeight);

  BlockProcC3P3 proc(true);
  // Every return below releases first, then raises a guard damage that the
  // release found; the destructor covers the exception paths.
  auto finish = [&proc](klResult r) {
    proc.release();
    kl::raisePending();
    return r;
  };
  if (!proc.init(d.format, static_cast<const unsigned char*>(d.inData), d.inRowBytes,
                 static_cast<unsigned char*>(d.outData), d.outRowBytes, d.width, d.height, targetWidth, targetHeight,
                 overlap, d.allocProc, d.freeProc, d.userData))
    return finish(KL_ERR_SETUP);

  const int64_t tiles = static_cast<int64_t>(proc.tilesX) * proc.tilesY;
  const int64_t step = kProgressTotal / tiles;
  int64_t done = 0;
  // False when the host asks to stop.
  const std::function<bool()> askProgress = [&] {
    done += step;
    if (!d.progressProc) return true;
    const int32_t shown = static_cast<int32_t>(done < kProgressTotal ? done : kProgressTotal);
    return d.progressProc(shown, kProgressTotal, d.userData) != 0;
  };

  // The caller's pictures and the band are held throughout.
  const uint64_t pictureBytes = static_cast<uint64_t>(d.inRowBytes) * static_cast<uint64_t>(d.height) +
                                static_cast<uint64_t>(d.outRowBytes) * static_cast<uint64_t>(d.height) +
                                static_cast<uint64_t>(proc.band->size);
  const kl::ThreadBudget budget =
      kl::threadBudget(tiles, static_cast<int64_t>(proc.tileWidth) * proc.tileHeight, pictureBytes);
  return finish(kl::runTiles(proc, params, budget, askProgress));
}

}  // namespace

klResult klDravelRGB2(const klImageDesc* desc, int32_t /*reserved*/, int32_t p2, float p3, float p4, float p5,
                      float p6, float p7, float p8, float p9, float p10, float p11, float p12, float p13, int32_t p14,
                      float p15, float p16, int32_t p17, float p18, float p19) {
  if (kl::checkDescriptor(desc) != KL_DONE) return KL_ERR_PARAMS;
  return kl::resultOf([&] {
    const klEffectParams params = kl::paramsForStep(
        desc->scale,
        kl::effectParams(p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19));
    const kl::NestedParallelism nesting;
    const maxtree::BlockReuse reuse;  // the area filters' blocks serve one tile after another
    return run(*desc, p15, params);
  });
}
