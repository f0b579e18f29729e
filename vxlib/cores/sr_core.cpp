/*
 * Refines the four half-pixel phase planes of a block from seven frames, with one body shared by
 * the 8-bit and 16-bit entry points through the Kernels traits. Control runs: validate sizes and
 * slots, take the interpolation shortcut when no strength reaches 0.51, else find the block
 * motion, sharpen every frame in place, and build the texture map. Then, per phase, it
 * interpolates, fills the candidate list in row bands and blends. The candidate list and the
 * scratch planes are shared by the four phases and reset or rewritten per phase, so phases run one
 * after another.
 */
#include "cores/sr_core.h"

#include "cores/sr_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "candidates/candidate_list.h"
#include "engine_common/errors/klerror.h"
#include "candidates/pair_candidates.h"
#include "filters/gauss_blur.h"
#include "filters/match_planes.h"
#include "motion/motion_search.h"
#include "planes/plane_copy.h"
#include "upscale/polyphase.h"

namespace vx {
namespace {

// Frames are indexed 0 .. 6 with the enlarged one at 3, so the pair pass reaches k = 1 .. 3 on
// both sides.
constexpr int32_t kFrames = 7;
constexpr int32_t kCentre = 3;

// The kernels of one element type; the twins differ only in these.
template <class T>
struct Kernels {
  static constexpr bool kShort = std::is_same_v<T, int16_t>;

