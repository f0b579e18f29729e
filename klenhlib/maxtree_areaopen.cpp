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
#include "klenhlib/maxtree_strips.h"

namespace {

constexpr int32_t kQueued = -257;
constexpr int32_t kKept = -1;
constexpr int32_t kRoot = -2;

inline bool unreached(int32_t v) { return static_cast<uint32_t>(v) + 256u < 256u; }

// Open levels: one bit per level that has a node under construction or
// pixels waiting.
struct PendingLevels {
  uint64_t bits[4] = {0, 0, 0, 0};
  void set(int32_t k) { bits[k >> 6] |= uint64_t{1} << (k & 63); }
  void clear(int32_t k) { bits[k >> 6] &= ~(uint64_t{1} << (k & 63)); }
  // Highest set level below h, or -1.
  int32_t below(int32_t h) const {
    int32_t w = h >> 6;
    uint64_t b = bits[w] & ((uint64_t{1} << (h & 63)) - 1);
    while (b == 0) {
      if (--w < 0) return -1;
      b = bits[w];
    }
    return w * 64 + 63 - __builtin_clzll(b);
  }
};

struct Suspended {
  int64_t pixel;  // the pixel whose neighbours it was visiting
  int32_t level;  // the flood that was interrupted
  int32_t area;   // its count so far
};

struct Work {
  int32_t* state = nullptr;  // [framed]
  int32_t* slots = nullptr;  // [n] waiting pixels and node records
  ~Work() {
    maxtree::release(slots);
    maxtree::release(state);
  }
};

// Per level k: its waiting pixels are slots[start[k] .. top[k]), and its next
// finished node takes slot record[k], counting down.
struct Levels {
  int32_t start[256];
  int32_t top[256];
  int32_t record[256];
};

// Floods the framed image from `seed` and leaves each node's record in its
// slot.
//
// A flood interrupted by a brighter neighbour resumes by visiting its pixel's
// neighbours again from the first: those already visited are skipped by
// their state, so the order is the same as resuming at the next neighbour,
// and the four visits stay straight-line code.
void flood(int32_t* state, int32_t* slots, int64_t stride, int32_t seed, int32_t seedLevel, int32_t threshold,
           Levels& lv) {
  Suspended stack[256];
  int32_t depth = 0;
  PendingLevels pending;
  int32_t* const top = lv.top;
  int32_t* const record = lv.record;

  int32_t h = seedLevel, c = 0;
  int64_t p = 0;
  pending.set(h);
  slots[top[h]++] = seed;
  state[seed] = kQueued;
  int32_t tp = top[h];  // top[h] while level h floods

  // Visits neighbour p + OFFSET: when unreached, put it on its level's
  // stack, and when it is brighter suspend this flood and flood its level
  // first.
#define KL_MAXTREE_VISIT(OFFSET)                   \
  {                                                \
    const int64_t q = p + (OFFSET);                \
    const int32_t v = state[q];                    \
    if (unreached(v)) {                            \
      const int32_t l = ~v;                        \
      state[q] = kQueued;                          \
      if (l == h) {                                \
        slots[tp++] = static_cast<int32_t>(q);     \
      } else {                                     \
        slots[top[l]++] = static_cast<int32_t>(q); \
        pending.set(l);                            \
        if (l > h) {                               \
          top[h] = tp;                             \
          stack[depth++] = Suspended{p, h, c};     \
          h = l;                                   \
          c = 0;                                   \
          tp = top[h];                             \
          goto flood;                              \
        }                                          \
      }                                            \
    }                                              \
  }

flood:
  while (tp > lv.start[h]) {
    p = slots[--tp];
    ++c;
    state[p] = record[h];
  visit:
    KL_MAXTREE_VISIT(1)        // right
    KL_MAXTREE_VISIT(-stride)  // up
    KL_MAXTREE_VISIT(-1)       // left
    KL_MAXTREE_VISIT(stride)   // down
  }
#undef KL_MAXTREE_VISIT
  top[h] = tp;
  {
    const int32_t i = record[h]--;
    const int32_t m = depth > 0 ? pending.below(h) : -1;
    pending.clear(h);
    if (m < 0) {
      slots[i] = kRoot;
      return;
    }
    slots[i] = c >= threshold ? kKept : record[m];
    const Suspended& suspended = stack[depth - 1];
    if (m > suspended.level) {
      // The node's parent is a level between the suspended flood and this
      // one: flood it, its count going on from this node's.
      h = m;
      tp = top[h];
      goto flood;
    }
    --depth;
    h = suspended.level;
    c += suspended.area;
    p = suspended.pixel;
    tp = top[h];
    goto visit;
  }
}

}  // namespace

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

  // Framed copy and histogram (four partial counts, so that runs of one level
  // do not wait on each other's increments).
  int32_t counts[4][256] = {};
  for (int32_t x = 0; x < stride; ++x) state[x] = kQueued;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = image.row(y);
    int32_t* dst = state + static_cast<int64_t>(y + 1) * stride;
    for (int32_t x = 0; x < width; ++x) dst[x] = ~static_cast<int32_t>(src[x]);
    dst[width] = kQueued;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
      ++counts[0][src[x]];
      ++counts[1][src[x + 1]];
      ++counts[2][src[x + 2]];
      ++counts[3][src[x + 3]];
    }
    for (; x < width; ++x) ++counts[0][src[x]];
  }
  for (int32_t x = 0; x < stride; ++x) state[static_cast<int64_t>(height + 1) * stride + x] = kQueued;

  Levels lv;
  int32_t end[256];
  int32_t sum = 0, minLevel = -1;
  for (int k = 0; k < 256; ++k) {
    lv.start[k] = lv.top[k] = sum;
    sum += counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k];
    end[k] = sum;
    lv.record[k] = sum - 1;
    if (minLevel < 0 && end[k] > lv.start[k]) minLevel = k;
  }
  int32_t seed = -1;
  for (int32_t y = 0; y < height && seed < 0; ++y) {
    const uint8_t* src = image.row(y);
    for (int32_t x = 0; x < width; ++x)
      if (src[x] == minLevel) {
        seed = (y + 1) * stride + x;
        break;
      }
  }

  const int64_t t64 = maxtree::thresholdOf(area);
  const int32_t threshold = t64 <= 0 ? 0 : t64 > n ? n + 1 : static_cast<int32_t>(t64);
  flood(state, slots, stride, seed, minLevel, threshold, lv);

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
