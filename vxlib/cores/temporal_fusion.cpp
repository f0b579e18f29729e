/*
 * Fuses 2n + 1 same-sized YCbCr frames into one denoised frame at the original size. fuse checks
 * the inputs, may estimate one linear motion, and sharpens every frame's luma. It then fills a
 * CandidateList3 with centre-frame pixel pairs and motion-aligned frame pairs, and blends them
 * into out's inner region. pairWindow sets how far the pair search spreads around the motion at
 * each frame distance. The two exported functions differ only in choosing plain or blurred
 * predictors.
 */
#include "cores/temporal_fusion.h"

#include "candidates/candidate_list3.h"
#include "candidates/predict_pair.h"
#include "cores/core_bytes.h"
#include "cores/di_core.h"
#include "filters/match_planes.h"
#include "motion/motion_search.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"
#include "upscale/polyphase.h"

namespace vx {

// Example: n = 2 and range 4 give a margin of 16.
int32_t searchMargin(int32_t n, int32_t range) { return n * range + 8; }

namespace detail {

int32_t pairWindow(int32_t gx, int32_t gy, int32_t k) {
  static const int32_t still[4] = {3, 2, 2, 1}, slow[4] = {3, 2, 1, 1}, fast[4] = {3, 2, 1, -1};
  if (k < 1 || k > 4) return -1;
  if (gx == 0 && gy == 0) return still[k - 1];
  // The comparison is signed, so any negative component counts as slow when the other is at most
  // 1.
  if (gx <= 1 && gy <= 1) return slow[k - 1];
  // A width of -1 makes the caller's loops run zero times, so that distance adds no candidates.
  return fast[k - 1];
}

}  // namespace detail

namespace {

using Frame3 = Plane3Buf<uint8_t>;
constexpr int32_t kMaxFrames = 9;

int fuse(Frame3* frames, int32_t n, Frame3& out, float strength, float matchBoost, float noiseFloor,
         float chromaWeight, const int32_t* slots, float balance, const float* sigmas, bool blurred,
         const int32_t* searchRange, int showWeightSums) {
  // The 64-bit product keeps a huge n from overflowing; more than nine frames are refused.
  if (frames == nullptr || n < 0 || 2 * int64_t(n) + 1 > kMaxFrames) {
    if (frames != nullptr && n >= 0 && n < 64) copyPlanes3_8u(frames[n], out);
    return 0;
  }
  Frame3& centre = frames[n];
  const int32_t w = centre.width, h = centre.height;
  bool ok = slots != nullptr && searchRange != nullptr && (!blurred || sigmas != nullptr) && centre.holdsPixels();
  // Each frame must match the centre's size and hold pixels.
  for (int32_t i = 0; ok && i <= 2 * n; ++i) ok = detail::holdsSize(frames[i], w, h);
  int32_t mx = 0, my = 0, W = 0, H = 0;
  if (ok) {
    mx = searchMargin(n, searchRange[0]);
    my = searchMargin(n, searchRange[1]);
    W = w - 2 * mx;
    H = h - 2 * my;
    // Example: n = 2, ranges {4, 3} and a 100 x 80 frame give margins 16 and 14, so a region of 68
    // x 52.
    ok = W >= 2 && H >= 2 && slots[0] >= 1 && slots[1] >= 1 && slots[0] + slots[1] <= kCandidateSlots;
  }
  if (!ok) {
    copyPlanes3_8u(centre, out);
    return 0;
  }
  if (strength < detail::kRefineStrength) {
    copyPlanes3_8u(centre, out);
    // A weak strength counts as success, with the frames left unsharpened.
    return 1;
  }

  int32_t gx = 0, gy = 0;
  const RoiSize region = makeRoiSize(W, H);
  // Motion is needed only for frame pairs; otherwise gx and gy stay zero.
  if (balance > detail::kBalanceLow)
    searchLinearMotion3_8u(frames, n, mx, my, &region, searchRange[0], searchRange[1], &gx, &gy);

  {
    // The block scope frees the match planes before the candidate planes are allocated.
    MatchPlanes<uint8_t> match;
    const float boosts[3] = {matchBoost, 1.0f, 1.0f};
    for (int32_t i = 0; i <= 2 * n; ++i) buildMatchPlanes3_8u(match, frames[i], boosts, 0);
  }

  const int32_t total = slots[0] + slots[1];
  CandidateList3 list(W, H, mx, my, total, 1, showWeightSums != 0 ? 1 : 0);
  Frame3 P(W, H);
  PlaneBuf<uint8_t> E(W, H), E2(W, H), S(W, H);
  // out starts as the sharpened centre. The predictors score against it, and the margins keep it.
  copyPlanes3_8u(centre, out);

  const uint8_t cw = detail::truncLow<uint8_t>(64.0 * chromaWeight);
  // Example: balance 0.75 gives wC = 96 and wP = 64; balance 0.3 gives wC = 64 and wP =
  // trunc(89.6) = 89.
  const uint8_t wC = balance > 0.5 ? detail::truncLow<uint8_t>(128.0 * balance) : uint8_t(64);
  const uint8_t wP = balance <= 0.5 ? detail::truncLow<uint8_t>(128.0 * (1.0 - balance)) : uint8_t(64);

  if (balance < detail::kBalanceHigh) {
    const PhaseOffsetList& offsets = phaseOffsetLists[phaseIndex(0, 0)];
    for (int32_t i = 0; i < offsets.count; ++i) {
      const int32_t dx = offsets.dx[i], dy = offsets.dy[i];
      // Each pair reads the centre at +d and -d around the same pixel.
      const int r = blurred ? predictPairSameBlur3_8u(out, centre, sigmas[0], cw, wC, mx, my, mx + dx, my + dy,
                                                      mx - dx, my - dy, E, P, E2, S)
                            : predictPairSame3_8u(out, centre, cw, wC, mx, my, mx + dx, my + dy, mx - dx, my - dy,
                                                  E, P, E2, S);
      if (r == 1) list.insert(E, P, E2, 0, slots[0] - 1);
    }
  }
  if (balance > detail::kBalanceLow) {
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t r = detail::pairWindow(gx, gy, k);
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          // Frame n - k is sampled k periods back along the motion and frame n + k k periods
          // ahead, with d mirrored. Example: k = 2, g = (1, 0) reads x offsets -2 + dx and 2 - dx.
          const int32_t ax = mx - k * gx + dx, ay = my - k * gy + dy, bx = mx + k * gx - dx, by = my + k * gy - dy;
          const int res = blurred ? predictPairBlur3_8u(out, frames[n - k], frames[n + k], sigmas[1], cw, wP, mx, my,
                                                        ax, ay, bx, by, E, P, E2, S)
                                  : predictPair3_8u(out, frames[n - k], frames[n + k], cw, wP, mx, my, ax, ay, bx,
                                                    by, E, P, E2, S);
          if (res == 1) list.insert(E, P, E2, slots[0], total - 1);
        }
      }
    }
  }

  // noiseFloor is the list's prior weight; no error allowance is used here.
  list.finalise(strength, noiseFloor, out, nullptr, 0, kAllSlots);
  if (showWeightSums != 0)
    detail::copyBlock(detail::asConst(detail::win(list.weightSum)), detail::win(out, 2, mx, my), W, H);
  return 1;
}

}  // namespace

int fuseFrames3_8u(Frame3* frames, int32_t n, Frame3& out, float strength, float matchBoost, float noiseFloor,
                   float chromaWeight, const int32_t* slots, float balance, const int32_t* searchRange,
                   int showWeightSums) {
  return fuse(frames, n, out, strength, matchBoost, noiseFloor, chromaWeight, slots, balance, nullptr, false,
              searchRange, showWeightSums);
}

int fuseFramesBlur3_8u(Frame3* frames, int32_t n, Frame3& out, float strength, float matchBoost, float noiseFloor,
                       float chromaWeight, const int32_t* slots, float balance, const float* sigmas,
                       const int32_t* searchRange, int showWeightSums) {
  return fuse(frames, n, out, strength, matchBoost, noiseFloor, chromaWeight, slots, balance, sigmas, true,
              searchRange, showWeightSums);
}

}  // namespace vx
