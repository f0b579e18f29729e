/*
 * Tests CandidateList<T> for int16_t and uint8_t. Each pixel keeps up to 12 slots of candidates
 * ordered by ascending error, with predictions and optional second errors moving along with them.
 * Insertion may be confined to a slot range, so one list can hold separate sub-lists. finalise
 * blends the kept predictions with the prior output value into a plane at the list's origin,
 * weighting each candidate through a curve for 16-bit lists or a 256-entry table for 8-bit lists,
 * and can record the mean weight. Typed tests cover ordering, ties, ranges, reset, clamping,
 * refusals and allocation failure. The finalise fixtures compare with double-precision formulas,
 * and the last test requires the same samples on every vector path.
 */
#include "candidates/candidate_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/vxlib/candidates/candidate_reference.h"
#include "platform/prim/lut.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::CandidateList;
using vx::kAllSlots;
using vx::PlaneBuf;
using vxtest::Candidate;

template <class T>
PlaneBuf<T> flat(int w, int h, int v) {
  PlaneBuf<T> p(w, h);
  vxtest::fill(p, [v](int, int) { return v; });
  return p;
}

// Per-pixel errors of slot k and predictions of slot k as vectors.
template <class T>
std::vector<int> errorsAt(const CandidateList<T>& list, int x, int y) {
  std::vector<int> v;
  for (int k = 0; k < list.slotCount; ++k) v.push_back(list.error[k].at(x, y));
  return v;
}
template <class T>
std::vector<int> predictionsAt(const CandidateList<T>& list, int x, int y) {
  std::vector<int> v;
  for (int k = 0; k < list.slotCount; ++k) v.push_back(list.prediction[k].at(x, y));
  return v;
}

template <class T>
class CandidateListTyped : public kltest::LeakChecked {
 public:
  // The error value of an empty slot, the largest value of the element type; an offered error
  // equal to it never enters.
  static constexpr int kEmpty = std::is_same_v<T, int16_t> ? 32767 : 255;
  // Offers a candidate of constant planes to the whole 2 x 2 block.
  static void offer(CandidateList<T>& list, int error, int prediction, int second, int first = 0,
                    int last = kAllSlots) {
    // Every offer covers a 2 x 2 block, so the lists it is used with are 2 x 2.
    EXPECT_EQ(list.insert(flat<T>(2, 2, error), flat<T>(2, 2, prediction), flat<T>(2, 2, second), first, last), 1);
  }
};
using ElementTypes = ::testing::Types<int16_t, uint8_t>;
TYPED_TEST_SUITE(CandidateListTyped, ElementTypes);

TYPED_TEST(CandidateListTyped, ConstructorSetsFieldsAndEmptySlots) {
  CandidateList<TypeParam> list(5, 3, 26, 27, 4, 1, 1);
  EXPECT_TRUE(list.keepWeightSum);
  EXPECT_TRUE(list.hasSecondError);
  EXPECT_EQ(list.slotCount, 4);
  EXPECT_EQ(list.width, 5);
  EXPECT_EQ(list.height, 3);
  EXPECT_EQ(list.originX, 26);
  EXPECT_EQ(list.originY, 27);
  // The weight table has 256 entries for both element types.
  EXPECT_EQ(list.tableSize, 256);
  for (int k = 0; k < 4; ++k) {
    for (int v : vxtest::samples(list.error[k])) EXPECT_EQ(v, this->kEmpty);
    for (int v : vxtest::samples(list.secondError[k])) EXPECT_EQ(v, this->kEmpty);
    EXPECT_EQ(list.prediction[k].width, 5);
  }
  // Slots past slotCount, up to the fixed maximum, have no planes at all.
  for (int k = 4; k < vx::kCandidateSlots; ++k) {
    EXPECT_EQ(list.error[k].data, nullptr);
    EXPECT_EQ(list.prediction[k].data, nullptr);
    EXPECT_EQ(list.secondError[k].data, nullptr);
  }
  EXPECT_EQ(list.weightSum.width, 5);
  // Without a second error or weight sum those planes stay unallocated, while sum and mask are
  // still sized to the block.
  CandidateList<TypeParam> plain(5, 3, 0, 0, 2, 0, 0);
  EXPECT_EQ(plain.secondError[0].data, nullptr);
  EXPECT_EQ(plain.weightSum.data, nullptr);
  EXPECT_EQ(plain.sum.width, 5);
  EXPECT_EQ(plain.mask.height, 3);
}

