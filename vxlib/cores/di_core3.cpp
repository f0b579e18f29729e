/*
 * Runs the colour de-interlacer on one block. kept becomes the current field. missing first gets a
 * vertical polyphase estimate. At or above the refine strength, the working area of missing is
 * replaced by a blend of ranked candidates. The candidates come from same-field diagonal
 * predictions and from field-pair paths around one field motion found on smoothed luma planes.
 * They all share one CandidateList3, whose errors come from luma while each prediction carries all
 * three planes. Sm smooths missing, so it is built after the polyphase estimate.
 */
#include "cores/di_core3.h"

#include "candidates/candidate_list3.h"
#include "candidates/predict_field.h"
#include "cores/core_bytes.h"
#include "cores/di_core.h"
#include "filters/gauss3x3.h"
#include "motion/motion_search.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"
#include "planes/plane_select.h"
#include "upscale/polyphase.h"

namespace vx {
namespace {

constexpr int32_t kMargin = detail::kFieldMargin;
constexpr int32_t kSearchMargin = detail::kFieldSearchMargin;
constexpr int32_t kSearchRange = detail::kFieldSearchRange;
constexpr int kMaxSlots = detail::kMaxFieldSlots;
// Whole-pixel paths span a = -4 .. 4. That is 9 x 5 offsets, each with a backward and a forward
// candidate, giving 90; the 16 half-pixel ones follow.
constexpr int kWholePixelReach = 4;

using Field3 = Plane3Buf<uint8_t>;

void copyRows3(const Field3& src, int32_t x, int32_t y, Field3& dst, int32_t w, int32_t h) {
  for (int k = 0; k < 3; ++k) detail::copyBlock(detail::win(src, k, x, y), detail::win(dst, k), w, h);
}

}  // namespace

int deinterlaceFields3_8u(const Field3& current, const Field3& prev1, const Field3& prev2, const Field3& prev3,
                          const Field3& prev4, const Field3& next1, const Field3& next2, const Field3& next3,
                          const Field3& next4, Field3& kept, Field3& missing, float strength, float noiseFloor,
                          float chromaWeight, int slots, float balance, const float* sigmas, int showWeightSums) {
  const Field3* prev[4] = {&prev1, &prev2, &prev3, &prev4};
  const Field3* next[4] = {&next1, &next2, &next3, &next4};
  const int32_t W = current.width, H = current.height;

  if (!copyPlanes3_8u(current, kept)) return 0;  // a current field without its pixels

  // A null sigmas refuses the block just like a neighbour of the wrong size, since both candidate
  // kernels index it.
  bool fieldsOk = sigmas != nullptr;
  for (int s = 0; s < 4; ++s)
    fieldsOk = fieldsOk && detail::holdsSize(*prev[s], W, H) && detail::holdsSize(*next[s], W, H);
  if (W - 2 * kMargin < 2 || H - 2 * kMargin < 2 || slots < 1 || slots > kMaxSlots || !fieldsOk) {
    copyPlanes3_8u(current, missing);
    return 0;
  }

  // missing must be W x H before the interpolation writes into it. This copy also gives current's
  // samples to the outer rows and columns that the interpolation leaves alone.
  if (missing.width != W || missing.height != H || !missing.holdsPixels()) copyPlanes3_8u(current, missing);
  interpolatePhase3_8u(current, missing, 0, 1);

  // Below the refine strength the polyphase estimate is the result, and kept already holds
  // current.
  if (strength < detail::kRefineStrength) return 1;

  PlaneBuf<uint8_t> S0(W, H), Sm(W, H), Sp[4], Sn[4];
  for (int s = 0; s < 4; ++s) {
    Sp[s].resize(W, H);
    Sn[s].resize(W, H);
  }
  gauss3x3Luma3_8u(current, S0);
  gauss3x3Luma3_8u(missing, Sm);
  for (int s = 0; s < 4; ++s) {
    gauss3x3Luma3_8u(*prev[s], Sp[s]);
    gauss3x3Luma3_8u(*next[s], Sn[s]);
  }

  const int32_t w = W - 2 * kMargin, h = H - 2 * kMargin, m = kMargin;
  const RoiSize area = makeRoiSize(w, h);
  CandidateList3 list(w, h, m, m, slots, 1, showWeightSums != 0 ? 1 : 0);
  Field3 P(w, h), lo(w, h);
  PlaneBuf<uint8_t> E(w, h), E2(w, h), S(w, h), mask(w, h);
  const int32_t last = slots - 1;
  const uint8_t cw = detail::truncLow<uint8_t>(64.0 * chromaWeight);

  if (balance < detail::kBalanceHigh) {
    const int64_t t = detail::spatialBase(balance);
    const uint8_t offset = detail::truncLow<uint8_t>(strength);
    // Each dx pairs the row above at column m + dx with the row below at m - dx, a diagonal
    // through the missing pixel. With m = 32, dx = 2 reads columns 34 and 30.
    for (int dx = -2; dx <= 2; ++dx) {
      const uint8_t weight = static_cast<uint8_t>(detail::spatialWeight(dx, t));
      predictFieldSame3_8u(current, S0, Sm, &area, sigmas[0], cw, weight, offset, m, m, m + dx, m, m - dx, m + 1, E,
                           E2, P, S);
      list.insert(E, P, E2, 0, last);
    }
  }

  // Bounds from the kept rows above and below; P serves as the upper bound
  // until the temporal candidates overwrite it.
  copyRows3(current, m, m + 1, lo, w, h);
  minShifted3_8u(current, m, m, lo, mask);
  copyRows3(current, m, m + 1, P, w, h);
  maxShifted3_8u(current, m, m, P, mask);
  // Only the spatial candidates are in the list at this point, so only they are clamped between
  // the kept rows. The temporal candidates inserted below stay unclamped.
  list.clampPredictions(lo, P, 0, last);

  if (balance > detail::kBalanceLow) {
    int32_t mx = 0, my = 0;
    // W = 128 searches the 88 x 88 block at (20, 20), up to 4 steps each way.
    const RoiSize block = makeRoiSize(W - 2 * kSearchMargin, H - 2 * kSearchMargin);
    searchFieldMotion_8u(S0, Sm, Sp[0], Sp[1], Sp[2], Sp[3], Sn[0], Sn[1], Sn[2], Sn[3], kSearchMargin, kSearchMargin,
                         &block, kSearchRange, kSearchRange, &mx, &my);
    const int64_t o = detail::temporalBase(balance);
    auto field = [&](int step) -> const Field3& { return step < 0 ? *prev[-step - 1] : *next[step - 1]; };
    auto smooth = [&](int step) -> const PlaneBuf<uint8_t>& { return step < 0 ? Sp[-step - 1] : Sn[step - 1]; };
    detail::forEachFieldPath(kWholePixelReach, mx, my, o, m, [&](const detail::FieldPath& q) {
      predictFieldPair3_8u(current, S0, Sm, m, m, &area, sigmas[1], cw, static_cast<uint8_t>(q.weight), field(q.c),
                           smooth(q.c), q.cx, q.cy, field(q.d), smooth(q.d), q.dx, q.dy, field(q.e), smooth(q.e),
                           q.ex, q.ey, E, E2, P, S);
      list.insert(E, P, E2, 0, last);
    });
  }

  list.finalise(strength, noiseFloor, missing, nullptr, 0, last);

  // Plane 2 of both outputs is overwritten in the working area, so it then shows the weight sums
  // instead of Cr.
  if (showWeightSums != 0) {
    detail::copyBlock(detail::asConst(detail::win(list.weightSum)), detail::win(missing, 2, m, m), w, h);
    detail::copyBlock(detail::asConst(detail::win(list.weightSum)), detail::win(kept, 2, m, m), w, h);
  }
  return 1;
}

}  // namespace vx
