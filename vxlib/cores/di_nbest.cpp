/*
 * Runs a ranked-candidate de-interlacer on one block of colour fields. missing starts from the
 * polyphase estimate. One field motion (bj, bi) is chosen by a coarse-then-fine search over summed
 * luma differences. Then missing, and kept when keptStrength reaches 0.51, are each rebuilt as a
 * blend of n ranked slots. Candidates pair the fields at steps -K and +K along fixed trajectories
 * around the motion, and insertSorted3_8u files them into errors and predictions. The slots are
 * reset before each pass, and blend weights them through a table built from that pass's strength.
 */
#include "cores/di_nbest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "candidates/bi_predict.h"
#include "candidates/insert_sorted3.h"
#include "cores/sr_nbest.h"
#include "filters/gauss_blur.h"
#include "planes/block_arith.h"
#include "planes/plane_copy.h"
#include "planes/plane_median.h"
#include "platform/prim/arith.h"
#include "platform/prim/convert.h"
#include "upscale/polyphase.h"

namespace vx {
namespace detail {

// q selects one of eight trajectories; the fixed offsets are added to the motion terms. Example: q
// = 1 with bi = 1 gives check {4, -1, 1} and prediction {2, 0, 1}.
void missingTrajectory(int q, int32_t bi, NBestPair* check, NBestPair* prediction) {
  // Rows: check K, check ay, by; prediction K, ay, by, as offsets on top of
  // the motion terms -K bi (earlier field) and +K bi (later field).
  static const int rows[8][6] = {
      {2, 2, -2, 1, 1, -1}, {4, 3, -3, 2, 2, -1}, {4, 1, -1, 2, 1, 0},   {2, 0, 0, 1, 0, 0},
      {4, -1, 1, 2, 0, 1},  {4, -3, 3, 2, -1, 2}, {2, -2, 2, 1, -1, 1}, {4, 0, 0, 3, 0, 0},
  };
  const int* r = rows[q];
  *check = NBestPair{r[0], -r[0] * bi + r[1], r[0] * bi + r[2]};
  *prediction = NBestPair{r[3], -r[3] * bi + r[4], r[3] * bi + r[5]};
}

// q selects one of five trajectories. Example: q = 0 with bi = -1 gives {2, 3, -3}.
NBestPair keptTrajectory(int q, int32_t bi) {
  static const int rows[5][3] = {{2, 1, -1}, {1, 0, -1}, {2, 0, 0}, {1, -1, 0}, {2, -1, 1}};
  const int* r = rows[q];
  return NBestPair{r[0], -r[0] * bi + r[1], r[0] * bi + r[2]};
}

}  // namespace detail

namespace {

using Field3 = Plane3Buf<uint8_t>;
using Plane8 = PlaneBuf<uint8_t>;

constexpr int32_t kAreaX = 28, kAreaY = 18;
constexpr int32_t kSearchX = 20, kSearchY = 12;
constexpr int kMaxBest = 8;
constexpr double kStartStrength = 0.51;

// The seven field pairs of the motion cost, by signed step.
constexpr int kCostPairs[7][2] = {{0, -2}, {0, 2}, {0, -4}, {0, 4}, {-1, 1}, {-1, 3}, {-3, 1}};

// Steps scale the motion. Example: pair (0, -4) with j = 3 and i = 1 compares current at (20, 12)
// with prev4 at (8, 8).
double pairCost(const Field3& a, int ta, const Field3& b, int tb, int32_t j, int32_t i, int32_t w, int32_t h) {
  const uint8_t* pa = a.row(0, kSearchY + ta * i) + kSearchX + ta * j;
  const uint8_t* pb = b.row(0, kSearchY + tb * i) + kSearchX + tb * j;
  int64_t sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* ra = prim::rowPtr(pa, a.step, y);
    const uint8_t* rb = prim::rowPtr(pb, b.step, y);
    for (int32_t x = 0; x < w; ++x) sum += std::abs(int(ra[x]) - int(rb[x]));
  }
  return static_cast<double>(sum);
}

struct Blend {
  Plane3Buf<float> sum;
  PlaneBuf<float> weightSum;
  uint8_t table[256];
};

// out's work area := (prior start + sum table[e_k] p_k) / (prior + sum
// table[e_k]); start is read at the work area of its own record.
void blend(const Field3& start, float strength, float prior, const Plane8* errors, const Field3* predictions, int n,
           Field3& out, Blend& b, Plane8* diagnostic) {
  // start and out may be the same field, as in the missing pass. That works because row y of start
  // is read into sum before row y of out is written, and no other row of start is read. Example:
  // prior 25.5, start 100 and one slot of weight 51 predicting 200 give (2550 + 10200) / 76.5,
  // rounded to 167, with a diagnostic of 38.
  detail::nbestWeightTable(strength, b.table);
  const int32_t W = b.weightSum.width, H = b.weightSum.height;
  for (int32_t y = 0; y < H; ++y) {
    float* ws = b.weightSum.row(y);
    std::fill_n(ws, W, prior);
    for (int k = 0; k < 3; ++k) {
      const uint8_t* s = start.row(k, kAreaY + y) + kAreaX;
      float* acc = b.sum.row(k, y);
      for (int32_t x = 0; x < W; ++x) acc[x] = static_cast<float>(s[x]) * prior;
    }
    for (int i = 0; i < n; ++i) {
      const uint8_t* e = errors[i].row(y);
      for (int32_t x = 0; x < W; ++x) ws[x] += static_cast<float>(b.table[e[x]]);
      for (int k = 0; k < 3; ++k) {
        const uint8_t* p = predictions[i].row(k, y);
        float* acc = b.sum.row(k, y);
        for (int32_t x = 0; x < W; ++x) acc[x] += static_cast<float>(b.table[e[x]]) * static_cast<float>(p[x]);
      }
    }
    if (diagnostic != nullptr) {
      uint8_t* d = diagnostic->row(y);
      for (int32_t x = 0; x < W; ++x) d[x] = prim::saturateRound<uint8_t>(ws[x] * 0.5f, 0.f, 255.f);
    }
    for (int k = 0; k < 3; ++k) {
      const float* acc = b.sum.row(k, y);
      uint8_t* o = out.row(k, kAreaY + y) + kAreaX;
      for (int32_t x = 0; x < W; ++x) {
        const float r = 1.f / ws[x];
        o[x] = prim::saturateRound<uint8_t>(acc[x] * r, 0.f, 255.f);
      }
    }
  }
}

// Slots emptied: error 255, the start value as prediction.
void resetSlots(Plane8* errors, Field3* predictions, int n, const Field3& start) {
  // An emptied slot that no candidate replaces makes the blend add the start value with weight
  // table[255].
  for (int i = 0; i < n; ++i) {
    setPlane_8u(255, errors[i]);
    for (int k = 0; k < 3; ++k)
      detail::copyBlock(detail::win(start, k, kAreaX, kAreaY), detail::win(predictions[i], k), errors[i].width,
                        errors[i].height);
  }
}

}  // namespace