// Errors 10, 10, 5 into a fresh 3-slot list: 5, 10, 10 with the predictions
// of the third, first and second candidate.
TYPED_TEST(CandidateListTyped, EqualErrorsKeepArrivalOrder) {
  CandidateList<TypeParam> list(2, 2, 0, 0, 3, 1, 0);
  // Trace: 10 (101) fills slot 0; the equal 10 (102) goes after it; 5 (103) goes to the front and
  // pushes both down.
  this->offer(list, 10, 101, 1);
  this->offer(list, 10, 102, 2);
  this->offer(list, 5, 103, 3);
  EXPECT_EQ(errorsAt(list, 1, 1), (std::vector<int>{5, 10, 10}));
  EXPECT_EQ(predictionsAt(list, 1, 1), (std::vector<int>{103, 101, 102}));
  // Second errors move with their candidates: 3, 1, 2.
  EXPECT_EQ(list.secondError[0].at(0, 1), 3);
  EXPECT_EQ(list.secondError[1].at(0, 1), 1);
  EXPECT_EQ(list.secondError[2].at(0, 1), 2);
}

TYPED_TEST(CandidateListTyped, FullListDropsWorseAndPushesOutLast) {
  CandidateList<TypeParam> list(2, 2, 0, 0, 3, 1, 0);
  this->offer(list, this->kEmpty, 77, 0);  // the empty error never enters
  EXPECT_EQ(errorsAt(list, 0, 0), (std::vector<int>(3, this->kEmpty)));
  this->offer(list, 10, 101, 0);
  this->offer(list, 10, 102, 0);
  this->offer(list, 5, 103, 0);
  // With the list full, 20 is worse than every slot and is dropped.
  this->offer(list, 20, 104, 0);
  EXPECT_EQ(errorsAt(list, 0, 0), (std::vector<int>{5, 10, 10}));
  EXPECT_EQ(predictionsAt(list, 0, 0), (std::vector<int>{103, 101, 102}));
  // 7 goes between 5 and 10, and the last 10 (prediction 102) falls off the end.
  this->offer(list, 7, 105, 0);
  EXPECT_EQ(errorsAt(list, 0, 0), (std::vector<int>{5, 7, 10}));
  EXPECT_EQ(predictionsAt(list, 0, 0), (std::vector<int>{103, 105, 101}));
}

