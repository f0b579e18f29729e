/*
 * Enlarges one three-plane 8-bit block two times from 2c + 1 frames. superRes3 checks the inputs
 * and seeds each of the four output phases with the polyphase interpolation of the centre block. A
 * phase whose strength reaches the minimum is then refined: one shared CandidateList3 is filled
 * with centre-pass and frame-pair predictions over the inner work area, and the list blends them
 * into that phase. Motion search and match sharpening run once before the phase loop; the
 * sharpening modifies the frames' luma. The two public entry points differ only in whether
 * BlurSigmas carries sigma pointers.
 */
#include "cores/sr_core3.h"

#include <algorithm>
#include <cmath>

#include "candidates/candidate_list3.h"
#include "candidates/predict_pair.h"
#include "filters/gauss_blur.h"
#include "filters/match_planes.h"
#include "motion/motion_search.h"
#include "planes/plane_copy.h"
#include "upscale/polyphase.h"

namespace vx {
namespace {

// Largest accepted centre index, so at most 2 * 4 + 1 = 9 frame records are read.
constexpr int32_t kMaxCentre = 4;
// The work area spans W - 2 * 22 by H - 2 * 22, so a 100 x 80 block refines 56 x 36 pixels.
constexpr int32_t kB = kSuperRes3Border;

using Planes = Plane3Buf<uint8_t>;
using Plane = PlaneBuf<uint8_t>;

// When called with the block's own width and height, this only tests that a first plane exists.
bool isBlockOf(const Planes& p, int32_t w, int32_t h) {
  return p.width == w && p.height == h && p.plane[0] != nullptr;
}

// A wrong-sized or pixel-less output is replaced by a copy of the centre, which gives the
// interpolation a target of the right size; an output that already fits is not copied.
void fitOutput(const Planes& centre, Planes& out) {
  if (!isBlockOf(out, centre.width, centre.height)) copyPlanes3_8u(centre, out);
}

// Copies `src` (the work area's size) into plane k of `out` at (22, 22).
void copyIntoWorkArea(const Plane& src, Planes& out, int k) {
  // Row j of src lands at row 22 + j, column 22, so a source of the work area's size stays inside
  // the border.
  for (int32_t j = 0; j < src.height; ++j) std::copy(src.row(j), src.row(j) + src.width, out.row(k, kB + j) + kB);
}

// Both members null selects the unblurred predictors. Only centre is tested, so a non-null centre
// needs a non-null pair, which is dereferenced for frame pairs.
struct BlurSigmas {
  const PhaseParams* centre = nullptr;
  const PhaseParams* pair = nullptr;
};

// Index p of outs is phase (p & 1, p >> 1), so outs[1] is (1,0) and outs[2] is (0,1). Returns 1
// when computed and 0 when rejected.
int superRes3(Planes* frames, int32_t c, Planes* const outs[4], const PhaseParams& strength, float matchBoost,
              const PhaseParams& scale, const PhaseParams& chromaWeight, const int32_t slots[2],
              const PhaseParams& balance, const BlurSigmas& blur, int32_t diagnostic) {
  // A null frame array or a negative c returns before any output is touched.
  if (frames == nullptr || c < 0) return 0;
  for (int p = 0; p < 4; ++p)
    if (outs[p] == nullptr) return 0;
  Planes& centre = frames[c];
  // The size comparison here is trivially true, so only the pixel pointer and emptiness decide.
  if (!isBlockOf(centre, centre.width, centre.height) || centre.empty()) return 0;
  const int32_t W = centre.width;
  const int32_t H = centre.height;
  const int32_t aw = W - 2 * kB;
  const int32_t ah = H - 2 * kB;
  // c is tested first, so the loop below never reads more than nine records; frames must hold 2c +
  // 1 of them.
  bool framesFit = c <= kMaxCentre;
  for (int32_t t = 0; framesFit && t <= 2 * c; ++t) framesFit = isBlockOf(frames[t], W, H);
  if (slots == nullptr || aw < 2 || ah < 2 || slots[0] < 1 || slots[1] < 1 ||
      slots[0] + slots[1] > kCandidateSlots || !framesFit) {
    // Every rejection leaves all four phases as plain copies of the centre.
    for (int p = 0; p < 4; ++p) copyPlanes3_8u(centre, *outs[p]);
    return 0;
  }

  bool anyRefined = false;
  for (int p = 0; p < 4; ++p) anyRefined = anyRefined || strength[p] >= detail::kSrMinStrength;
  // With no phase strong enough, phase (0,0) is the centre itself and the others are interpolated;
  // no motion search or sharpening takes place.
  if (!anyRefined) {
    copyPlanes3_8u(centre, *outs[0]);
    for (int p = 1; p < 4; ++p) {
      fitOutput(centre, *outs[p]);
      interpolatePhase3_8u(centre, *outs[p], p & 1, p >> 1);
    }
    return 1;
  }

  detail::SrPhaseSetup setup[4];
  uint8_t chroma[4];
  bool anyPair = false;
  for (int p = 0; p < 4; ++p) {
    // Per-phase switches and luma weights come from balance; motion is searched only if some phase
    // uses frame pairs.
    setup[p] = detail::phaseSetup(balance[p]);
    chroma[p] = static_cast<uint8_t>(detail::chromaPassWeight(chromaWeight[p]));
    anyPair = anyPair || setup[p].pairOn;
  }

  int32_t mx = 0, my = 0;
  const RoiSize area = makeRoiSize(aw, ah);
  // A failed search (any result other than 1) falls back to zero motion.
  if (anyPair && searchLinearMotion3_8u(frames, c, kB, kB, &area, detail::kSrMotionRange, detail::kSrMotionRange, &mx, &my) != 1)
    mx = my = 0;

  {
    // The block scope frees the match planes before the candidate planes are allocated; a boost of
    // 1 leaves both chroma planes unchanged.
    MatchPlanes<uint8_t> match;
    const float boosts[3] = {matchBoost, 1.0f, 1.0f};
    for (int32_t t = 0; t <= 2 * c; ++t) buildMatchPlanes3_8u(match, frames[t], boosts, 0);
  }

  // The pair rows are chosen by the found motion.
  const auto& rows = detail::kSrPairSets[detail::pairListSet(mx, my)];
  CandidateList3 list(aw, ah, kB, kB, slots[0] + slots[1], 1, diagnostic != 0);
  Plane error(aw, ah), secondError(aw, ah), work(aw, ah), texture(aw, ah);
  Planes prediction(aw, ah);
  // Zeroed so that a diagnostic copy made without a blend shows zeros.
  if (diagnostic != 0) setPlane_8u(0, list.weightSum);

  detail::textureMap(centre.plane[0], centre.step, kB, texture);
  // secondError serves as scratch for the blur here; later each candidate overwrites it.
  gaussBlur9_8u(texture, detail::kSrTextureSigma, detail::kSrTextureSigma, secondError);

  // With slots {3, 5}, centre candidates compete for slots 0 .. 2 and pair candidates for slots 3
  // .. 7.
  const int32_t centreLast = slots[0] - 1;
  const int32_t pairFirst = slots[0];
  const int32_t pairLast = slots[0] + slots[1] - 1;
  const bool blurred = blur.centre != nullptr;

  for (int p = 0; p < 4; ++p) {
    Planes& out = *outs[p];
    const int px = p & 1;
    const int py = p >> 1;
    const bool refined = strength[p] >= detail::kSrMinStrength;
    // An unrefined (0,0) phase is a plain copy of the centre, with no interpolation.
    if (p == 0 && !refined) {
      copyPlanes3_8u(centre, out);
      continue;
    }
    fitOutput(centre, out);
    interpolatePhase3_8u(centre, out, px, py);
    if (!refined) continue;

    // The list is shared by all phases, so every slot is emptied before this phase's candidates
    // arrive.
    list.reset(0, kAllSlots);
    const detail::SrPhaseSetup& ps = setup[p];
    const uint8_t cw = chroma[p];
    const auto centreWeight = static_cast<uint8_t>(ps.centreWeight);
    const auto pairWeight = static_cast<uint8_t>(ps.pairWeight);
    if (ps.centreOn) {
      detail::forEachCentrePair(p, kB, [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        const int done =
            blurred ? predictPairSameBlur3_8u(out, centre, (*blur.centre)[p], cw, centreWeight, kB, kB, ax, ay, bx,
                                              by, error, prediction, secondError, work)
                    : predictPairSame3_8u(out, centre, cw, centreWeight, kB, kB, ax, ay, bx, by, error, prediction,
                                          secondError, work);
        // A predictor result other than 1 drops that candidate.
        if (done == 1) list.insert(error, prediction, secondError, 0, centreLast);
      });
    }
    if (ps.pairOn) {
      // Each row pairs frame c - k with frame c + k, displaced along the motion (mx, my).
      detail::forEachFramePair(rows, p, c, mx, my, kB, [&](int32_t k, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        const int done = blurred ? predictPairBlur3_8u(out, frames[c - k], frames[c + k], (*blur.pair)[p], cw,
                                                       pairWeight, kB, kB, ax, ay, bx, by, error, prediction,
                                                       secondError, work)
                                 : predictPair3_8u(out, frames[c - k], frames[c + k], cw, pairWeight, kB, kB, ax, ay,
                                                   bx, by, error, prediction, secondError, work);
        if (done == 1) list.insert(error, prediction, secondError, pairFirst, pairLast);
      });
    }

    const Plane* allowance = nullptr;
    if (p != 0) {
      // The allowance is built into secondError, which all insertions have finished using. Phase
      // (0,0) is finalised without one.
      detail::allowanceMap(texture, strength[p], secondError);
      allowance = &secondError;
    }
    list.finalise(strength[p], scale[p], out, allowance, 0, kAllSlots);
    // The weight sums go into plane 2 of phases (0,0), (1,0) and (0,1) right after each blend.
    // Phase (1,1) gets its sums after the loop.
    if (diagnostic != 0 && p != 3) copyIntoWorkArea(list.weightSum, out, 2);
  }

  if (diagnostic != 0) {
    copyIntoWorkArea(list.weightSum, *outs[3], 2);
    // Plane 1 of every phase shows the smoothed texture over the work area.
    for (int p = 0; p < 4; ++p) copyIntoWorkArea(texture, *outs[p], 1);
  }
  return 1;
}

}  // namespace

namespace detail {

// trunc(64 weight) saturated to 0 .. 255 rather than taken modulo 256: a
// wrapped weight would make 4.0 count chroma not at all and 4.5 as 0.5, a
// larger weight giving a smaller one.
int32_t chromaPassWeight(float weight) {
  // Without this check, NaN would pass through the clamp.
  if (std::isnan(weight)) return 0;
  // Examples: 0.1 gives 6.4, truncated to 6; -1 gives 0; 5 gives 320, held at 255.
  return static_cast<int32_t>(std::clamp(std::trunc(static_cast<double>(weight) * 64.0), 0.0, 255.0));
}

}  // namespace detail

int superRes2X3_8u(Plane3Buf<uint8_t>* frames, int32_t c, Plane3Buf<uint8_t>* out00, Plane3Buf<uint8_t>* out10,
                   Plane3Buf<uint8_t>* out01, Plane3Buf<uint8_t>* out11, const PhaseParams& strength,
                   float matchBoost, const PhaseParams& scale, const PhaseParams& chromaWeight,
                   const int32_t slots[2], const PhaseParams& balance, int32_t diagnostic) {
  // The order fixes phase index p, as used by superRes3.
  Planes* const outs[4] = {out00, out10, out01, out11};
  // Empty BlurSigmas selects the unblurred centre and pair predictors.
  return superRes3(frames, c, outs, strength, matchBoost, scale, chromaWeight, slots, balance, BlurSigmas{},
                   diagnostic);
}

int superRes2XBlur3_8u(Plane3Buf<uint8_t>* frames, int32_t c, Plane3Buf<uint8_t>* out00, Plane3Buf<uint8_t>* out10,
                       Plane3Buf<uint8_t>* out01, Plane3Buf<uint8_t>* out11, const PhaseParams& strength,
                       float matchBoost, const PhaseParams& scale, const PhaseParams& chromaWeight,
                       const int32_t slots[2], const PhaseParams& balance, const PhaseParams& centreSigma,
                       const PhaseParams& pairSigma, int32_t diagnostic) {
  Planes* const outs[4] = {out00, out10, out01, out11};
  // The sigma pointers refer to the caller's arguments, which live for the whole call.
  return superRes3(frames, c, outs, strength, matchBoost, scale, chromaWeight, slots, balance,
                   BlurSigmas{&centreSigma, &pairSigma}, diagnostic);
}

}  // namespace vx
