// The effect parameters on their way from an exported entry to the tile
// pipeline: the record made from the positional arguments, and the one
// hand-over from what a caller sends at input sampling step K: the areas
// (p4, p11, p12, p15) divided by K twice and the lengths (p18, p19) once, in
// double, so that a reduced preview looks like the full-size result; with
// K > 1 the even edge types 0, 2, 4, 6 (normal masks) run as the odd ones
// after them (3 x 3 masks), while an inverted word (1000 and more) stays.
#pragma once

#include <cstdint>

#include "engine_common/errors/klerror.h"
#include "klenhlib/img.h"
#include "vxdll/include/klidravel20.h"
#include "vxdll/tile_hook.h"

namespace kl {

// The record of the exported entries' positional parameters p2..p19.
inline klEffectParams effectParams(int32_t p2, float p3, float p4, float p5, float p6, float p7, float p8, float p9,
                                   float p10, float p11, float p12, float p13, int32_t p14, float p15, float p16,
                                   int32_t p17, float p18, float p19) {
  return klEffectParams{p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19};
}

inline klEffectParams paramsForStep(int32_t k, const klEffectParams& sent) {
  auto perArea = [k](float p) { return static_cast<float>(static_cast<double>(p) / k / k); };
  auto perLength = [k](float p) { return static_cast<float>(static_cast<double>(p) / k); };
  const int32_t mode = sent.edgeMode;
  const bool evenType = mode == 0 || mode == 2 || mode == 4 || mode == 6;
  klEffectParams p = sent;
  p.baseArea = perArea(sent.baseArea);
  p.detailsArea = perArea(sent.detailsArea);
  p.removeSmallArea = perArea(sent.removeSmallArea);
  p.edgeMode = (k > 1 && evenType) ? mode + 1 : mode;
  p.edgeArea = perArea(sent.edgeArea);
  p.reduceSmallSize = perLength(sent.reduceSmallSize);
  p.fattenWidth = perLength(sent.fattenWidth);
  return p;
}

// Runs the installed tile pipeline on the planes, then raises what its
// images parked.
inline void runTile(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams& params) {
  runTilePipeline(r, g, b, params);
  raisePending();
}

}  // namespace kl