  static int copy(const PlaneBuf<T>& s, PlaneBuf<T>& d) {
    if constexpr (kShort) return copyPlane_16s(s, d);
    else return copyPlane_8u(s, d);
  }
  static int interpolate(const PlaneBuf<T>& s, PlaneBuf<T>& d, int px, int py) {
    if constexpr (kShort) return interpolatePhase_16s(s, d, px, py);
    else return interpolatePhase_8u(s, d, px, py);
  }
  // Searches from frame kCentre over the work area at the border, range 4 on both axes, giving the
  // motion (mx, my) a frame.
  static int motion(const PlaneBuf<T>* f, const RoiSize* size, int32_t* mx, int32_t* my) {
    if constexpr (kShort)
      return searchLinearMotion_16s(f, kCentre, kSuperResBorder, kSuperResBorder, size, detail::kSrMotionRange, detail::kSrMotionRange,
                                    mx, my);
    else
      return searchLinearMotion_8u(f, kCentre, kSuperResBorder, kSuperResBorder, size, detail::kSrMotionRange, detail::kSrMotionRange,
                                   mx, my);
  }
  static int sharpen(MatchPlanes<T>& m, PlaneBuf<T>& b, float boost) {
    if constexpr (kShort) return buildMatchPlanes_16s(m, b, boost, 0);
    else return buildMatchPlanes_8u(m, b, boost, 0);
  }
  static int blur(PlaneBuf<T>& p, PlaneBuf<T>& s) {
    if constexpr (kShort) return gaussBlur9_16s(p, detail::kSrTextureSigma, detail::kSrTextureSigma, s);
    else return gaussBlur9_8u(p, detail::kSrTextureSigma, detail::kSrTextureSigma, s);
  }
};

// The candidates of a phase go into the list's rows in bands, run as tasks
// of the enclosing team: the threads of a block loop that have no block
// left take bands of the blocks still running. Rows of a list are
// independent and a band computes exactly the rows the whole pass would, so
// the result does not depend on the banding. The failure of the lowest band
// is raised again once every band has ended; no exception leaves a task.
constexpr int32_t kRowBands = 2;
constexpr int32_t kMinBandRows = 16;

template <class Body>
void forEachRowBand(int32_t rows, Body body) {
  const int32_t bands = rows >= kRowBands * kMinBandRows ? kRowBands : 1;
  // Computed in 64 bits so rows * b cannot overflow; with 50 rows the bands are 0 .. 25 and 25 ..
  // 50.
  auto start = [&](int32_t b) { return static_cast<int32_t>(int64_t(rows) * b / bands); };
  kl::ParallelFailure failure;
#pragma omp taskgroup
  {
    // Bands 1 onward become tasks while band 0 runs on the calling thread. The taskgroup waits for
    // every task, so failure and body, captured by reference, outlive them.
    for (int32_t b = 1; b < bands; ++b) {
#pragma omp task default(shared) firstprivate(b)
      failure.run(b, [&] { body(start(b), start(b + 1)); });
    }
    failure.run(0, [&] { body(start(0), start(1)); });
  }
  failure.rethrow();
}

template <class T>
bool isBlockOf(const PlaneBuf<T>& p, int32_t w, int32_t h) {
  return p.width == w && p.height == h && p.data != nullptr;
}

// A phase plane of another size (or without its pixels) becomes a copy of
// the centre block, so that every later step addresses W x H pixels.
template <class T>
void fitPhasePlane(const PlaneBuf<T>& centre, PlaneBuf<T>& phase) {
  if (!isBlockOf(phase, centre.width, centre.height)) Kernels<T>::copy(centre, phase);
}

template <class T>
void copyCentreToPhases(const PlaneBuf<T>& centre, PlaneBuf<T>* const phases[4]) {
  for (int p = 0; p < 4; ++p) Kernels<T>::copy(centre, *phases[p]);
}

template <class T>
struct Scratch {
  PlaneBuf<T> secondError, texture;
  Scratch(int32_t w, int32_t h) : secondError(w, h), texture(w, h) {}
};

template <class T>
int superRes2X(PlaneBuf<T>* frames, int32_t centre, PlaneBuf<T>& p00, PlaneBuf<T>& p10, PlaneBuf<T>& p01,
               PlaneBuf<T>& p11, const PhaseParams& strength, float matchBoost, const PhaseParams& scale,
               const int32_t slots[2], const PhaseParams& balance, int32_t showWeightSums) {
  PlaneBuf<T>* const phases[4] = {&p00, &p10, &p01, &p11};
  // A null frames or slots, or a centre block without pixels, returns 0 before any copy is made.
  if (frames == nullptr || slots == nullptr) return 0;
  PlaneBuf<T>& c = frames[kCentre];
  if (!c.holdsPixels() || c.empty()) return 0;
  const int32_t W = c.width;
  const int32_t H = c.height;
  const int32_t aw = W - 2 * kSuperResBorder;
  const int32_t ah = H - 2 * kSuperResBorder;
  bool framesFit = true;
  for (int32_t t = 0; t < kFrames; ++t) framesFit = framesFit && isBlockOf(frames[t], W, H);
  // Any failing check copies the centre into all four phases and returns 0.
  if (aw < 2 || ah < 2 || slots[0] < 1 || slots[1] < 1 || slots[0] + slots[1] > kCandidateSlots ||
      centre != kCentre || !framesFit) {
    copyCentreToPhases(c, phases);
    return 0;
  }

  bool anyRefined = false;
  for (int p = 0; p < 4; ++p) anyRefined = anyRefined || strength[p] >= detail::kSrMinStrength;
  // Shortcut: no motion search and no sharpening. A NaN strength fails >= above and counts as
  // unrefined.
  if (!anyRefined) {
    Kernels<T>::copy(c, p00);
    for (int p = 1; p < 4; ++p) {
      fitPhasePlane(c, *phases[p]);
      Kernels<T>::interpolate(c, *phases[p], p & 1, p >> 1);
    }
    return 1;
  }

  detail::SrPhaseSetup setup[4];
  bool anyPair = false;
  for (int p = 0; p < 4; ++p) {
    setup[p] = detail::phaseSetup(balance[p]);
    anyPair = anyPair || setup[p].pairOn;
  }

  int32_t mx = 0, my = 0;
  const RoiSize area = makeRoiSize(aw, ah);
  // Searched only when some phase runs a pair pass. A search that does not return 1 falls back to
  // zero motion, which also picks the still pair set.
  if (anyPair && Kernels<T>::motion(frames, &area, &mx, &my) != 1) mx = my = 0;

  {
    // The match-planes object lives only for the sharpening, which rewrites every frame in place
    // before the texture map and the passes read them.
    MatchPlanes<T> match;
    for (int32_t t = 0; t < kFrames; ++t) Kernels<T>::sharpen(match, frames[t], matchBoost);
  }

  // Three frame distances: rows 1 .. 3 of the still set or of the set for
  // small motions (its k = 3 row is that of every moving block).
  const auto& rows = detail::kSrPairSets[(mx == 0 && my == 0) ? 0 : 1];

  // One list of slots[0] + slots[1] slots per work-area pixel serves every phase; weight sums are
  // kept only when they are to be shown.
  CandidateList<T> list(aw, ah, kSuperResBorder, kSuperResBorder, slots[0] + slots[1], 1, showWeightSums != 0);
  Scratch<T> s(aw, ah);
  detail::textureMap(c.data, c.step, kSuperResBorder, s.texture);
  Kernels<T>::blur(s.texture, s.secondError);

  // Slot layout: with slots {3, 4} the centre pass fills 0 .. 2 and the pair pass 3 .. 6.
  const int32_t centreLast = slots[0] - 1;
  const int32_t pairFirst = slots[0];
  const int32_t pairLast = slots[0] + slots[1] - 1;

  for (int p = 0; p < 4; ++p) {
    PlaneBuf<T>& out = *phases[p];
    const int px = p & 1;
    const int py = p >> 1;
    const bool refined = strength[p] >= detail::kSrMinStrength;
    // An unrefined phase (0,0) is the sharpened centre copy; other unrefined phases keep the
    // interpolation made below.
    if (p == 0 && !refined) {
      Kernels<T>::copy(c, out);
      continue;
    }
    fitPhasePlane(c, out);
    // The interpolation is what the phase keeps when it is not refined or nothing is blended.
    Kernels<T>::interpolate(c, out, px, py);
    if (!refined) continue;

    // Clears every slot, since the list still holds the previous phase's candidates.
    list.reset(0, kAllSlots);
    const detail::SrPhaseSetup& ps = setup[p];
    forEachRowBand(ah, [&](int32_t rowBegin, int32_t rowEnd) {
      // Each band builds its own PairCandidates, so tasks share no candidate scratch.
      PairCandidates<T> candidates(aw, ah);
      if (ps.centreOn) {
        detail::forEachCentrePair(p, kSuperResBorder, [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
          candidates.insertRows(list, out, kSuperResBorder, kSuperResBorder, c, ax, ay, c, bx, by,
                                static_cast<T>(ps.centreWeight), 0, centreLast, rowBegin, rowEnd);
        });
      }
      if (ps.pairOn) {
        // Distances 1 .. 3 only: frame 3 - k against frame 3 + k, mirrored along k times the
        // motion.
        detail::forEachFramePair(rows, p, 3, mx, my, kSuperResBorder,
                                 [&](int32_t k, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
                                   candidates.insertRows(list, out, kSuperResBorder, kSuperResBorder,
                                                         frames[kCentre - k], ax, ay, frames[kCentre + k], bx, by,
                                                         static_cast<T>(ps.pairWeight), pairFirst, pairLast,
                                                         rowBegin, rowEnd);
                                 });
      }
    });

    // Phase (0,0) blends without an allowance; the others rebuild it from the texture with their
    // own strength.
    const PlaneBuf<T>* allowance = nullptr;
    if (p != 0) {
      detail::allowanceMap(s.texture, strength[p], s.secondError);
      allowance = &s.secondError;
    }
    // Balance 0.97 turns the centre pass off, so the blend takes slots[0] through the last pair
    // slot; a NaN balance gives first > last, and the phase keeps its interpolation.
    const detail::SrSlotRange blend = detail::blendedSlots(ps, slots);
    const bool blended = blend.first <= blend.last;
    if (blended) list.finalise(strength[p], scale[p], out, allowance, blend.first, blend.last);

    // Phase (1,1) never shows weight sums; the others overwrite their work area with them, or with
    // 0 when nothing was blended.
    if (showWeightSums != 0 && p != 3) {
      for (int32_t j = 0; j < ah; ++j) {
        T* row = out.row(kSuperResBorder + j) + kSuperResBorder;
        if (blended)
          std::copy(list.weightSum.row(j), list.weightSum.row(j) + aw, row);
        else
          std::fill(row, row + aw, T(0));  // no candidate weighs anything
      }
    }
  }
  return 1;
}

}  // namespace

int superRes2X_16s(PlaneBuf<int16_t>* frames, int32_t centre, PlaneBuf<int16_t>& phase00,
                   PlaneBuf<int16_t>& phase10, PlaneBuf<int16_t>& phase01, PlaneBuf<int16_t>& phase11,
                   const PhaseParams& strength, float matchBoost, const PhaseParams& scale, const int32_t slots[2],
                   const PhaseParams& balance, int32_t showWeightSums) {
  return superRes2X(frames, centre, phase00, phase10, phase01, phase11, strength, matchBoost, scale, slots, balance,
                    showWeightSums);
}

int superRes2X_8u(PlaneBuf<uint8_t>* frames, int32_t centre, PlaneBuf<uint8_t>& phase00,
                  PlaneBuf<uint8_t>& phase10, PlaneBuf<uint8_t>& phase01, PlaneBuf<uint8_t>& phase11,
                  const PhaseParams& strength, float matchBoost, const PhaseParams& scale, const int32_t slots[2],
                  const PhaseParams& balance, int32_t showWeightSums) {
  return superRes2X(frames, centre, phase00, phase10, phase01, phase11, strength, matchBoost, scale, slots, balance,
                    showWeightSums);
}

}  // namespace vx
