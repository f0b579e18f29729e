/*
 * Tests CandidateList3, where insertion order is decided by single error planes, as in the 8-bit
 * list, but each slot's prediction has three planes. Constructor allocation, luma-driven clamping
 * that copies all three bound samples, tie handling and the finalise weighting are checked by
 * hand. A randomized run then requires plane 0 to match CandidateList<uint8_t> exactly, and
 * requires chroma to blend with luma's weights. The last test checks that undersized caller planes
 * are refused without writing.
 */
#include "candidates/candidate_list3.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/vxlib/candidates/candidate_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::CandidateList;
using vx::CandidateList3;
using vx::kAllSlots;
using vx::Plane3Buf;
using vx::PlaneBuf;

class CandidateList3Test : public kltest::LeakChecked {};

PlaneBuf<uint8_t> flat(int w, int h, int v) {
  PlaneBuf<uint8_t> p(w, h);
  vxtest::fill(p, [v](int, int) { return v; });
  return p;
}
Plane3Buf<uint8_t> flat3(int w, int h, int y, int cb, int cr) {
  Plane3Buf<uint8_t> p(w, h);
  const int v[3] = {y, cb, cr};
  vxtest::fill(p, [&](int k, int, int) { return v[k]; });
  return p;
}
std::vector<int> pixel3(const Plane3Buf<uint8_t>& p, int x, int y) {
  return {p.at(0, x, y), p.at(1, x, y), p.at(2, x, y)};
}

TEST_F(CandidateList3Test, ConstructorAllocatesThreePlaneRecords) {
  // Arguments in the order the single-plane test pins them: width, height, origin x and y, slot
  // count, second-error flag, weight-sum flag.
  CandidateList3 list(6, 4, 32, 32, 3, 1, 1);
  EXPECT_EQ(list.sum.width, 6);
  EXPECT_NE(list.sum.plane[2], nullptr);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(list.prediction[k].plane[0], nullptr);
    // A fresh slot holds the empty error 255 in both error planes.
    for (int v : vxtest::samples(list.error[k])) EXPECT_EQ(v, 255);
    for (int v : vxtest::samples(list.secondError[k])) EXPECT_EQ(v, 255);
  }
  // Only three slots are allocated; the fourth prediction record has no planes.
  EXPECT_EQ(list.prediction[3].plane[0], nullptr);
  EXPECT_EQ(list.weightSum.width, 6);  // one plane for the three
  const int n = vxtest::expectEachAllocationFailureThrows([] { CandidateList3 l(6, 4, 0, 0, 3, 1, 1); });
  // 16 allocations, the same total the single-plane list makes with three slots, a second error
  // and a weight sum; each one must be able to fail and throw.
  EXPECT_EQ(n, 6 + 3 * 3 + 1);
}

// Luma decides; the bound's three samples replace the prediction's.
TEST_F(CandidateList3Test, ClampDecidesOnLumaAndCopiesAllPlanes) {
  CandidateList3 list(2, 1, 0, 0, 1, 1, 0);
  Plane3Buf<uint8_t> pred(2, 1);
  const int values[2][3] = {{120, 90, 160}, {105, 200, 10}};
  vxtest::fill(pred, [&](int k, int x, int) { return values[x][k]; });
  PlaneBuf<uint8_t> e = flat(2, 1, 3);
  ASSERT_EQ(list.insert(e, pred, e), 1);
  // Pixel 0 has luma 120 above upper 110, so it takes all of upper (110, 70, 70). Pixel 1 has luma
  // 105 within bounds, so its chroma 200 and 10 stay even though they lie outside the chroma
  // bounds.
  ASSERT_EQ(list.clampPredictions(flat3(2, 1, 100, 50, 50), flat3(2, 1, 110, 70, 70)), 1);
  EXPECT_EQ(pixel3(list.prediction[0], 0, 0), (std::vector<int>{110, 70, 70}));
  EXPECT_EQ(pixel3(list.prediction[0], 1, 0), (std::vector<int>{105, 200, 10}));
  // Below the lower luma: all three from lower; lower above upper wins.
  ASSERT_EQ(list.clampPredictions(flat3(2, 1, 130, 1, 2), flat3(2, 1, 125, 3, 4)), 1);
  EXPECT_EQ(pixel3(list.prediction[0], 1, 0), (std::vector<int>{130, 1, 2}));
}