TYPED_TEST(CandidateListTyped, SlotRangesAreClamped) {
  struct Case { int first, last; std::vector<int> errors; };
  const int E = this->kEmpty;
  // first is clamped into 0..slotCount - 1 and last to the final slot; a range that is empty after
  // clamping writes nothing.
  const Case cases[] = {
      {5, kAllSlots, {E, E, 4}},  // works on slot 2 only
      {2, 1, {E, E, E}},          // first > last: nothing
      {-3, 0, {4, E, E}},
      {1, 1, {E, 4, E}},
      {-1, kAllSlots, {4, E, E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    // No second error plane is kept, so offer's second value is not read.
    CandidateList<TypeParam> list(2, 2, 0, 0, 3, 0, 0);
    this->offer(list, 4, 9, 0, c.first, c.last);
    EXPECT_EQ(errorsAt(list, 1, 0), c.errors);
  }
}

// Two sub-lists in one list keep their own order.
TYPED_TEST(CandidateListTyped, SubListsKeepTheirOwnOrder) {
  CandidateList<TypeParam> list(2, 2, 0, 0, 4, 0, 0);
  // Slots 0..1 get 8, 6, 2 and keep the best two, 2 and 6. Slots 2..3 get 3 and 1, kept as 1, 3.
  // Neither range spills into the other.
  this->offer(list, 8, 1, 0, 0, 1);
  this->offer(list, 3, 2, 0, 2, 3);
  this->offer(list, 6, 3, 0, 0, 1);
  this->offer(list, 1, 4, 0, 2, kAllSlots);
  this->offer(list, 2, 5, 0, 0, 1);
  EXPECT_EQ(errorsAt(list, 0, 0), (std::vector<int>{2, 6, 1, 3}));
  EXPECT_EQ(predictionsAt(list, 0, 0), (std::vector<int>{5, 3, 4, 2}));
}

TYPED_TEST(CandidateListTyped, ResetEmptiesErrorsOfRangeOnly) {
  CandidateList<TypeParam> list(2, 2, 0, 0, 3, 1, 0);
  this->offer(list, 1, 50, 11);
  this->offer(list, 2, 60, 12);
  this->offer(list, 3, 70, 13);
  // Resetting slots 1..2 restores the empty error in both error planes of those slots and leaves
  // slot 0 intact.
  EXPECT_EQ(list.reset(1, kAllSlots), 1);
  EXPECT_EQ(errorsAt(list, 0, 0), (std::vector<int>{1, this->kEmpty, this->kEmpty}));
  EXPECT_EQ(list.secondError[1].at(1, 1), this->kEmpty);
  EXPECT_EQ(list.secondError[0].at(1, 1), 11);
  EXPECT_EQ(predictionsAt(list, 0, 0), (std::vector<int>{50, 60, 70}));  // predictions stay
}

TYPED_TEST(CandidateListTyped, ClampPredictionsUpperThenLower) {
  CandidateList<TypeParam> list(3, 1, 0, 0, 2, 0, 0);
  PlaneBuf<TypeParam> err(3, 1), pred(3, 1), lower(3, 1), upper(3, 1);
  // Pixel 0 above upper, pixel 1 within, pixel 2 below lower.
  vxtest::fill(err, [](int, int) { return 1; });
  vxtest::fill(pred, [](int x, int) { return x == 0 ? 90 : (x == 1 ? 60 : 10); });
  vxtest::fill(lower, [](int x, int) { return x == 1 ? 50 : 30; });
  vxtest::fill(upper, [](int, int) { return 70; });
  ASSERT_EQ(list.insert(err, pred, err), 1);
  ASSERT_EQ(list.insert(err, pred, err), 1);
  // Only slot 1 is clamped: 90 drops to upper 70, 60 stays, 10 rises to lower 30.
  EXPECT_EQ(list.clampPredictions(lower, upper, 1, 1), 1);
  EXPECT_EQ(vxtest::samples(list.prediction[1]), (std::vector<TypeParam>{70, 60, 30}));
  EXPECT_EQ(vxtest::samples(list.prediction[0]), (std::vector<TypeParam>{90, 60, 10}));  // out of range
  // lower 100 above upper 50: every prediction in the range ends at 100.
  EXPECT_EQ(list.clampPredictions(flat<TypeParam>(3, 1, 100), flat<TypeParam>(3, 1, 50), 0, kAllSlots), 1);
  // Upper is applied first and then lower: min(p, 50) followed by max(…, 100) is 100 for any p,
  // which is why lower wins here.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(vxtest::samples(list.prediction[k]), (std::vector<TypeParam>(3, 100)));
  // Clamping changes predictions only.
  EXPECT_EQ(vxtest::samples(list.error[0]), (std::vector<TypeParam>(3, 1)));  // errors untouched
}

// Many random candidates per pixel, with ties and empty errors, in two
// sub-lists: every pixel holds what sorting all its candidates gives.
TYPED_TEST(CandidateListTyped, InsertMatchesSortingAllCandidates) {
  const int w = 7, h = 5, slots = 5, split = 2, arrivals = 14;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> small(0, 12), value(0, 250);
  CandidateList<TypeParam> list(w, h, 0, 0, slots, 1, 0);
  std::vector<std::vector<Candidate>> offered[2];
  for (auto& o : offered) o.assign(w * h, {});
  // A reset before each pass must fully empty the list, and the pass offset swaps which arrivals
  // go to which sub-list.
  for (int pass = 0; pass < 2; ++pass) {  // the second pass after a reset
    ASSERT_EQ(list.reset(0, kAllSlots), 1);
    for (auto& o : offered)
      for (auto& v : o) v.clear();
    for (int a = 0; a < arrivals; ++a) {
      PlaneBuf<TypeParam> e(w, h), p(w, h), s(w, h);
      const int sub = (a + pass) % 2;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          Candidate c;
          // About one in thirteen candidates carries the empty error, which must never occupy a
          // slot.
          c.error = small(rng) == 12 ? this->kEmpty : small(rng);
          c.second = value(rng);
          c.pred[0] = value(rng);
          // The arrival index lets the sorting reference keep equal errors in arrival order.
          c.order = a;
          e.at(x, y) = static_cast<TypeParam>(c.error);
          s.at(x, y) = static_cast<TypeParam>(c.second);
          p.at(x, y) = static_cast<TypeParam>(c.pred[0]);
          offered[sub][y * w + x].push_back(c);
        }
      // Sub-list 0 owns slots 0..split-1 and sub-list 1 owns the rest.
      if (sub == 0)
        ASSERT_EQ(list.insert(e, p, s, 0, split - 1), 1);
      else
        ASSERT_EQ(list.insert(e, p, s, split, kAllSlots), 1);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto a = vxtest::keptBySorting(offered[0][y * w + x], split, this->kEmpty);
        const auto b = vxtest::keptBySorting(offered[1][y * w + x], slots - split, this->kEmpty);
        // Expected slots are sub-list 0's kept candidates followed by sub-list 1's.
        std::vector<Candidate> expect = a;
        expect.insert(expect.end(), b.begin(), b.end());
        for (int k = 0; k < slots; ++k) {
          SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " slot " << k);
          EXPECT_EQ(list.error[k].at(x, y), expect[k].error);
          if (expect[k].order < 0) continue;  // an empty slot's other planes are not defined
          EXPECT_EQ(list.secondError[k].at(x, y), expect[k].second);
          EXPECT_EQ(list.prediction[k].at(x, y), expect[k].pred[0]);
        }
      }
  }
}

