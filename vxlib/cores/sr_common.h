// Pieces shared by the two-times super-resolution cores (luma and
// three-plane): the candidate offset tables, the pass weights from a
// balance, the texture map and the error allowance drawn from it.
//
// Centre-pass lists, one per phase (index px + 2 py): entry (dx, dy) pairs
// pixel (x + dx, y + dy) with its mirror about the wanted position,
// (x + px - dx, y + py - dy). Order matters: equal errors keep the earlier.
//
// Pair-pass rows: kSrPairSets[set][odd][k - 1] lists the offsets of one
// axis for frame distance k; odd is that axis's phase (1: half-pixel). Set 0
// serves a still block, set 1 a motion with both components at most 2
// (signed), set 2 any other motion (no k = 4 row).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "planes/planebuf.h"

namespace vx {
namespace detail {

constexpr int32_t kSrMotionRange = 4;     // linear motion search range, both axes
constexpr float kSrMinStrength = 0.51f;   // a phase is refined from this strength on
constexpr float kSrTextureSigma = 1.2f;   // blur of the texture map

// The error weights (64 .. 128) and switches of the two passes of a phase.
struct SrPhaseSetup {
  int32_t centreWeight = 64;
  int32_t pairWeight = 64;
  bool centreOn = false;  // balance < 0.95
  bool pairOn = false;    // balance > 0.05
};
// The weights and switches of phase p's balance.
SrPhaseSetup phaseSetup(float balance);

// The slots a phase's blend takes: those of the passes that run. A pass
// that is off leaves its slots empty, and an empty slot must not weigh in:
// the 16-bit curve gives the empty error a real weight once 5 x strength
// passes it (at either depth the allowance of a textured area lowers it
// further), and the slot's prediction is no candidate's. first > last when
// neither pass runs (a NaN balance).
struct SrSlotRange {
  int32_t first, last;
};
inline SrSlotRange blendedSlots(const SrPhaseSetup& s, const int32_t slots[2]) {
  return {s.centreOn ? 0 : slots[0], s.pairOn ? slots[0] + slots[1] - 1 : slots[0] - 1};
}

struct SrOffset {
  int8_t dx, dy;
};
struct SrOffsetList {
  const SrOffset* entries;
  int32_t count;
};
struct SrAxisRow {
  int8_t values[6];
  int32_t count;
};

extern const SrOffsetList kSrCentreLists[4];
extern const SrAxisRow kSrPairSets[3][2][4];

// The pair-list set for a block motion.
int32_t pairListSet(int32_t mx, int32_t my);

// Error weight of the centre pass (64 .. 128) for a balance:
// trunc(128 b) when b > 0.5, else 64; kept within 64 .. 128.
int32_t centrePassWeight(float balance);
// Error weight of the pair pass (64 .. 128): trunc(128 (1 - b)) when
// b <= 0.5, else 64; kept within 64 .. 128.
int32_t pairPassWeight(float balance);
// The error allowance min((texture - trunc(s)) / 4, trunc(2 s)) (quarter
// rounded half to even), offset, cap and difference saturated to short or,
// for bytes, to 0 .. 255. A NaN strength counts as 0.
int32_t errorAllowance(int32_t texture, float strength, bool shortSamples);

// Calls f(ax, ay, bx, by) for the block origins of phase p's centre-pass
// pairs, in list order (border: the work area's corner).
template <class F>
void forEachCentrePair(int p, int32_t border, F f) {
  const int px = p & 1;
  const int py = p >> 1;
  const SrOffsetList& l = kSrCentreLists[p];
  for (int32_t e = 0; e < l.count; ++e) {
    const int32_t dx = l.entries[e].dx;
    const int32_t dy = l.entries[e].dy;
    f(border + dx, border + dy, border + px - dx, border + py - dy);
  }
}

// Calls f(k, ax, ay, bx, by) for the frame-pair candidates of phase p at
// distances k = 1 .. kMax in loop order (k, then x offsets, then y offsets):
// frame c - k at (ax, ay), frame c + k at the mirrored (bx, by) along the
// motion (mx, my) a frame.
template <class F>
void forEachFramePair(const SrAxisRow (&rows)[2][4], int p, int32_t kMax, int32_t mx, int32_t my, int32_t border,
                      F f) {
  const int px = p & 1;
  const int py = p >> 1;
  for (int32_t k = 1; k <= kMax; ++k) {
    const SrAxisRow& xs = rows[px][k - 1];
    const SrAxisRow& ys = rows[py][k - 1];
    for (int32_t a = 0; a < xs.count; ++a)
      for (int32_t b = 0; b < ys.count; ++b) {
        const int32_t u = xs.values[a];
        const int32_t v = ys.values[b];
        f(k, border + u - k * mx, border + v - k * my, border + px - u + k * mx, border + py - v + k * my);
      }
  }
}

inline int32_t halfHalfEven(int32_t n) {
  int32_t q = n >> 1;
  if ((n & 1) && (q & 1)) ++q;
  return q;
}

// texture(i, j) := (|C(i + 1, j) - C(i, j)| + |C(i, j + 1) - C(i, j)|) / 2,
// halved to nearest with ties to even, for every pixel of the texture plane,
// C(i, j) the sample at (border + i, border + j) of the plane at `base`
// (rows `step` bytes apart). Short differences saturate before their
// absolute value.
template <class T>
void textureMap(const T* base, int32_t step, int32_t border, PlaneBuf<T>& texture) {
  for (int32_t j = 0; j < texture.height; ++j) {
    const T* row = prim::rowPtr(base, step, border + j) + border;
    const T* below = prim::rowPtr(base, step, border + j + 1) + border;
    T* out = texture.row(j);
    for (int32_t i = 0; i < texture.width; ++i) {
      auto diff = [](int32_t a, int32_t b) {
        if constexpr (std::is_same_v<T, int16_t>)
          return std::min(std::abs(std::clamp(a - b, -32768, 32767)), 32767);
        else
          return std::abs(a - b);
      };
      out[i] = static_cast<T>(halfHalfEven(diff(row[i + 1], row[i]) + diff(below[i], row[i])));
    }
  }
}

// allowance(i, j) := errorAllowance(texture(i, j), strength) over the
// texture's size. The strength's two terms are the same for every pixel, so
// they are formed once and the pixels take integer steps only.
struct AllowanceTerms {
  int32_t offset, cap, low, high;
};
AllowanceTerms allowanceTerms(float strength, bool shortSamples);
inline int32_t allowanceOf(int32_t texture, const AllowanceTerms& t) {
  const int32_t n = std::min(std::max(texture - t.offset, t.low), t.high);
  // n / 4 rounded half to even against the floor
  const int32_t q = (n + 1 + ((n >> 2) & 1)) >> 2;
  return std::min(q, t.cap);
}

template <class T>
void allowanceMap(const PlaneBuf<T>& texture, float strength, PlaneBuf<T>& allowance) {
  const AllowanceTerms terms = allowanceTerms(strength, std::is_same_v<T, int16_t>);
  for (int32_t j = 0; j < texture.height; ++j) {
    const T* __restrict t = texture.row(j);
    T* __restrict e = allowance.row(j);
    for (int32_t i = 0; i < texture.width; ++i) e[i] = static_cast<T>(allowanceOf(t[i], terms));
  }
}

}  // namespace detail
}  // namespace vx
