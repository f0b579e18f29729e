// The flood of MaxTreeFilter::areaOpen (see maxtree_areaopen.cpp for its
// layout), shared with the banded filter (maxtree_bands.cpp), which floods
// each band with it.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"
#include "klenhlib/maxtree_alloc.h"
#include "klenhlib/maxtree_reuse.h"

namespace maxtree {

// What a whole-image filter call may work on: the image's sizes once they
// have passed the checks every filter of this family makes.
struct WholeImage {
  int32_t width = 0, height = 0;
  int32_t n = 0;       // pixels
  int32_t stride = 0;  // framed row: the width and the sentinel column
  int32_t framed = 0;  // the framed copy of the whole image: two sentinel rows more
};

enum class Fit { kEmpty, kFits, kRefused };

// kEmpty for an image without pixels (left alone); kRefused for a region of
// interest that is not the whole image (the filter would read and write
// past its far corner), a malformed image, or one too large for 32-bit
// indices into its framed copy; kFits otherwise, with `sizes` filled in.
inline Fit fitWholeImage(const GIMG<unsigned char>& image, WholeImage& sizes) {
  const int32_t width = image.width, height = image.height;
  if (width == 0 || height == 0) return Fit::kEmpty;
  if (width < 0 || height < 0 || !image.data || image.roi != image.data || image.roiWidth != width ||
      image.roiHeight != height || image.stride < width)
    return Fit::kRefused;
  const int64_t stride = static_cast<int64_t>(width) + 1;
  const int64_t framed = stride * (static_cast<int64_t>(height) + 2);
  if (framed > kMaxPixels) return Fit::kRefused;
  sizes.width = width;
  sizes.height = height;
  sizes.n = width * height;
  sizes.stride = static_cast<int32_t>(stride);
  sizes.framed = static_cast<int32_t>(framed);
  return Fit::kFits;
}

// The flood's threshold for `area` on an image of n pixels: trunc(area)
// clamped to 0 .. n + 1 (every node kept .. every node but the root removed).
inline int32_t floodThreshold(double area, int32_t n) {
  const int64_t t = thresholdOf(area);
  return t <= 0 ? 0 : t > n ? n + 1 : static_cast<int32_t>(t);
}

namespace flooding {

// The one-thread flood's blocks: the framed copy and the slots (waiting
// pixels and node records), given back with the record.
struct Blocks {
  int32_t* state = nullptr;  // [framed]
  int32_t* slots = nullptr;  // [n]
  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
  ~Blocks() {
    giveBack(slotsBlock_);
    giveBack(stateBlock_);
  }
  // False when memory runs out.
  bool allocate(const WholeImage& sizes) {
    stateBlock_ = takeBlock(static_cast<std::size_t>(sizes.framed) * sizeof(int32_t));
    if (stateBlock_.data) slotsBlock_ = takeBlock(static_cast<std::size_t>(sizes.n) * sizeof(int32_t));
    state = static_cast<int32_t*>(stateBlock_.data);
    slots = static_cast<int32_t*>(slotsBlock_.data);
    return slots != nullptr;
  }