// A slot count outside 1..12 gives a list that refuses everything.
TYPED_TEST(CandidateListTyped, SlotCountOutsideRangeIsRefused) {
  for (int n : {0, -1, 13, 1000}) {
    SCOPED_TRACE(n);
    // The count of live image blocks before and after construction shows whether the invalid list
    // allocated anything.
    const long live = prim::fault::liveImageBlocks();
    CandidateList<TypeParam> list(4, 4, 0, 0, n, 1, 1);
    EXPECT_FALSE(list.valid());
    EXPECT_EQ(prim::fault::liveImageBlocks(), live);  // nothing allocated
    PlaneBuf<TypeParam> p = flat<TypeParam>(4, 4, 1);
    EXPECT_EQ(list.insert(p, p, p), 0);
    EXPECT_EQ(list.clampPredictions(p, p), 0);
    EXPECT_EQ(list.reset(), 0);
    EXPECT_EQ(list.finalise(10.f, 0.5f, p, nullptr), 0);
    // The refused finalise left the output untouched.
    EXPECT_EQ(vxtest::samples(p), (std::vector<TypeParam>(16, 1)));
  }
}

// Caller planes that do not cover the block are refused, nothing written.
TYPED_TEST(CandidateListTyped, SmallCallerPlanesAreRefused) {
  // Origin (2, 1) with a 4 x 3 block, so the output must be at least 6 x 4.
  CandidateList<TypeParam> list(4, 3, 2, 1, 2, 1, 1);
  PlaneBuf<TypeParam> good = flat<TypeParam>(4, 3, 5), narrow = flat<TypeParam>(3, 3, 5), low = flat<TypeParam>(4, 2, 5);
  PlaneBuf<TypeParam> unheld(4, 3);
  unheld.release();
  // The plane has a size but no pixel data, and it must be refused like an undersized one.
  unheld.width = 4;  // a size without pixels, as a failed allocation leaves it
  unheld.height = 3;
  EXPECT_EQ(list.insert(narrow, good, good), 0);
  EXPECT_EQ(list.insert(good, low, good), 0);
  EXPECT_EQ(list.insert(good, good, narrow), 0);
  EXPECT_EQ(list.insert(unheld, good, good), 0);
  EXPECT_EQ(list.error[0].at(0, 0), this->kEmpty);
  EXPECT_EQ(list.clampPredictions(good, narrow), 0);
  // Output must reach origin + size: 6 x 4.
  PlaneBuf<TypeParam> out = flat<TypeParam>(5, 4, 9), fits = flat<TypeParam>(6, 4, 9);
  EXPECT_EQ(list.finalise(10.f, 0.5f, out, nullptr), 0);
  EXPECT_EQ(vxtest::samples(out), (std::vector<TypeParam>(20, 9)));
  // A reference plane narrower than the block is refused too.
  EXPECT_EQ(list.finalise(10.f, 0.5f, fits, &narrow), 0);
  EXPECT_EQ(list.finalise(10.f, 0.5f, fits, &good), 1);
  // A second error plane is not read (nor checked) without hasSecondError.
  CandidateList<TypeParam> single(4, 3, 0, 0, 2, 0, 0);
  // Without a second-error flag, the plane without data passed as the second error is accepted.
  EXPECT_EQ(single.insert(good, good, unheld), 1);
}

TYPED_TEST(CandidateListTyped, BadScalesAndPriorWeightsAreRefused) {
  CandidateList<TypeParam> list(2, 2, 0, 0, 1, 0, 0);
  this->offer(list, 0, 100, 0);
  PlaneBuf<TypeParam> out = flat<TypeParam>(2, 2, 40);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The scale must be a positive number; zero, negative and NaN are refused.
  for (float s : {0.f, -5.f, nan}) EXPECT_EQ(list.finalise(s, 0.5f, out, nullptr), 0);
  // The prior weight must be finite; 0 itself is accepted in ZeroWeightsKeepOldValue.
  for (float p : {nan, inf, -inf}) EXPECT_EQ(list.finalise(10.f, p, out, nullptr), 0);
  EXPECT_EQ(vxtest::samples(out), (std::vector<TypeParam>(4, 40)));
}

TYPED_TEST(CandidateListTyped, EmptyBlocksDoNothing) {
  struct Size { int w, h; };
  // A block with a zero side gives a valid list that allocates no slot planes, and every operation
  // succeeds on empty planes.
  for (Size size : {Size{0, 4}, Size{4, 0}, Size{0, 0}}) {
    CandidateList<TypeParam> list(size.w, size.h, 1, 1, 3, 1, 1);
    EXPECT_TRUE(list.valid());
    EXPECT_EQ(list.error[0].data, nullptr);
    PlaneBuf<TypeParam> none;
    EXPECT_EQ(list.insert(none, none, none), 1);
    EXPECT_EQ(list.clampPredictions(none, none), 1);
    EXPECT_EQ(list.reset(), 1);
    EXPECT_EQ(list.finalise(10.f, 0.5f, none, nullptr), 1);
  }
}

