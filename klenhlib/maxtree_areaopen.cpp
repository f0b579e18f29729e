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
#include "klenhlib/maxtree_strips.h"

namespace {

struct Work {
  int32_t* state = nullptr;  // [framed]
  int32_t* slots = nullptr;  // [n] waiting pixels and node records
  ~Work() {
    maxtree::release(slots);
    maxtree::release(state);
  }
};

}  // namespace

using namespace maxtree::flooding;

int32_t MaxTreeFilter::areaOpen(GIMG<unsigned char>& image) {
  const int32_t width = image.width, height = image.height;
  if (width == 0 || height == 0) return kDone;
  // The filter works on whole images only; anything else would read and write
  // past the region's far corner.
  if (width < 0 || height < 0 || !image.data || image.roi != image.data || image.roiWidth != width ||
      image.roiHeight != height || image.stride < width)
    return kTreeFailed;
  const int64_t n64 = static_cast<int64_t>(width) * height;
  const int64_t stride64 = static_cast<int64_t>(width) + 1;
  const int64_t framed64 = stride64 * (static_cast<int64_t>(height) + 2);
  if (framed64 > maxtree::kMaxPixels) return kTreeFailed;
  const int32_t n = static_cast<int32_t>(n64), stride = static_cast<int32_t>(stride64);
  const int32_t framed = static_cast<int32_t>(framed64);
  // Given threads, bands of rows side by side give the same result.
  const int32_t threads = maxtree::bandThreads();
  if (threads > 1 && height >= 2 * maxtree::kMinBandRows)
    return maxtree::areaOpenBands(image, area, std::min(threads, height / maxtree::kMinBandRows), threads);

  Work work;
  work.state = maxtree::allocArray<int32_t>(framed);
  if (work.state) work.slots = maxtree::allocArray<int32_t>(n);
  if (!work.slots) return kTreeFailed;
  int32_t* const state = work.state;
  int32_t* const slots = work.slots;

  Levels lv;
  int32_t end[256];
  const int32_t seed = frame(image, 0, height, state, 0, lv, end);

  const int64_t t64 = maxtree::thresholdOf(area);
  const int32_t threshold = t64 <= 0 ? 0 : t64 > n ? n + 1 : static_cast<int32_t>(t64);
  flood<false>(state, slots, stride, seed, ~state[seed], threshold, lv);

  // Direct rule, in increasing node index, which is increasing level: a
  // parent lies at a lower level, so its output is final when its children
  // read it. Node i's output goes to byte i of the block, which lies in a
  // slot already read.
  uint8_t* const out = reinterpret_cast<uint8_t*>(slots);
  for (int k = 0; k < 256; ++k)
    for (int32_t i = lv.record[k] + 1; i < end[k]; ++i) {
      const int32_t r = slots[i];
      out[i] = r >= 0 ? out[r] : r == kKept ? static_cast<uint8_t>(k) : 0;
    }

  for (int32_t y = 0; y < height; ++y) {
    uint8_t* dst = image.row(y);
    const int32_t* node = state + static_cast<int64_t>(y + 1) * stride;
    for (int32_t x = 0; x < width; ++x) dst[x] = out[node[x]];
  }
  return kDone;
}
