// MaxTreeFilter::areaOpen: the flood of buildMaxTree/floodMaxTree and the
// direct rule, fused and laid out for speed. The result is the same as
// building the tree with buildMaxTree and applying the rule of filterDirect
// (with every node whose area falls below trunc(area) removed); only the
// records differ:
//
// * One int32 per pixel (`state`) over the image framed by sentinels (one
//   extra column shared by the left and right edges, one extra row above and
//   below), so that a neighbour never needs a bounds test. It holds ~level
//   while the pixel is unreached (-1..-256), kQueued once it waits in a level
//   queue (sentinels hold it from the start), and then its node's index.
// * The level queues share one block of N int32, carved by the histogram as
//   in newLevelQueue. Node j of level k takes slot levelStart[k] + j of the
//   same block when it is finished: by then level k's queue has given out at
//   least j + 1 pixels, so the slot is one the queue will never read again.
//   The slot keeps what the filter needs: kKept when the node's area reaches
//   the threshold, kRoot for the root, otherwise the index of the parent.
// * The recursion of floodMaxTree becomes a stack of suspended floods, one per
//   open level (at most 256), holding the pixel to go on with.
// * The pending flags are a 256-bit mask, so the next open level below is a
//   count of leading zeros rather than a scan.
//
// * The output level of each node, once the rule has run, overwrites the
//   records in the same block.
//
// Peak memory: 4 bytes per framed pixel plus 4 per pixel, about 8 bytes per
// pixel, all from the fault-switched heap.
#include <cstring>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_alloc.h"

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
  int32_t* slots = nullptr;  // [n] level queues, then node records
  ~Work() {
    maxtree::release(slots);
    maxtree::release(state);
  }
};

// Floods the framed image from `seed` and leaves each node's record in its
// slot. head and tail are the queue positions of each level and next[k] the
// slot of the next node of level k to finish.
//
// A flood interrupted by a brighter neighbour resumes by visiting its pixel's
// neighbours again from the first: those already visited are skipped by
// their state, so the order is the same as resuming at the next neighbour,
// and the four visits stay straight-line code.
void flood(int32_t* state, int32_t* slots, int64_t stride, int32_t seed, int32_t seedLevel, int32_t threshold,
           int32_t* head, int32_t* tail, int32_t* next) {
  Suspended stack[256];
  int32_t depth = 0;
  PendingLevels pending;

  int32_t h = seedLevel, c = 0;
  int64_t p = 0;
  pending.set(h);
  slots[tail[h]++] = seed;
  state[seed] = kQueued;
  int32_t hd = head[h];

  // Visits neighbour p + OFFSET: queue it when unreached, and when it is
  // brighter suspend this flood and flood its level first.
#define KL_MAXTREE_VISIT(OFFSET)              \
  {                                           \
    const int64_t q = p + (OFFSET);           \
    const int32_t v = state[q];               \
    if (unreached(v)) {                       \
      const int32_t l = ~v;                   \
      slots[tail[l]++] = int32_t(q);          \
      state[q] = kQueued;                     \
      pending.set(l);                         \
      if (l > h) {                            \
        head[h] = hd;                         \
        stack[depth++] = Suspended{p, h, c};  \
        h = l;                                \
        c = 0;                                \
        hd = head[h];                         \
        goto flood;                           \
      }                                       \
    }                                         \
  }

flood:
  while (hd < tail[h]) {
    p = slots[hd++];
    ++c;
    state[p] = next[h];
  visit:
    KL_MAXTREE_VISIT(1)         // right
    KL_MAXTREE_VISIT(-stride)   // up
    KL_MAXTREE_VISIT(-1)        // left
    KL_MAXTREE_VISIT(stride)    // down
  }
#undef KL_MAXTREE_VISIT
  head[h] = hd;
  {
    const int32_t i = next[h]++;
    const int32_t m = depth > 0 ? pending.below(h) : -1;
    pending.clear(h);
    if (m < 0) {
      slots[i] = kRoot;
      return;
    }
    slots[i] = c >= threshold ? kKept : next[m];
    const Suspended& top = stack[depth - 1];
    if (m > top.level) {
      // The node's parent is a level between the suspended flood and this
      // one: flood it, its count going on from this node's.
      h = m;
      hd = head[h];
      goto flood;
    }
    --depth;
    h = top.level;
    c += top.area;
    p = top.pixel;
    hd = head[h];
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

  Work work;
  work.state = maxtree::allocArray<int32_t>(framed);
  if (work.state) work.slots = maxtree::allocArray<int32_t>(n);
  if (!work.slots) return kTreeFailed;
  int32_t* const state = work.state;
  int32_t* const slots = work.slots;

  // Framed copy and histogram.
  int32_t histogram[256] = {};
  for (int32_t x = 0; x < stride; ++x) state[x] = kQueued;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = image.row(y);
    int32_t* dst = state + static_cast<int64_t>(y + 1) * stride;
    for (int32_t x = 0; x < width; ++x) dst[x] = ~static_cast<int32_t>(src[x]);
    dst[width] = kQueued;
    for (int32_t x = 0; x < width; ++x) ++histogram[src[x]];
  }
  for (int32_t x = 0; x < stride; ++x) state[static_cast<int64_t>(height + 1) * stride + x] = kQueued;

  int32_t start[256], head[256], tail[256], next[256];
  int32_t sum = 0, minLevel = -1;
  for (int k = 0; k < 256; ++k) {
    start[k] = head[k] = tail[k] = next[k] = sum;
    sum += histogram[k];
    if (minLevel < 0 && histogram[k] > 0) minLevel = k;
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
  flood(state, slots, stride, seed, minLevel, threshold, head, tail, next);

  // Direct rule, level by level: a parent lies at a lower level, so its
  // output is final when its children read it. Node i's output level goes to
  // byte i of the slot block: nodes are visited in increasing index, so that
  // byte lies in a slot already read, and every byte read was written before.
  uint8_t* const out = reinterpret_cast<uint8_t*>(slots);
  for (int k = 0; k < 256; ++k)
    for (int32_t i = start[k]; i < next[k]; ++i) {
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