TYPED_TEST(CandidateListTyped, NegativeSizeThrows) {
  using L = CandidateList<TypeParam>;
  // A negative size throws rather than yielding an invalid list.
  EXPECT_THROW(L(-2, 3, 0, 0, 2, 1, 1), vx::MemoryException);
}

// Every allocation of the constructor can fail; what was allocated goes back.
TYPED_TEST(CandidateListTyped, EachAllocationFailureThrowsAndLeaksNothing) {
  struct Case { int slots, second, keep, allocations; };
  // 6 allocations for the block, plus 2 per slot (3 with a second error), plus 1 for the weight
  // sum: 16, 30 and 9.
  for (Case c : {Case{3, 1, 1, 6 + 3 * 3 + 1}, Case{12, 0, 0, 6 + 2 * 12}, Case{1, 1, 0, 6 + 3}}) {
    SCOPED_TRACE(c.slots);
    const int n = vxtest::expectEachAllocationFailureThrows(
        [&] { CandidateList<TypeParam> list(6, 5, 0, 0, c.slots, c.second, c.keep); });
    EXPECT_EQ(n, c.allocations);
  }
}

// ---- 16-bit finalise ----

class ShortFinalise : public kltest::LeakChecked {
 protected:
  // One 1 x 1 list with one slot (error e, prediction p) and a weight sum;
  // finalise with (s, w0) on an output of value old; returns the output.
  static int blendOne(int e, int p, int old, float s, float w0, int* weightSum = nullptr) {
    // One slot, no second error, weight sum kept, so the weight comes from the slot's error.
    CandidateList<int16_t> list(1, 1, 0, 0, 1, 0, 1);
    list.insert(flat<int16_t>(1, 1, e), flat<int16_t>(1, 1, p), flat<int16_t>(1, 1, 0));
    PlaneBuf<int16_t> out = flat<int16_t>(1, 1, old);
    EXPECT_EQ(list.finalise(s, w0, out, nullptr), 1);
    if (weightSum) *weightSum = list.weightSum.at(0, 0);
    return out.at(0, 0);
  }
};

// The weight of an error, read back as the weight sum of a one-slot list
// (weight x 32767), against the curve.
TEST_F(ShortFinalise, CurveWeights) {
  struct Case { int error; double weight; };
  const Case cases[] = {{50, 0.7788}, {75, 0.57334}, {1, 0.998517}, {0, 0.998517}, {100, 0.36788},
                        {500, 1.3888e-11}, {32767, 1.2927e-11}, {125, 0.20961}, {20, 0.95858}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // An error of 0 is weighed as 1.
    EXPECT_NEAR(vxtest::shortCurveWeight(std::max(c.error, 1), 100.0), c.weight, 2e-6);
    int ws = -1;
    // A prior weight of 1 keeps the prior's share apart from the weight sum.
    blendOne(c.error == 32767 ? 32766 : c.error, 0, 0, 100.f, 1.f, &ws);
    // The weight sum holds the weight scaled by 32767, to within 1.
    EXPECT_NEAR(ws, c.weight * 32767, 1.0);
  }
}