int deinterlaceFieldsNBest3_8u(const Field3& current, const Field3& prev1, const Field3& prev2, const Field3& prev3,
                               const Field3& prev4, const Field3& next1, const Field3& next2, const Field3& next3,
                               const Field3& next4, Field3& kept, Field3& missing, int showWeights,
                               float keptStrength, float missingStrength, float missingScale, float keptScale, int n) {
  const Field3* prev[4] = {&prev1, &prev2, &prev3, &prev4};
  const Field3* next[4] = {&next1, &next2, &next3, &next4};
  auto field = [&](int step) -> const Field3& {
    return step == 0 ? current : (step < 0 ? *prev[-step - 1] : *next[step - 1]);
  };
  const int32_t w = current.width, h = current.height;
  const int32_t W = w - 2 * kAreaX, H = h - 2 * kAreaY;

  bool fieldsOk = current.holdsPixels();
  for (int s = 0; s < 4; ++s)
    fieldsOk = fieldsOk && detail::holdsSize(*prev[s], w, h) && detail::holdsSize(*next[s], w, h);
  // n above 8 would index past the fixed slot arrays. A refused block gets current in both
  // outputs.
  if (W < 2 || H < 2 || n < 1 || n > kMaxBest || !fieldsOk) {
    copyPlanes3_8u(current, kept);
    copyPlanes3_8u(current, missing);
    return 0;
  }

  // The floor keeps the blend's weight sum above zero even when every table entry it reads is 0.
  float missingPrior = missingScale * 255.f, keptPrior = keptScale * 255.f;
  if (missingPrior < 0.00001f) missingPrior = 0.00001f;
  if (keptPrior < 0.00001f) keptPrior = 0.00001f;
  if (missing.width != w || missing.height != h || !missing.holdsPixels()) copyPlanes3_8u(current, missing);
  interpolatePhase3_8u(current, missing, 0, 1);

  if (static_cast<double>(keptStrength) < kStartStrength && static_cast<double>(missingStrength) < kStartStrength) {
    copyPlanes3_8u(current, kept);
    return 1;
  }

  // Motion per field step, in columns and current-field rows.
  const int32_t sw = w - 2 * kSearchX, sh = h - 2 * kSearchY;
  double best = 1e50;
  int32_t bj = 0, bi = 0;
  auto consider = [&](int32_t j, int32_t i) {
    double cost = 0;
    for (const auto& p : kCostPairs) cost += pairCost(field(p[0]), p[0], field(p[1]), p[1], j, i, sw, sh);
    if (cost < best) {
      best = cost;
      bj = j;
      bi = i;
    }
  };
  // The coarse pass tries odd j in -3 .. 3 with i = -1 or 1. The fine pass then tries (cj - 1 or
  // cj + 1, ci - 1 or ci + 1). On equal costs the earlier candidate wins. j stays within 4 and i
  // within 2, so step 4 shifts at most 16 columns and 8 rows, inside the 20 and 12 search margins.
  for (int32_t i = -1; i <= 1; i += 2)
    for (int32_t j = -3; j <= 3; j += 2) consider(j, i);
  const int32_t cj = bj, ci = bi;
  for (int32_t i = ci - 1; i <= ci + 1; i += 2)
    for (int32_t j = cj - 1; j <= cj + 1; j += 2) consider(j, i);

  Blend b{Plane3Buf<float>(W, H), PlaneBuf<float>(W, H), {}};
  Field3 P(W, H);
  Plane8 E(W, H), S(W, H), M(W, H), D(W, H), diagnostic(W, H), mask(W, H);
  Plane8 errors[kMaxBest];
  Field3 predictions[kMaxBest];
  for (int i = 0; i < n; ++i) {
    errors[i].resize(W, H);
    predictions[i].resize(W, H);
  }

  // Mismatch of the interpolation: its distance to the kept rows above and
  // below, and the current field's horizontal activity.
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* c0 = current.row(0, kAreaY + y) + kAreaX;
    const uint8_t* c1 = current.row(0, kAreaY + y + 1) + kAreaX;
    const uint8_t* o = missing.row(0, kAreaY + y) + kAreaX;
    uint8_t* m = M.row(y);
    for (int32_t x = 0; x < W; ++x) {
      // Example: c0 = 100, c1 = 120, interpolation 110 and neighbours 100 and 104 give vertical
      // 20, horizontal 2 and M = 11. The reads at x - 1 and x + 1 stay inside the 28-column
      // margin.
      const uint8_t vertical = detail::addSat1(detail::absDiff1(c0[x], o[x]), detail::absDiff1(c1[x], o[x]));
      const uint8_t horizontal = detail::mean1(detail::absDiff1(c0[x + 1], c0[x]), detail::absDiff1(c0[x - 1], c0[x]));
      m[x] = detail::mean1(vertical, horizontal);
    }
  }
  copyPlane_8u(M, D);
  gaussBlur9_8u(D, 1.25f, 1.25f, S);

  resetSlots(errors, predictions, n, missing);
  // 7 motions x 8 trajectories give 56 candidates. Example: v = 1, bi = 1, q = 3 checks prev2 and
  // next2 at columns -2 and +2, rows -2 and +2, and predicts from prev1 and next1 at -1 and +1.
  // With bj up to 4, v reaches 7 and step-4 fields shift 28 columns, the kAreaX margin.
  for (int d = -3; d <= 3; ++d) {
    const int32_t v = bj + d;
    for (int q = 0; q < 8; ++q) {
      detail::NBestPair check, pred;
      detail::missingTrajectory(q, bi, &check, &pred);
      biPredictError_8u(current, field(-check.K), field(check.K), kAreaX, kAreaY, -check.K * v, check.ay,
                        check.K * v, check.by, E, S);
      detail::subSat(detail::win(std::as_const(E)), detail::win(std::as_const(D)), detail::win(E), W, H);
      biPredictError3_8u(missing, field(-pred.K), field(pred.K), kAreaX, kAreaY, -pred.K * v, pred.ay, pred.K * v,
                         pred.by, E, M, P);
      medianPlane_8u(E, 2, S);
      insertSorted3_8u(E, errors, P, predictions, n, mask);
    }
  }
  blend(missing, missingStrength, missingPrior, errors, predictions, n, missing, b,
        showWeights != 0 ? &diagnostic : nullptr);

  // kept is reset to current here, so when keptStrength is below 0.51 it stays current.
  copyPlanes3_8u(current, kept);
  if (keptStrength >= 0.51f) {
    resetSlots(errors, predictions, n, current);
    for (int d = -3; d <= 3; ++d) {
      const int32_t v = bj + d;
      for (int q = 0; q < 5; ++q) {
        const detail::NBestPair t = detail::keptTrajectory(q, bi);
        biPredict3_8u(current, field(-t.K), field(t.K), kAreaX, kAreaY, -t.K * v, t.ay, t.K * v, t.by, E, P);
        medianPlane_8u(E, 2, S);
        insertSorted3_8u(E, errors, P, predictions, n, mask);
      }
    }
    blend(current, keptStrength, keptPrior, errors, predictions, n, kept, b, nullptr);
  }

  // Both outputs show the missing pass's halved weight sums, because the kept pass writes no
  // diagnostic.
  if (showWeights != 0) {
    detail::copyBlock(detail::win(std::as_const(diagnostic)), detail::win(missing, 2, kAreaX, kAreaY), W, H);
    detail::copyBlock(detail::win(std::as_const(diagnostic)), detail::win(kept, 2, kAreaX, kAreaY), W, H);
  }
  return 1;
}

}  // namespace vx
