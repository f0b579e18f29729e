// The flood of MaxTreeFilter::areaOpen (see maxtree_areaopen.cpp for its
// layout), shared with the banded filter (maxtree_strips.cpp), which floods
// each band with it.
#pragma once

#include <cstdint>

#include "klenhlib/img.h"

namespace maxtree {
namespace flooding {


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


// Framed copy of rows y0 .. y0 + rows - 1 into state (sentinel rows above
// and below, the sentinel column after each row), then the levels' slot
// ranges carved from `base` on by the histogram (four partial counts, so
// that runs of one level do not wait on each other's increments). Returns
// the framed index of the first pixel of the lowest level.
inline int32_t frame(const GIMG<unsigned char>& image, int32_t y0, int32_t rows, int32_t* state, int32_t base,
                     Levels& lv, int32_t end[256]) {
  const int32_t width = image.width, stride = width + 1;
  int32_t counts[4][256] = {};
  for (int32_t x = 0; x < stride; ++x) state[x] = kQueued;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = image.row(y0 + y);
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
  for (int32_t x = 0; x < stride; ++x) state[static_cast<int64_t>(rows + 1) * stride + x] = kQueued;

  int32_t sum = base, minLevel = -1;
  for (int k = 0; k < 256; ++k) {
    lv.start[k] = lv.top[k] = sum;
    sum += counts[0][k] + counts[1][k] + counts[2][k] + counts[3][k];
    end[k] = sum;
    lv.record[k] = sum - 1;
    if (minLevel < 0 && end[k] > lv.start[k]) minLevel = k;
  }
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = image.row(y0 + y);
    for (int32_t x = 0; x < width; ++x)
      if (src[x] == minLevel) return (y + 1) * stride + x;
  }
  return -1;
}

}  // namespace flooding
}  // namespace maxtree