// The list's own curve evaluation agrees bit for bit with the image
// primitives' piecewise-linear lookup over every error a short list can
// weigh, for small, usual and very large scales.
TEST(ShortCurve, AgreesWithPiecewiseLinearLookup) {
  std::vector<float> errors;
  for (int e = 0; e <= 32767; ++e) errors.push_back(static_cast<float>(e));
  const int n = static_cast<int>(errors.size());
  // Scales from below 1 up to infinity, each run over every error 0..32767.
  for (float s : {0.3f, 1.f, 7.f, 100.f, 1280.f, 6553.6f, 26000.f, 30000.f, 1e30f,
                  std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(s);
    float levels[vx::detail::kShortCurvePoints];
    vx::detail::shortCurveLevels(s, levels);
    // The level table is checked at two pinned entries: index 4 carries the scale, and index 12
    // the same value for every scale.
    EXPECT_EQ(levels[4], s);
    EXPECT_EQ(levels[12], 131072.f);
    std::vector<float> ours(n), lookup(n);
    vx::detail::applyShortCurve(errors.data(), ours.data(), n, levels);
    // One row holding all n errors, so the step is the byte length of that row.
    const int32_t step = n * static_cast<int32_t>(sizeof(float));
    ASSERT_EQ(prim::lutLinear_32f(errors.data(), step, lookup.data(), step, vx::makeRoiSize(n, 1),
                                  vx::detail::kShortCurveValues, levels, vx::detail::kShortCurvePoints),
              prim::kOk);
    // Exact float equality, not a tolerance.
    for (int e = 0; e < n; ++e) ASSERT_EQ(ours[e], lookup[e]) << e;
  }
}

TEST_F(ShortFinalise, HandExamples) {
  // (0.5 x 1000 + 0.7788 x 2000) / 1.2788 = 1609.0
  EXPECT_EQ(blendOne(50, 2000, 1000, 100.f, 0.5f), 1609);
  // All slots empty: weights about 1.29e-11 against 0.5: the old value stays.
  CandidateList<int16_t> list(3, 2, 0, 0, 3, 1, 0);
  PlaneBuf<int16_t> out(3, 2);
  // Values include negatives, which an untouched output must keep.
  vxtest::fill(out, [](int x, int y) { return 100 * x + 7 * y - 50; });
  const auto before = vxtest::samples(out);
  // The prior weight 0.5 outweighs three weights near 1.3e-11, so every pixel rounds back to its
  // old value.
  EXPECT_EQ(list.finalise(100.f, 0.5f, out, nullptr), 1);
  EXPECT_EQ(vxtest::samples(out), before);
}

// Three candidates weighed at error 0 (which counts as 1): 32718.
TEST_F(ShortFinalise, WeightSumIsMeanOverAllSlots) {
  CandidateList<int16_t> list(2, 2, 0, 0, 3, 1, 1);
  for (int k = 0; k < 3; ++k)
    list.insert(flat<int16_t>(2, 2, k), flat<int16_t>(2, 2, 500), flat<int16_t>(2, 2, 0));
  PlaneBuf<int16_t> out = flat<int16_t>(2, 2, 0);
  EXPECT_EQ(list.finalise(100.f, 0.5f, out, nullptr), 1);
  for (int v : vxtest::samples(list.weightSum)) EXPECT_EQ(v, 32718);
  // Only two of the three slots blended: the divisor is still 3.
  EXPECT_EQ(list.finalise(100.f, 0.5f, out, nullptr, 1, kAllSlots), 1);
  for (int v : vxtest::samples(list.weightSum)) EXPECT_EQ(v, std::lround(2 * 0.998517 * 32767 / 3));
}

// The second error decides the weight and the reference is subtracted
// (saturated, then at least 1).
TEST_F(ShortFinalise, SecondErrorMinusReferenceDecidesWeight) {
  struct Case { int second, reference; double weighing; };
  // 80 - 30 = 50. 30 - 80 is negative and floors to 1. -32768 - 32767 saturates, then floors to 1.
  // 32767 + 32768 saturates to 32767. 120 - 20 = 100.
  const Case cases[] = {{80, 30, 50}, {30, 80, 1}, {-32768, 32767, 1}, {32767, -32768, 32767}, {120, 20, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.second << " - " << c.reference);
    CandidateList<int16_t> list(1, 1, 0, 0, 1, 1, 0);
    list.insert(flat<int16_t>(1, 1, 0), flat<int16_t>(1, 1, 3000), flat<int16_t>(1, 1, c.second));
    PlaneBuf<int16_t> out = flat<int16_t>(1, 1, 1000), ref = flat<int16_t>(1, 1, c.reference);
    EXPECT_EQ(list.finalise(100.f, 0.5f, out, &ref), 1);
    const double wk = vxtest::shortCurveWeight(c.weighing, 100);
    EXPECT_NEAR(out.at(0, 0), (0.5 * 1000 + wk * 3000) / (0.5 + wk), 0.5001);
  }
}

// finalise writes only the block at the origin and leaves the slots as they
// are, so a second call blends the same candidates again.
TEST_F(ShortFinalise, WritesOnlyTheBlockAndKeepsSlots) {
  // A 2 x 2 block at origin (3, 1) inside a 6 x 4 output; error 0 weighs as 1.
  CandidateList<int16_t> list(2, 2, 3, 1, 1, 0, 0);
  list.insert(flat<int16_t>(2, 2, 0), flat<int16_t>(2, 2, 8000), flat<int16_t>(2, 2, 0));
  PlaneBuf<int16_t> out = flat<int16_t>(6, 4, 100);
  // In 16-bit lists the prior weight enters the blend as given; 1 here.
  EXPECT_EQ(list.finalise(100.f, 1.f, out, nullptr), 1);
  const double w = vxtest::shortCurveWeight(1, 100);
  const int once = static_cast<int>(std::lround((100 + w * 8000) / (1 + w)));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 3 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(out.at(x, y), inside ? once : 100) << x << "," << y;
    }
  EXPECT_EQ(list.finalise(100.f, 1.f, out, nullptr), 1);
  // The second blend takes the first result as its old value, showing the slot still holds 8000.
  EXPECT_NEAR(out.at(3, 1), (once + w * 8000) / (1 + w), 0.5001);
}

