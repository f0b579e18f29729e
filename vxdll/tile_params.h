// The eighteen effect parameters as the tile pipeline receives them, and the
// one hand-over from what a caller sends at input sampling step K: the areas
// (p4, p11, p12, p15) divided by K twice and the lengths (p18, p19) once, in
// double, so that a reduced preview looks like the full-size result; with
// K > 1 the even edge types 0, 2, 4, 6 (normal masks) run as the odd ones
// after them (3 x 3 masks), while an inverted word (1000 and more) stays.
#pragma once

#include <cstdint>

#include "engine_common/errors/klerror.h"
#include "klenhlib/img.h"
#include "vxdll/tile_hook.h"

namespace kl {

struct TileParams {
  int32_t p2;
  float p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13;
  int32_t p14;
  float p15, p16;
  int32_t p17;
  float p18, p19;

  // Runs the installed tile pipeline on the planes, then raises what its
  // images parked.
  void run(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b) const {
    runTilePipeline(r, g, b, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19);
    raisePending();
  }
};

inline TileParams tileParamsForStep(int32_t k, int32_t p2, float p3, float p4, float p5, float p6, float p7,
                                    float p8, float p9, float p10, float p11, float p12, float p13, int32_t p14,
                                    float p15, float p16, int32_t p17, float p18, float p19) {
  auto perArea = [k](float p) { return static_cast<float>(static_cast<double>(p) / k / k); };
  auto perLength = [k](float p) { return static_cast<float>(static_cast<double>(p) / k); };
  const bool evenType = p14 == 0 || p14 == 2 || p14 == 4 || p14 == 6;
  return TileParams{p2,  p3,  perArea(p4), p5, p6, p7, p8, p9, p10, perArea(p11), perArea(p12), p13,
                    (k > 1 && evenType) ? p14 + 1 : p14, perArea(p15), p16, p17, perLength(p18), perLength(p19)};
}

}  // namespace kl
