/*
 * Deinterlaces one field: kept gets the current field, and missing gets the lines between its
 * rows. Missing starts as the mean of each row pair and, from a strength threshold up, is refined
 * through a candidate list. Spatial candidates along five directions come first and are clamped
 * between the kept pixels above and below. Temporal candidates then follow paths through four
 * previous and four next fields along one searched motion. Gauss-smoothed copies of all fields
 * feed the predictors, and the list's finalise writes the result into missing.
 */
#include "cores/di_core.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "candidates/candidate_list.h"
#include "candidates/predict_field.h"
#include "cores/core_bytes.h"
#include "filters/gauss3x3.h"
#include "motion/motion_search.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"
#include "planes/plane_select.h"

namespace vx {
namespace detail {

const double kDirectionFactor[5] = {1.1, 1.0, 1.0, 1.0, 1.1};
const double kOffsetFactor[5] = {1.0, 1.0, 1.05, 1.1, 1.15};

// The spatial weight base is 128 x balance above 0.5, else 64; e.g. a balance of 0.75 gives 96.
int64_t spatialBase(float balance) {
  return balance > 0.5 ? static_cast<int64_t>(truncLow<int32_t>(128.0 * balance)) : 64;
}
// The temporal base mirrors it: 128 x (1 - balance) up to 0.5, else 64; e.g. 0.25 gives 96.
int64_t temporalBase(float balance) {
  return balance <= 0.5 ? static_cast<int64_t>(truncLow<int32_t>(128.0 * (1.0 - balance))) : 64;
}
// dx must be -2..2, and the outer directions weigh 1.1 times the base. Adding 0.499 before
// truncation rounds: with t = 64 and dx = 2, 70.4 + 0.499 gives 70.
int64_t spatialWeight(int dx, int64_t t) {
  return truncLow<int64_t>(kDirectionFactor[dx + 2] * static_cast<double>(t) + 0.499);
}
// |a| and |b| must be 0..4. The factor is the length of the two offset factors, with b's taken as
// 1 for half-pixel paths; e.g. a = b = 0 and o = 64 give 1.4142 x 64 + 0.499 = 91.01, so 91.
int64_t temporalWeight(int a, int b, bool halfPixel, int64_t o) {
  const double fa = kOffsetFactor[std::abs(a)];
  const double fb = halfPixel ? 1.0 : kOffsetFactor[std::abs(b)];
  return truncLow<int64_t>(std::sqrt(fa * fa + fb * fb) * static_cast<double>(o) + 0.499);
}

}  // namespace detail

namespace {

// The element type's members of the kernels the core calls.
template <class T>
struct Kernels;
// Each member binds the 8-bit variant of a kernel, so the template core picks its kernels through
// K.
template <>
struct Kernels<uint8_t> {
  static int copy(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d) { return copyPlane_8u(s, d); }
  static int gauss(const PlaneBuf<uint8_t>& s, PlaneBuf<uint8_t>& d) { return gauss3x3_8u(s, d); }
  static constexpr auto minShifted = minShifted_8u;
  static constexpr auto maxShifted = maxShifted_8u;
  static constexpr auto fieldSame = predictFieldSame_8u;
  static constexpr auto fieldPair = predictFieldPair_8u;
  static constexpr auto fieldMotion = searchFieldMotion_8u;
};
template <>
struct Kernels<int16_t> {
  static int copy(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d) { return copyPlane_16s(s, d); }
  static int gauss(const PlaneBuf<int16_t>& s, PlaneBuf<int16_t>& d) { return gauss3x3_16s(s, d); }
  static constexpr auto minShifted = minShifted_16s;
  static constexpr auto maxShifted = maxShifted_16s;
  static constexpr auto fieldSame = predictFieldSame_16s;
  static constexpr auto fieldPair = predictFieldPair_16s;
  static constexpr auto fieldMotion = searchFieldMotion_16s;
};

constexpr int32_t kMargin = detail::kFieldMargin;
constexpr int32_t kSearchMargin = detail::kFieldSearchMargin;
constexpr int32_t kSearchRange = detail::kFieldSearchRange;
constexpr int kMaxSlots = detail::kMaxFieldSlots;

template <class T>
int deinterlaceFields(const PlaneBuf<T>& current, const PlaneBuf<T>* const prev[4], const PlaneBuf<T>* const next[4],
                      PlaneBuf<T>& kept, PlaneBuf<T>& missing, float strength, float noiseFloor, int slots,
                      float balance, int showWeightSums) {
  using K = Kernels<T>;
  const int32_t W = current.width, H = current.height;

  if (!K::copy(current, kept)) return 0;  // a current field without its pixels

  bool fieldsOk = true;
  for (int s = 0; s < 4; ++s)
    fieldsOk = fieldsOk && detail::holdsSize(*prev[s], W, H) && detail::holdsSize(*next[s], W, H);
  // The interior left inside kMargin on each side must be at least 2 x 2, and slots must be
  // 1..kMaxSlots. A refusal leaves missing as a copy of the current field.
  if (W - 2 * kMargin < 2 || H - 2 * kMargin < 2 || slots < 1 || slots > kMaxSlots || !fieldsOk) {
    K::copy(current, missing);
    return 0;
  }

  detail::sizeLike(missing, W, H);
  // Missing line k lies between current rows k and k + 1, so it starts as their mean. The last
  // line has no row below and copies row H - 1.
  for (int32_t k = 0; k + 1 < H; ++k)
    detail::mean(detail::win(current, 0, k), detail::win(current, 0, k + 1), detail::win(missing, 0, k), W, 1);
  detail::copyBlock(detail::win(current, 0, H - 1), detail::win(missing, 0, H - 1), W, 1);

  // Below kRefineStrength only the line means are delivered, and the call counts as done.
  if (strength < detail::kRefineStrength) return 1;

  PlaneBuf<T> S0(W, H), Sm(W, H), Sp[4], Sn[4];
  for (int s = 0; s < 4; ++s) {
    Sp[s].resize(W, H);
    Sn[s].resize(W, H);
  }
  // Smoothed copies of every field are made once here for the predictors and the motion search.
  K::gauss(current, S0);
  K::gauss(missing, Sm);
  for (int s = 0; s < 4; ++s) {
    K::gauss(*prev[s], Sp[s]);
    K::gauss(*next[s], Sn[s]);
  }

  const int32_t w = W - 2 * kMargin, h = H - 2 * kMargin;
  const RoiSize area = makeRoiSize(w, h);
  CandidateList<T> list(w, h, kMargin, kMargin, slots, 1, showWeightSums != 0 ? 1 : 0);
  PlaneBuf<T> E(w, h), E2(w, h), P(w, h), S(w, h), lo(w, h);
  PlaneBuf<uint8_t> mask(w, h);
  const int32_t last = slots - 1;
  const int32_t m = kMargin;

  if (balance < detail::kBalanceHigh) {
    const int64_t t = detail::spatialBase(balance);
    const T offset = detail::truncLow<T>(strength);
    // For each dx in -2..2, the current field is read at column m + dx on row m and at column m -
    // dx on row m + 1, giving one candidate per direction.
    for (int dx = -2; dx <= 2; ++dx) {
      const T weight = static_cast<T>(detail::spatialWeight(dx, t));
      K::fieldSame(current, S0, Sm, &area, weight, offset, m, m, m + dx, m, m - dx, m + 1, E, E2, P, S);
      list.insert(E, P, E2, 0, last);
    }
  }

  // Bounds: the kept pixels above and below each missing pixel. P serves as
  // the upper bound; the temporal candidates overwrite it afterwards.
  detail::copyBlock(detail::win(current, m, m + 1), detail::win(lo), w, h);
  K::minShifted(current, m, m, lo, mask);
  detail::copyBlock(detail::win(current, m, m + 1), detail::win(P), w, h);
  K::maxShifted(current, m, m, P, mask);
  // Only the candidates inserted so far, the spatial ones, are clamped to the range lo..P; the
  // temporal ones inserted later are not.
  list.clampPredictions(lo, P, 0, last);

  // Temporal candidates need a balance above kBalanceLow; one motion (mx, my) is searched over the
  // area inside kSearchMargin.
  if (balance > detail::kBalanceLow) {
    int32_t mx = 0, my = 0;
    const RoiSize block = makeRoiSize(W - 2 * kSearchMargin, H - 2 * kSearchMargin);
    K::fieldMotion(S0, Sm, Sp[0], Sp[1], Sp[2], Sp[3], Sn[0], Sn[1], Sn[2], Sn[3], kSearchMargin, kSearchMargin,
                   &block, kSearchRange, kSearchRange, &mx, &my);
    const int64_t o = detail::temporalBase(balance);
    // A negative step picks prev[-step - 1] and a positive one next[step - 1]: -1 gives prev1, and
    // 2 gives next2.
    auto field = [&](int step) -> const PlaneBuf<T>& { return step < 0 ? *prev[-step - 1] : *next[step - 1]; };
    auto smooth = [&](int step) -> const PlaneBuf<T>& { return step < 0 ? Sp[-step - 1] : Sn[step - 1]; };
    detail::forEachFieldPath(3, mx, my, o, m, [&](const detail::FieldPath& q) {
      K::fieldPair(current, S0, Sm, m, m, &area, static_cast<T>(q.weight), field(q.c), smooth(q.c), q.cx, q.cy,
                   field(q.d), smooth(q.d), q.dx, q.dy, field(q.e), smooth(q.e), q.ex, q.ey, E, E2, P, S);
      // Each path's prediction, made from the three fields c, d and e at their offsets, enters the
      // same slots as the spatial candidates.
      list.insert(E, P, E2, 0, last);
    });
  }

  list.finalise(strength, noiseFloor, missing, nullptr, 0, last);

  // In this debug view, the interiors of both outputs are overwritten with the candidate weight
  // sums.
  if (showWeightSums != 0) {
    detail::copyBlock(detail::asConst(detail::win(list.weightSum)), detail::win(missing, m, m), w, h);
    detail::copyBlock(detail::asConst(detail::win(list.weightSum)), detail::win(kept, m, m), w, h);
  }
  return 1;
}

}  // namespace

int deinterlaceFields_8u(const PlaneBuf<uint8_t>& current, const PlaneBuf<uint8_t>& prev1,
                         const PlaneBuf<uint8_t>& prev2, const PlaneBuf<uint8_t>& prev3,
                         const PlaneBuf<uint8_t>& prev4, const PlaneBuf<uint8_t>& next1,
                         const PlaneBuf<uint8_t>& next2, const PlaneBuf<uint8_t>& next3,
                         const PlaneBuf<uint8_t>& next4, PlaneBuf<uint8_t>& kept, PlaneBuf<uint8_t>& missing,
                         float strength, float noiseFloor, int slots, float balance, int showWeightSums) {
  // The eight fields are gathered in argument order, so the core indexes them by step.
  const PlaneBuf<uint8_t>* prev[4] = {&prev1, &prev2, &prev3, &prev4};
  const PlaneBuf<uint8_t>* next[4] = {&next1, &next2, &next3, &next4};
  return deinterlaceFields(current, prev, next, kept, missing, strength, noiseFloor, slots, balance, showWeightSums);
}

int deinterlaceFields_16s(const PlaneBuf<int16_t>& current, const PlaneBuf<int16_t>& prev1,
                          const PlaneBuf<int16_t>& prev2, const PlaneBuf<int16_t>& prev3,
                          const PlaneBuf<int16_t>& prev4, const PlaneBuf<int16_t>& next1,
                          const PlaneBuf<int16_t>& next2, const PlaneBuf<int16_t>& next3,
                          const PlaneBuf<int16_t>& next4, PlaneBuf<int16_t>& kept, PlaneBuf<int16_t>& missing,
                          float strength, float noiseFloor, int slots, float balance, int showWeightSums) {
  const PlaneBuf<int16_t>* prev[4] = {&prev1, &prev2, &prev3, &prev4};
  const PlaneBuf<int16_t>* next[4] = {&next1, &next2, &next3, &next4};
  return deinterlaceFields(current, prev, next, kept, missing, strength, noiseFloor, slots, balance, showWeightSums);
}

}  // namespace vx