// Random lists against the blend formula computed in double.
TEST_F(ShortFinalise, MatchesDoubleReference) {
  const int w = 6, h = 4, n = 4;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> err(0, 400), val(0, 32767), refd(-50, 50);
  CandidateList<int16_t> list(w, h, 1, 2, n, 1, 1);
  for (int a = 0; a < 6; ++a) {
    PlaneBuf<int16_t> e(w, h), p(w, h), s(w, h);
    vxtest::fill(e, [&](int, int) { return err(rng); });
    vxtest::fill(p, [&](int, int) { return val(rng); });
    vxtest::fill(s, [&](int, int) { return err(rng); });
    list.insert(e, p, s);
  }
  PlaneBuf<int16_t> out(w + 1, h + 2), ref(w, h);
  vxtest::fill(out, [&](int, int) { return val(rng); });
  vxtest::fill(ref, [&](int, int) { return refd(rng); });
  const auto before = vxtest::samples(out);
  const float s = 120.f, w0 = 0.3f;
  ASSERT_EQ(list.finalise(s, w0, out, &ref), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Index of pixel (x + 1, y + 2) in a plane w + 1 wide.
      double num = w0 * before[(y + 2) * (w + 1) + x + 1], den = w0, ws = 0;
      for (int k = 0; k < n; ++k) {
        // The 16-bit rule: second error minus reference, floored at 1.
        const int e = std::max(list.secondError[k].at(x, y) - ref.at(x, y), 1);
        const double wk = vxtest::shortCurveWeight(e, s);
        num += wk * list.prediction[k].at(x, y);
        den += wk;
        ws += wk;
      }
      EXPECT_NEAR(out.at(x + 1, y + 2), num / den, 0.51) << x << "," << y;
      // The weight sum is the mean weight over all n slots, scaled by 32767.
      EXPECT_NEAR(list.weightSum.at(x, y), ws * 32767 / n, 0.51);
    }
}

// ---- 8-bit finalise ----

class ByteFinalise : public kltest::LeakChecked {};

TEST(ByteWeightTable, FollowsTruncatedGaussian) {
  int32_t table[256];
  vx::detail::buildByteWeightTable(10.f, table);
  // The first eleven entries at scale 10 are pinned; from 24 on every entry is 0.
  const int first[] = {255, 252, 245, 233, 217, 198, 177, 156, 134, 113, 93};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(table[i], first[i]) << i;
  for (int i = 24; i < 256; ++i) EXPECT_EQ(table[i], 0) << i;
  for (float s : {0.5f, 3.f, 37.5f, 100.f, 1e6f}) {
    vx::detail::buildByteWeightTable(s, table);
    // Other scales, including very small and very large, must match the reference table entry for
    // entry.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], vxtest::byteTableWeight(i, s)) << s << " " << i;
  }
}

TEST_F(ByteFinalise, HandExamples) {
  // (1 x 100 + 255 x 200) / 256 = 199.61 -> 200.
  CandidateList<uint8_t> list(1, 1, 0, 0, 1, 0, 1);
  list.insert(flat<uint8_t>(1, 1, 0), flat<uint8_t>(1, 1, 200), flat<uint8_t>(1, 1, 0));
  PlaneBuf<uint8_t> out = flat<uint8_t>(1, 1, 100);
  EXPECT_EQ(list.finalise(10.f, 1.f / 255.f, out, nullptr), 1);
  EXPECT_EQ(out.at(0, 0), 200);
  // One slot at error 0 weighs 255, which is also its mean.
  EXPECT_EQ(list.weightSum.at(0, 0), 255);
  EXPECT_EQ(list.weightTable[0], 255);
  EXPECT_EQ(list.weightTable[255], 0);
}

// priorWeight 0 and every error at 24 or more (scale 10): every weight is 0,
// and the output keeps its old value.
TEST_F(ByteFinalise, ZeroWeightsKeepOldValue) {
  // Errors are 24, 74 and 124, all at least 24 so weighted 0 at scale 10; slot 1 stays empty.
  CandidateList<uint8_t> list(3, 1, 0, 0, 2, 0, 1);
  PlaneBuf<uint8_t> e(3, 1);
  vxtest::fill(e, [](int x, int) { return 24 + 50 * x; });
  list.insert(e, flat<uint8_t>(3, 1, 250), e);
  PlaneBuf<uint8_t> out = flat<uint8_t>(3, 1, 17);
  // With every weight 0 there is nothing to divide by, and the output keeps 17.
  EXPECT_EQ(list.finalise(10.f, 0.f, out, nullptr), 1);
  EXPECT_EQ(vxtest::samples(out), (std::vector<uint8_t>(3, 17)));
  EXPECT_EQ(vxtest::samples(list.weightSum), (std::vector<uint8_t>(3, 0)));
}

