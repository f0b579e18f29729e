// Chains of openings and closings (maxtree_cascade.h) over one framed copy:
// the flood of each filter leaves every pixel's node in it, and the next
// filter's levels are written over those nodes (the node's output, or its
// inverse when a closing follows an opening or the other way round). The
// root of each flood lies at the image's minimum and keeps its own level,
// which is what subtracting the minimum and adding it back gives.
#include "klenhlib/maxtree_cascade.h"

#include <algorithm>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"
#include "klenhlib/maxtree_flood.h"

namespace maxtree {

using namespace flooding;

int32_t filterChain(GIMG<unsigned char>& image, const AreaStep* steps, int32_t count) {
  constexpr int32_t kDone = MaxTreeFilter::kDone, kTreeFailed = MaxTreeFilter::kTreeFailed;
  WholeImage sizes;
  const Fit fit = fitWholeImage(image, sizes);
  if (fit != Fit::kFits) return fit == Fit::kEmpty ? kDone : kTreeFailed;
  int32_t filters = 0;
  for (int32_t i = 0; i < count; ++i)
    if (steps[i].area > 1) ++filters;
  if (filters == 0) return kDone;
  Blocks blocks;
  if (!blocks.allocate(sizes)) return kTreeFailed;
  int32_t* const state = blocks.state;
  int32_t* const slots = blocks.slots;

  Levels lv;
  int32_t end[256];
  int32_t seed = -1;
  uint8_t flip = 0;  // 255 while the framed levels are those of 255 - image
  const uint8_t* out = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (steps[i].area <= 1) continue;
    const uint8_t wanted = steps[i].closing ? 255 : 0;
    if (!out) {
      seed = frame(image, 0, sizes.height, state, 0, lv, end, wanted);
    } else {
      int32_t counts[4][256] = {};
      reframe(state, out, static_cast<uint8_t>(flip ^ wanted), sizes.width, sizes.height, counts);
      seed = firstOfLevel(state, sizes.width, sizes.height, carve(counts, 0, lv, end));
    }
    flip = wanted;
    const int32_t minLevel = ~state[seed];
    flood<false>(state, slots, sizes.stride, seed, minLevel, floodThreshold(steps[i].area, sizes.n), lv);
    out = applyDirectRule(slots, lv, end, static_cast<uint8_t>(minLevel));
  }
  writeOutput(state, out, image, 0, sizes.height, flip);
  return kDone;
}

}  // namespace maxtree
