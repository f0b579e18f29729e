/*
 * Runs the two-times step on one block. rez2XBlock checks its seven inputs, and clipBlock2X sizes
 * the clipped block and its work block with context. Each input's block is copied out with its
 * context, and the super-resolution core turns the seven blocks into four phase planes. Those
 * phases are then merged into the output at twice the block's origin. The overloads pick the 8u or
 * 16s form of each helper, so one template serves both sample types.
 */
#include "twotimes/block_2x.h"

#include <limits>

#include "colour/block_readers.h"
#include "colour/phase_movers.h"
#include "cores/sr_core.h"

namespace vx {
namespace {

// The core is always fed exactly seven frames, and index 3 is handed to it as the centre.
constexpr int32_t kInputs = 7;
constexpr int32_t kCentre = 3;

inline int getBlockT(const PlaneBuf<uint8_t>& s, int32_t x, int32_t y, PlaneBuf<uint8_t>& d) {
  return getBlock_8u(s, x, y, d);
}
inline int getBlockT(const PlaneBuf<int16_t>& s, int32_t x, int32_t y, PlaneBuf<int16_t>& d) {
  return getBlock_16s(s, x, y, d);
}
inline int superResT(PlaneBuf<uint8_t>* f, PlaneBuf<uint8_t>* p, const PhaseParams& st, float mb,
                     const PhaseParams& sc, const int32_t slots[2], const PhaseParams& ba) {
  return superRes2X_8u(f, kCentre, p[0], p[1], p[2], p[3], st, mb, sc, slots, ba, 0);
}
inline int superResT(PlaneBuf<int16_t>* f, PlaneBuf<int16_t>* p, const PhaseParams& st, float mb,
                     const PhaseParams& sc, const int32_t slots[2], const PhaseParams& ba) {
  return superRes2X_16s(f, kCentre, p[0], p[1], p[2], p[3], st, mb, sc, slots, ba, 0);
}
inline int mergeBlockT(const PlaneBuf<uint8_t>* p, PlaneBuf<uint8_t>& d, int32_t x, int32_t y, int32_t bw,
                       int32_t bh) {
  return mergePhasesBlock_8u(p[0], p[1], p[2], p[3], kRez2XContext, kRez2XContext, d, x, y, bw, bh);
}
inline int mergeBlockT(const PlaneBuf<int16_t>* p, PlaneBuf<int16_t>& d, int32_t x, int32_t y, int32_t bw,
                       int32_t bh) {
  return mergePhasesBlock_16s(p[0], p[1], p[2], p[3], kRez2XContext, kRez2XContext, d, x, y, bw, bh);
}

template <class T>
int rez2XBlock(const PlaneBuf<T>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw, int32_t bh,
               PlaneBuf<T>& output, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
               const int32_t slots[2], const PhaseParams& balance) {
  if (count != kInputs || inputs == nullptr) return 0;
  // A null entry refuses the block before anything is clipped or allocated.
  for (int32_t i = 0; i < kInputs; ++i)
    if (inputs[i] == nullptr) return 0;
  Block2X b{};
  // Only the first input's size is used for clipping; every input is read at the same origin.
  if (!clipBlock2X(inputs[0]->width, inputs[0]->height, x, y, bw, bh, b)) return 0;
  PlaneBuf<T> blocks[kInputs];
  for (int32_t i = 0; i < kInputs; ++i) {
    blocks[i].resize(b.WB, b.HB);
    // Reads start kRez2XContext pixels above and left of the block, so the block proper sits at
    // (38, 38) of each work block. For example, a block at (100, 50) is read from (62, 12).
    getBlockT(*inputs[i], x - kRez2XContext, y - kRez2XContext, blocks[i]);
  }
  PlaneBuf<T> phases[4];
  for (auto& p : phases) p.resize(b.WB, b.HB);
  superResT(blocks, phases, strength, matchBoost, scale, slots, balance);
  // The merge takes the phases from offset (kRez2XContext, kRez2XContext) and writes only the
  // clipped bw x bh block.
  mergeBlockT(phases, output, x, y, b.bw, b.bh);
  return 1;
}

}  // namespace

bool clipBlock2X(int32_t W, int32_t H, int32_t x, int32_t y, int32_t bw, int32_t bh, Block2X& b) {
  // All checks come before any write to b, so b is left as it was whenever the result is false.
  if (W <= 0 || H <= 0 || bw <= 0 || bh <= 0) return false;
  // The output is 2W x 2H, so a frame whose doubled side would exceed int32 is refused.
  if (static_cast<int64_t>(W) * 2 > std::numeric_limits<int32_t>::max() ||
      static_cast<int64_t>(H) * 2 > std::numeric_limits<int32_t>::max())
    return false;
  if (x < 0 || y < 0 || x >= W || y >= H) return false;
  // A block running past the right edge is cut at it. With W = 100, x = 90 and bw = 32, bw becomes
  // 10 and WB becomes 86. The sum is taken in int64 so that x + bw cannot overflow.
  b.bw = static_cast<int64_t>(x) + bw > W ? W - x : bw;
  b.bh = static_cast<int64_t>(y) + bh > H ? H - y : bh;
  b.WB = b.bw + 2 * kRez2XContext;
  b.HB = b.bh + 2 * kRez2XContext;
  // An odd work height is raised by one. For example, bh = 11 gives HB = 87, which becomes 88.
  if (b.HB % 2 != 0) ++b.HB;
  return true;
}

int rez2XBlock_8u(const PlaneBuf<uint8_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw, int32_t bh,
                  PlaneBuf<uint8_t>& output, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
                  const int32_t slots[2], const PhaseParams& balance) {
  return rez2XBlock(inputs, count, x, y, bw, bh, output, strength, matchBoost, scale, slots, balance);
}
int rez2XBlock_16s(const PlaneBuf<int16_t>* const* inputs, int32_t count, int32_t x, int32_t y, int32_t bw,
                   int32_t bh, PlaneBuf<int16_t>& output, const PhaseParams& strength, float matchBoost,
                   const PhaseParams& scale, const int32_t slots[2], const PhaseParams& balance) {
  return rez2XBlock(inputs, count, x, y, bw, bh, output, strength, matchBoost, scale, slots, balance);
}

}  // namespace vx