// The reference is subtracted with saturation at 0 and no lower bound of 1.
TEST_F(ByteFinalise, ReferenceSaturatesAtZero) {
  struct Case { int second, reference; int weighing; };
  // 30 - 30 = 0; 10 - 40 saturates to 0; 25 - 20 = 5; 255 - 0 = 255; 255 - 1 = 254.
  for (Case c : {Case{30, 30, 0}, Case{10, 40, 0}, Case{25, 20, 5}, Case{255, 0, 255}, Case{255, 1, 254}}) {
    SCOPED_TRACE(testing::Message() << c.second << " - " << c.reference);
    CandidateList<uint8_t> list(1, 1, 0, 0, 1, 1, 1);
    list.insert(flat<uint8_t>(1, 1, 0), flat<uint8_t>(1, 1, 240), flat<uint8_t>(1, 1, c.second));
    PlaneBuf<uint8_t> out = flat<uint8_t>(1, 1, 40), ref = flat<uint8_t>(1, 1, c.reference);
    EXPECT_EQ(list.finalise(60.f, 0.5f, out, &ref), 1);
    const int wk = vxtest::byteTableWeight(c.weighing, 60);
    EXPECT_EQ(list.weightSum.at(0, 0), wk);
    // The prior weight 0.5 becomes 127.5 against the table weight.
    EXPECT_NEAR(out.at(0, 0), (127.5 * 40 + wk * 240.0) / (127.5 + wk), 0.5001);
  }
}

TEST_F(ByteFinalise, MatchesDoubleReference) {
  const int w = 5, h = 6, n = 3;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> err(0, 60), val(0, 255);
  // No second error, so the weight comes from the error plane; e passed as the third plane is not
  // read.
  CandidateList<uint8_t> list(w, h, 2, 0, n, 0, 1);
  for (int a = 0; a < 5; ++a) {
    PlaneBuf<uint8_t> e(w, h), p(w, h);
    vxtest::fill(e, [&](int, int) { return err(rng); });
    vxtest::fill(p, [&](int, int) { return val(rng); });
    list.insert(e, p, e);
  }
  PlaneBuf<uint8_t> out(w + 2, h);
  vxtest::fill(out, [&](int, int) { return val(rng); });
  const auto before = vxtest::samples(out);
  const float s = 22.f, w0 = 0.2f;
  ASSERT_EQ(list.finalise(s, w0, out, nullptr), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double p = 255.0 * w0;
      // Index of pixel (x + 2, y) in a plane w + 2 wide.
      double num = p * before[y * (w + 2) + x + 2], den = p;
      for (int k = 0; k < n; ++k) {
        const int wk = vxtest::byteTableWeight(list.error[k].at(x, y), s);
        num += wk * list.prediction[k].at(x, y);
        den += wk;
      }
      EXPECT_NEAR(out.at(x + 2, y), num / den, 0.51) << x << "," << y;
      // Weight sum is the mean table weight over the n slots.
      EXPECT_NEAR(list.weightSum.at(x, y), (den - p) / n, 0.51);
    }
}

// The float blend gives the same samples on every vector path (rows of
// whole vectors and a tail; 8-bit and 16-bit lists with a reference).
template <class T>
std::vector<std::vector<T>> finaliseOnEveryPath(int top, int errTop, bool withReference) {
  const int w = 75, h = 5, n = 4;
  std::vector<std::vector<T>> results;
  // The lambda runs once per vector path; reseeding inside it gives every run identical input.
  vxtest::onEveryVectorPath([&] {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> err(0, errTop), val(0, top), refd(-20, 20);
    CandidateList<T> list(w, h, 1, 0, n, 1, 1);
    for (int a = 0; a < 6; ++a) {
      PlaneBuf<T> e(w, h), p(w, h), s2(w, h);
      vxtest::fill(e, [&](int, int) { return err(rng); });
      vxtest::fill(p, [&](int, int) { return val(rng); });
      vxtest::fill(s2, [&](int, int) { return err(rng); });
      list.insert(e, p, s2);
    }
    PlaneBuf<T> out(w + 1, h), ref(w, h);
    vxtest::fill(out, [&](int, int) { return val(rng); });
    // Reference values are floored at 0 so they fit an unsigned byte plane.
    vxtest::fill(ref, [&](int, int) { return std::max(0, refd(rng)); });
    // A larger scale for 16-bit lists because their errors range up to 900.
    EXPECT_EQ(list.finalise(sizeof(T) == 1 ? 20.f : 300.f, 0.3f, out, withReference ? &ref : nullptr), 1);
    results.push_back(vxtest::samples(out));
    // Each path adds two entries: the output samples, then the weight sums.
    results.push_back(vxtest::samples(list.weightSum));
  });
  return results;
}

TEST(FinaliseVectorPaths, SameSamplesOnEveryPath) {
  for (bool withReference : {false, true}) {
    const auto bytes = finaliseOnEveryPath<uint8_t>(255, 80, withReference);
    const auto shorts = finaliseOnEveryPath<int16_t>(32767, 900, withReference);
    // Index i % 2 picks the first path's matching entry.
    for (size_t i = 2; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], bytes[i % 2]);
    for (size_t i = 2; i < shorts.size(); ++i) EXPECT_EQ(shorts[i], shorts[i % 2]);
  }
}

}  // namespace
