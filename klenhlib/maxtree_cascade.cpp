// The cascade of openings and closings (maxtree_cascade.h) over one framed
// copy: the flood of each filter leaves every pixel's node in it, and the
// next filter's levels are written over those nodes (the inverse of the
// node's output, as the closing of the opened image, or the opening of the
// closed one, floods the inverted image). The first level of the root of
// each flood is the image's minimum, so the root keeps its own level,
// which is what subtracting the minimum and adding it back gives.
#include "klenhlib/maxtree_cascade.h"

#include "klenhlib/maxtree_alloc.h"
#include "klenhlib/maxtree_flood.h"

namespace maxtree {

namespace {

struct Blocks {
  int32_t* state = nullptr;  // [framed]
  int32_t* slots = nullptr;  // [n] waiting pixels and node records
  ~Blocks() {
    release(slots);
    release(state);
  }
};

}  // namespace

using namespace flooding;

int32_t openCloseCascade(GIMG<unsigned char>& image, const int32_t* areas, int32_t scales) {
  constexpr int32_t kDone = 0, kTreeFailed = 7;
  WholeImage sizes;
  const Fit fit = fitWholeImage(image, sizes);
  if (fit != Fit::kFits) return fit == Fit::kEmpty ? kDone : kTreeFailed;
  int32_t filters = 0;
  for (int32_t s = 0; s < scales; ++s)
    if (areas[s] > 1) filters += 2;
  if (filters == 0) return kDone;

  Blocks blocks;
  blocks.state = allocArray<int32_t>(sizes.framed);
  if (blocks.state) blocks.slots = allocArray<int32_t>(sizes.n);
  if (!blocks.slots) return kTreeFailed;
  int32_t* const state = blocks.state;
  int32_t* const slots = blocks.slots;

  Levels lv;
  int32_t end[256];
  int32_t seed = frame(image, 0, sizes.height, state, 0, lv, end);
  bool inverted = false;  // the framed levels are those of 255 - image
  for (int32_t s = 0; s < scales; ++s) {
    if (areas[s] <= 1) continue;
    const int32_t threshold = floodThreshold(areas[s], sizes.n);
    for (int32_t pass = 0; pass < 2; ++pass) {
      const int32_t minLevel = ~state[seed];
      flood<false>(state, slots, sizes.stride, seed, minLevel, threshold, lv);
      const uint8_t* out = applyDirectRule(slots, lv, end, static_cast<uint8_t>(minLevel));
      if (--filters == 0) {
        writeOutput(state, out, image, 0, sizes.height, inverted);
        return kDone;
      }
      int32_t counts[4][256] = {};
      reframeInverted(state, out, sizes.width, sizes.height, counts);
      seed = firstOfLevel(state, sizes.width, sizes.height, carve(counts, 0, lv, end));
      inverted = !inverted;
    }
  }
  return kDone;
}

}  // namespace maxtree
