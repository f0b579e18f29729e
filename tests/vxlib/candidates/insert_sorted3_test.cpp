/*
 * Checks vx::insertSorted3_8u and _16s, which keep a per-pixel list of n error planes with
 * matching three-channel prediction planes, against a plain per-pixel list kept by insertRef.
 * Twelve patterned candidates with few distinct errors go in one by one, and every slot is then
 * compared. Single-pixel cases pin down ties, a one-slot list, the mask and n = 0. Mismatched
 * sizes or null arrays must return 0; accepted calls return 1.
 */
#include "candidates/insert_sorted3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;

// Per pixel, a list of (error, prediction id) kept as the rule says: the new
// candidate goes behind every entry with an error not above its own.
struct Entry {
  int error, id;
};
// upper_bound finds the first entry whose error is strictly above the new one, so the candidate
// lands behind all equal errors; the last entry is dropped to keep the length. Example: {10, 20,
// 20} with 15 gives {10, 15, 20}; with 20 the bound is the end and nothing changes.
void insertRef(std::vector<Entry>& list, Entry e) {
  auto it = std::upper_bound(list.begin(), list.end(), e, [](const Entry& a, const Entry& b) { return a.error < b.error; });
  // No entry above the new error means every kept entry is at least as good, so an error equal to
  // `empty` is never taken either.
  if (it == list.end()) return;
  list.insert(it, e);
  list.pop_back();
}

template <class T>
void checkAgainstSorting(int (*insert)(const PlaneBuf<T>&, PlaneBuf<T>*, const Plane3Buf<T>&, Plane3Buf<T>*, int32_t,
                                       PlaneBuf<uint8_t>&),
                         int empty, int levels) {
  const int w = 4, h = 3;
  for (int n : {1, 2, 3, 5}) {
    SCOPED_TRACE(n);
    std::vector<PlaneBuf<T>> errors(n);
    std::vector<Plane3Buf<T>> preds(n);
    // Every slot starts empty in both the planes and the reference: error `empty`, prediction -1.
    std::vector<std::vector<Entry>> ref(w * h, std::vector<Entry>(n, Entry{empty, -1}));
    for (int k = 0; k < n; ++k) {
      errors[k] = PlaneBuf<T>(w, h);
      preds[k] = Plane3Buf<T>(w, h);
      vxtest::fill(errors[k], [&](int, int) { return empty; });
      vxtest::fill(preds[k], [](int, int, int) { return -1; });
    }
    PlaneBuf<uint8_t> mask(w, h);
    // Few error levels, so that equal errors meet.
    for (int cand = 0; cand < 12; ++cand) {
      PlaneBuf<T> e(w, h);
      // The candidate prediction plane is one column wider than the error planes, and the insert
      // must still accept it.
      Plane3Buf<T> p(w + 1, h);
      // Errors are multiples of empty / levels below empty, for 8u with 5 levels 0, 51, 102, 153
      // or 204, so every candidate is real and ties are frequent.
      vxtest::fill(e, [&](int x, int y) { return (vxtest::pattern(x, y, cand) % levels) * (empty / levels); });
      // Channel c of candidate cand holds cand * 3 + c, so a slot's prediction names its
      // candidate; at most 35, it fits in a byte.
      vxtest::fill(p, [&](int c, int, int) { return cand * 3 + c; });
      ASSERT_EQ(insert(e, errors.data(), p, preds.data(), n, mask), 1);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) insertRef(ref[y * w + x], Entry{int(e.at(x, y)), cand});
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < n; ++k) {
          const Entry& r = ref[y * w + x][k];
          EXPECT_EQ(errors[k].at(x, y), r.error) << x << "," << y << " slot " << k;
          for (int c = 0; c < 3; ++c) EXPECT_EQ(preds[k].at(c, x, y), r.id < 0 ? -1 : r.id * 3 + c);
        }
  }
}

TEST(InsertSorted3, MatchesSortedInsertion) {
  {
    SCOPED_TRACE("8u");
    checkAgainstSorting<uint8_t>(vx::insertSorted3_8u, 255, 5);
  }
  {
    SCOPED_TRACE("16s");
    checkAgainstSorting<int16_t>(vx::insertSorted3_16s, 32767, 5);
  }
}

// Two slots both at error 40 and a new candidate of 40: it would go behind both, so nothing
// changes and the mask stays 0.
TEST(InsertSorted3, EqualErrorsAndSingleSlot) {
  PlaneBuf<uint8_t> errors[2] = {PlaneBuf<uint8_t>(1, 1), PlaneBuf<uint8_t>(1, 1)}, e(1, 1), mask(1, 1);
  Plane3Buf<uint8_t> preds[2] = {Plane3Buf<uint8_t>(1, 1), Plane3Buf<uint8_t>(1, 1)}, p(1, 1);
  for (int k = 0; k < 2; ++k) {
    errors[k].at(0, 0) = 40;
    for (int c = 0; c < 3; ++c) preds[k].at(c, 0, 0) = uint8_t(10 * k + c);
  }
  e.at(0, 0) = 40;
  vxtest::fill(p, [](int c, int, int) { return 200 + c; });
  ASSERT_EQ(vx::insertSorted3_8u(e, errors, p, preds, 2, mask), 1);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(errors[k].at(0, 0), 40);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(preds[k].at(c, 0, 0), 10 * k + c) << "all equal: unchanged";
  }
  EXPECT_EQ(mask.at(0, 0), 0);
  // n = 1 keeps the smaller of the two errors.
  e.at(0, 0) = 39;
  ASSERT_EQ(vx::insertSorted3_8u(e, errors, p, preds, 1, mask), 1);
  EXPECT_EQ(errors[0].at(0, 0), 39);
  EXPECT_EQ(preds[0].at(1, 0, 0), 201);
  EXPECT_EQ(errors[1].at(0, 0), 40) << "slot 1 lies outside a list of one";
  // The mask reads 255 where the candidate entered a slot.
  EXPECT_EQ(mask.at(0, 0), 255);
  e.at(0, 0) = 255;
  // A list of no slots is accepted.
  ASSERT_EQ(vx::insertSorted3_8u(e, errors, p, preds, 0, mask), 1);
}

TEST(InsertSorted3, Refusals) {
  PlaneBuf<uint8_t> errors[2] = {PlaneBuf<uint8_t>(3, 3), PlaneBuf<uint8_t>(3, 2)}, e(3, 3), mask(3, 3), small(2, 3);
  Plane3Buf<uint8_t> preds[2] = {Plane3Buf<uint8_t>(3, 3), Plane3Buf<uint8_t>(3, 3)}, p(3, 3);
  vx::PlaneBuf<uint8_t> before(3, 3);
  // With n = 1 only errors[0] is matched against e, so the 3x2 errors[1] does not count.
  EXPECT_EQ(vx::insertSorted3_8u(e, errors, p, preds, 1, mask), 1);
  EXPECT_EQ(vx::insertSorted3_8u(e, errors, p, preds, 2, mask), 0);  // slot 1 too small
  EXPECT_EQ(vx::insertSorted3_8u(e, errors, p, preds, 1, small), 0);
  EXPECT_EQ(vx::insertSorted3_8u(e, nullptr, p, preds, 1, mask), 0);
  EXPECT_EQ(vx::insertSorted3_8u(e, errors, p, nullptr, 1, mask), 0);
}

}  // namespace