 private:
  ReusableBlock stateBlock_, slotsBlock_;
};

constexpr int32_t kQueued = -257;
constexpr int32_t kKept = -1;
constexpr int32_t kRoot = -2;
constexpr int32_t kNoParent = -1;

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

// Per level k: its waiting pixels are slots[start[k] .. top[k]), and its next
// finished node takes slot record[k], counting down.
struct Levels {
  int32_t start[256];
  int32_t top[256];
  int32_t record[256];
};

// Floods the framed image from `seed` and leaves each node's record in its
// slot. With kAreas, a record is the parent's index (kNoParent for the root)
// and the node's area and level go to area[i] and level[i] instead of the
// rule's outcome, for trees that are merged before the rule is applied.
//
// A flood interrupted by a brighter neighbour resumes by visiting its pixel's
// neighbours again from the first: those already visited are skipped by
// their state, so the order is the same as resuming at the next neighbour,
// and the four visits stay straight-line code.
template <bool kAreas>
void flood(int32_t* state, int32_t* slots, int64_t stride, int32_t seed, int32_t seedLevel, int32_t threshold,
           Levels& lv, int32_t* area = nullptr, uint8_t* level = nullptr) {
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
    if (kAreas) {
      area[i] = c;
      level[i] = static_cast<uint8_t>(h);
    }
    if (m < 0) {
      slots[i] = kAreas ? kNoParent : kRoot;
      return;
    }
    slots[i] = kAreas || c < threshold ? record[m] : kKept;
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


// The levels' slot ranges carved from `base` on by the histogram (summed
// over four partial counts). Returns the lowest level present, or -1.
inline int32_t carve(const int32_t counts[4][256], int32_t base, Levels& lv, int32_t end[256]) {
  int32_t sum = base, minLevel = -1;
  for (int k = 0; k < 256; ++k) {
    lv.start[k] = lv.top[k] = sum;
    sum += counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k];
    end[k] = sum;
    lv.record[k] = sum - 1;
    if (minLevel < 0 && end[k] > lv.start[k]) minLevel = k;
  }
  return minLevel;
}

// The framed index of the first unreached pixel of `level` in a framed copy
// of `rows` rows, or -1.
inline int32_t firstOfLevel(const int32_t* state, int32_t width, int32_t rows, int32_t level) {
  const int32_t stride = width + 1, wanted = ~level;
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t* row = state + static_cast<int64_t>(y + 1) * stride;
    for (int32_t x = 0; x < width; ++x)
      if (row[x] == wanted) return (y + 1) * stride + x;
  }
  return -1;
}

// Framed copy of rows y0 .. y0 + rows - 1 into state (sentinel rows above
// and below, the sentinel column after each row), then the levels' slot
// ranges carved from `base` on by the histogram (four partial counts, so
// that runs of one level do not wait on each other's increments). Returns
// the framed index of the first pixel of the lowest level. With `flip` 255
// the levels are those of the inverse 255 - image.
inline int32_t frame(const GIMG<unsigned char>& image, int32_t y0, int32_t rows, int32_t* state, int32_t base,
                     Levels& lv, int32_t end[256], uint8_t flip = 0) {
  const int32_t width = image.width, stride = width + 1;
  int32_t counts[4][256] = {};
  for (int32_t x = 0; x < stride; ++x) state[x] = kQueued;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = image.row(y0 + y);
    int32_t* dst = state + static_cast<int64_t>(y + 1) * stride;
    for (int32_t x = 0; x < width; ++x) dst[x] = ~static_cast<int32_t>(src[x] ^ flip);
    dst[width] = kQueued;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
      ++counts[0][src[x] ^ flip];
      ++counts[1][src[x + 1] ^ flip];
      ++counts[2][src[x + 2] ^ flip];
      ++counts[3][src[x + 3] ^ flip];
    }
    for (; x < width; ++x) ++counts[0][src[x] ^ flip];
  }
  for (int32_t x = 0; x < stride; ++x) state[static_cast<int64_t>(rows + 1) * stride + x] = kQueued;
  return firstOfLevel(state, width, rows, carve(counts, base, lv, end));
}

// The direct rule over the records flood<false> left, in increasing node
// index, which is increasing level: a parent lies at a lower level, so its
// output is final when its children read it. Node i's output goes to byte
// i of the block, which lies in a slot already read; the root outputs
// `rootLevel`.
inline uint8_t* applyDirectRule(int32_t* slots, const Levels& lv, const int32_t end[256], uint8_t rootLevel) {
  uint8_t* const out = reinterpret_cast<uint8_t*>(slots);
  for (int k = 0; k < 256; ++k)
    for (int32_t i = lv.record[k] + 1; i < end[k]; ++i) {
      const int32_t r = slots[i];
      out[i] = r >= 0 ? out[r] : r == kKept ? static_cast<uint8_t>(k) : rootLevel;
    }
  return out;
}

// Turns a flooded framed copy of `rows` rows back into a fresh one for the
// next filter of a chain: each pixel's node is replaced by the level
// out[node] ^ flip (with flip 255, the inverse of its output), whose
// histogram goes to `counts`. The sentinels keep their state.
inline void reframe(int32_t* state, const uint8_t* out, uint8_t flip, int32_t width, int32_t rows,
                    int32_t counts[4][256]) {
  const int32_t stride = width + 1;
  for (int32_t y = 0; y < rows; ++y) {
    int32_t* row = state + static_cast<int64_t>(y + 1) * stride;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
      const int32_t l0 = out[row[x]] ^ flip, l1 = out[row[x + 1]] ^ flip;
      const int32_t l2 = out[row[x + 2]] ^ flip, l3 = out[row[x + 3]] ^ flip;
      row[x] = ~l0;
      row[x + 1] = ~l1;
      row[x + 2] = ~l2;
      row[x + 3] = ~l3;
      ++counts[0][l0];
      ++counts[1][l1];
      ++counts[2][l2];
      ++counts[3][l3];
    }
    for (; x < width; ++x) {
      const int32_t l = out[row[x]] ^ flip;
      row[x] = ~l;
      ++counts[0][l];
    }
  }
}

// Writes every pixel of rows y0 .. y0 + rows - 1 of the image from its
// node's output (to 255 - output with `flip` 255), reading the nodes from
// the rows' framed copy.
inline void writeOutput(const int32_t* state, const uint8_t* out, GIMG<unsigned char>& image, int32_t y0,
                        int32_t rows, uint8_t flip) {
  const int32_t width = image.width, stride = width + 1;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* dst = image.row(y0 + y);
    const int32_t* node = state + static_cast<int64_t>(y + 1) * stride;
    for (int32_t x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>(out[node[x]] ^ flip);
  }
}

}  // namespace flooding
}  // namespace maxtree
