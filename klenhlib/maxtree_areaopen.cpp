// MaxTreeFilter::areaOpen: the flood of buildMaxTree/floodMaxTree and the
// direct rule, fused and laid out for speed. The result is the one of
// building the tree with buildMaxTree and applying the rule of filterDirect
// with threshold trunc(area); only the records differ:
//
// * One int32 per pixel (`state`) over the image framed by sentinels (one
//   extra column shared by the left and right edges, one extra row above and
//   below), so that a neighbour never needs a bounds test. It holds ~level
//   while the pixel is unreached (-1..-256), kQueued once it waits for its
//   level's flood (sentinels hold it from the start), and then the index of
//   its node.
// * The pixels waiting at each level are kept last-in-first-out, which keeps
//   the flood of a level close to where it just was. Which pixel of a level
//   comes first does not change the tree: a flood still takes in the whole
//   connected component before its level's node is finished, and a brighter
//   neighbour is still flooded before the pixel's other neighbours.
// * The waiting pixels and the node records share one block of N int32,
//   carved by the histogram as in newLevelQueue: level k owns hist[k] slots,
//   its waiting pixels grow up from the first and its node records down from
//   the last. Every finished node has taken at least one pixel of its level
//   off the level's stack, so the two never meet. A record keeps what the
//   rule needs: kKept when the node's area reaches the threshold, kRoot for
//   the root, otherwise the index of the parent.
// * The recursion of floodMaxTree becomes a stack of suspended floods, one per
//   open level (at most 256), holding the pixel to go on with.
// * The pending flags are a 256-bit mask, so the next open level below is a
//   count of leading zeros rather than a scan.
// * Once the rule has run, the output level of node i overwrites byte i of
//   the same block.
//
// Peak memory: 4 bytes per framed pixel plus 4 per pixel, about 8 bytes per
// pixel, all from the fault-switched heap.
#include <algorithm>
#include <cstring>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"
#include "klenhlib/maxtree_flood.h"

using namespace maxtree::flooding;

int32_t MaxTreeFilter::areaOpen(GIMG<unsigned char>& image) {
  maxtree::WholeImage sizes;
  const maxtree::Fit fit = maxtree::fitWholeImage(image, sizes);
  if (fit != maxtree::Fit::kFits) return fit == maxtree::Fit::kEmpty ? kDone : kTreeFailed;
  const int32_t height = sizes.height;
  Blocks work;
  if (!work.allocate(sizes)) return kTreeFailed;

  Levels lv;
  int32_t end[256];
  const int32_t seed = frame(image, 0, height, work.state, 0, lv, end);
  flood<false>(work.state, work.slots, sizes.stride, seed, ~work.state[seed], maxtree::floodThreshold(area, sizes.n),
               lv);
  const uint8_t* out = applyDirectRule(work.slots, lv, end, 0);
  writeOutput(work.state, out, image, 0, height, 0);
  return kDone;
}