TEST_F(CandidateList3Test, EqualErrorLeavesOneSlotListUnchanged) {
  CandidateList3 list(2, 2, 0, 0, 1, 1, 0);
  ASSERT_EQ(list.insert(flat(2, 2, 9), flat3(2, 2, 10, 20, 30), flat(2, 2, 1)), 1);
  // In a one-slot list, an error equal to the held one does not displace it, so the first
  // prediction and second error 1 remain.
  ASSERT_EQ(list.insert(flat(2, 2, 9), flat3(2, 2, 40, 50, 60), flat(2, 2, 2)), 1);
  EXPECT_EQ(pixel3(list.prediction[0], 1, 1), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(list.secondError[0].at(1, 1), 1);
  // A strictly smaller error, 8 against 9, does replace the slot.
  ASSERT_EQ(list.insert(flat(2, 2, 8), flat3(2, 2, 40, 50, 60), flat(2, 2, 2)), 1);
  EXPECT_EQ(pixel3(list.prediction[0], 0, 1), (std::vector<int>{40, 50, 60}));
}

// (1 x old + 255 x prediction) / 256 per plane, one weight for all three.
TEST_F(CandidateList3Test, FinaliseHandExample) {
  CandidateList3 list(1, 1, 0, 0, 3, 1, 1);
  ASSERT_EQ(list.insert(flat(1, 1, 0), flat3(1, 1, 200, 100, 150), flat(1, 1, 0)), 1);
  Plane3Buf<uint8_t> out = flat3(1, 1, 100, 128, 128);
  // A prior weight of 1/255 gives the old value a weight of 1 against 255 at error 0. Cb is (128 +
  // 255 x 100) / 256 = 100.1, giving 100, and Cr is (128 + 255 x 150) / 256 = 149.9, giving 150.
  ASSERT_EQ(list.finalise(10.f, 1.f / 255.f, out, nullptr), 1);
  EXPECT_EQ(pixel3(out, 0, 0), (std::vector<int>{200, 100, 150}));
  // The two empty slots weigh 0: the mean over three slots is 255 / 3.
  EXPECT_EQ(list.weightSum.at(0, 0), 85);
}

// Plane 0 of a three-plane list behaves as the 8-bit list, and the chroma
// of every kept candidate travels with its luma.
TEST_F(CandidateList3Test, MatchesSinglePlaneListAndCarriesChroma) {
  const int w = 6, h = 5, n = 4;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> err(0, 40), val(0, 255);
  // Both lists get identical errors, second errors, luma and slot ranges, so any difference comes
  // from the three-plane handling.
  CandidateList3 list3(w, h, 1, 1, n, 1, 1);
  CandidateList<uint8_t> list1(w, h, 1, 1, n, 1, 1);
  Plane3Buf<uint8_t> lo(w, h), hi(w, h);
  PlaneBuf<uint8_t> lo1(w, h), hi1(w, h);
  vxtest::fill(lo, [](int k, int x, int y) { return 40 + 3 * x + k + y; });
  vxtest::fill(hi, [](int k, int x, int y) { return 190 - 5 * y + k + x; });
  vxtest::fill(lo1, [](int x, int y) { return 40 + 3 * x + y; });
  vxtest::fill(hi1, [](int x, int y) { return 190 - 5 * y + x; });
  for (int a = 0; a < 9; ++a) {
    PlaneBuf<uint8_t> e(w, h), s(w, h), p1(w, h);
    Plane3Buf<uint8_t> p3(w, h);
    vxtest::fill(e, [&](int, int) { return err(rng); });
    vxtest::fill(s, [&](int, int) { return err(rng); });
    // Chroma is a function of luma and arrival, so it can be checked later.
    vxtest::fill(p3, [&](int, int, int) { return 0; });
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int luma = val(rng);
        p3.at(0, x, y) = static_cast<uint8_t>(luma);
        // Chroma depends on luma and on the arrival index a, so after sorting, each kept luma
        // still shows which arrival its chroma came from.
        p3.at(1, x, y) = static_cast<uint8_t>((luma + 17 * a) % 256);
        p3.at(2, x, y) = static_cast<uint8_t>((luma * 3 + a) % 256);
        p1.at(x, y) = static_cast<uint8_t>(luma);
      }
    // Arrivals 0, 3 and 6 may only enter from slot 2 onward, which exercises slot ranges as well.
    const int first = a % 3 == 0 ? 2 : 0;
    ASSERT_EQ(list3.insert(e, p3, s, first), 1);
    ASSERT_EQ(list1.insert(e, p1, s, first), 1);
    // Clamping once, after arrival 5, means the later arrivals meet already clamped slots.
    if (a == 5) {
      ASSERT_EQ(list3.clampPredictions(lo, hi), 1);
      ASSERT_EQ(list1.clampPredictions(lo1, hi1), 1);
    }
  }
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(vxtest::samples(list3.error[k]), vxtest::samples(list1.error[k]));
    EXPECT_EQ(vxtest::samples(list3.secondError[k]), vxtest::samples(list1.secondError[k]));
    // Only luma is compared slot by slot; chroma is checked through the blend below.
    EXPECT_EQ(vxtest::samples(list3.prediction[k], 0), vxtest::samples(list1.prediction[k]));
  }
  // The output is one pixel larger each way because the list's origin is (1, 1).
  Plane3Buf<uint8_t> out(w + 1, h + 1);
  PlaneBuf<uint8_t> out1(w + 1, h + 1), ref(w, h);
  vxtest::fill(out, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  vxtest::fill(out1, [](int x, int y) { return vxtest::pattern(x, y, 0); });
  vxtest::fill(ref, [](int x, int y) { return (x + y) % 7; });
  // The chroma before finalise is needed as the old value in the reference blend.
  const auto before1 = vxtest::samples(out, 1), before2 = vxtest::samples(out, 2);
  ASSERT_EQ(list3.finalise(15.f, 0.25f, out, &ref), 1);
  ASSERT_EQ(list1.finalise(15.f, 0.25f, out1, &ref), 1);
  EXPECT_EQ(vxtest::samples(out, 0), vxtest::samples(out1));
  EXPECT_EQ(vxtest::samples(list3.weightSum), vxtest::samples(list1.weightSum));
  // The chroma planes blend with the luma's weights.
  for (int c = 1; c < 3; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double p = 255.0 * 0.25;
        const auto& before = c == 1 ? before1 : before2;
        // Index of pixel (x + 1, y + 1) in a plane w + 1 wide.
        double num = p * before[(y + 1) * (w + 1) + x + 1], den = p;
        for (int k = 0; k < n; ++k) {
          // The 8-bit rule: second error minus reference, floored at 0, looked up in the table for
          // scale 15.
          const int e = std::max(list3.secondError[k].at(x, y) - ref.at(x, y), 0);
          const int wk = vxtest::byteTableWeight(e, 15);
          num += wk * list3.prediction[k].at(c, x, y);
          den += wk;
        }
        EXPECT_NEAR(out.at(c, x + 1, y + 1), num / den, 0.51) << c << " " << x << "," << y;
      }
}

TEST_F(CandidateList3Test, RefusesSmallPlanes) {
  // 3 x 3 block at origin (1, 1), so finalise needs an output at least 4 x 4.
  CandidateList3 list(3, 3, 1, 1, 2, 1, 0);
  PlaneBuf<uint8_t> e = flat(3, 3, 1);
  EXPECT_EQ(list.insert(e, flat3(2, 3, 1, 1, 1), e), 0);
  EXPECT_EQ(list.clampPredictions(flat3(3, 3, 0, 0, 0), flat3(3, 2, 0, 0, 0)), 0);
  Plane3Buf<uint8_t> out = flat3(3, 4, 7, 7, 7);
  // A 3 x 4 output is one column too narrow for origin 1 plus width 3.
  EXPECT_EQ(list.finalise(10.f, 0.5f, out, nullptr), 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(vxtest::samples(out, c), std::vector<uint8_t>(12, 7));
  // The refused insert left slot 0 at the empty error.
  EXPECT_EQ(list.error[0].at(0, 0), 255);
}

}  // namespace
