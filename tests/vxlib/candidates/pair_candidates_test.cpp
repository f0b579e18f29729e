/*
 * Checks that vx::PairCandidates, which forms pair predictions and inserts them into a
 * CandidateList in one call, leaves the list exactly as vx::predictPair followed by
 * CandidateList::insert would. This holds for both sample types, several block sizes and each
 * available vector path. The same run is also applied band by band through insertRows, with a
 * fresh object per band. A second test requires blocks outside their planes, a list of another
 * size and rows outside the block to return 0 and leave the list unchanged, while empty slot or
 * row ranges return 1.
 */
#include "candidates/pair_candidates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "candidates/candidate_list.h"
#include "candidates/predict_pair.h"
#include "planes/vector_path.h"
#include "tests/vxlib/plane_testing.h"
#include "tests/vxlib/prediction_reference.h"

namespace {

using vx::CandidateList;
using vx::PlaneBuf;

// The overloads pick the typed entry point so the template can call one name for both sample
// types.
int predictPairT(const PlaneBuf<uint8_t>& r, const PlaneBuf<uint8_t>& a, const PlaneBuf<uint8_t>& b, uint8_t w,
                 int rx, int ry, int ax, int ay, int bx, int by, PlaneBuf<uint8_t>& E, PlaneBuf<uint8_t>& P,
                 PlaneBuf<uint8_t>& S1, PlaneBuf<uint8_t>& S2) {
  return vx::predictPair_8u(r, a, b, w, rx, ry, ax, ay, bx, by, E, P, S1, S2);
}
int predictPairT(const PlaneBuf<int16_t>& r, const PlaneBuf<int16_t>& a, const PlaneBuf<int16_t>& b, int16_t w,
                 int rx, int ry, int ax, int ay, int bx, int by, PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& P,
                 PlaneBuf<int16_t>& S1, PlaneBuf<int16_t>& S2) {
  return vx::predictPair_16s(r, a, b, w, rx, ry, ax, ay, bx, by, E, P, S1, S2);
}

// Concatenates each slot's error, second error and prediction samples in slot order, so one vector
// comparison checks the whole list.
template <class T>
std::vector<T> listSamples(const CandidateList<T>& l) {
  std::vector<T> all;
  for (int k = 0; k < l.slotCount; ++k)
    for (const PlaneBuf<T>* p : {&l.error[k], &l.secondError[k], &l.prediction[k]}) {
      const auto s = vxtest::samples(*p);
      all.insert(all.end(), s.begin(), s.end());
    }
  return all;
}

// Frames whose 16-bit samples also run negative, so that differences
// saturate.
template <class T>
void frame(PlaneBuf<T>& p, int salt) {
  // Top is 255 or 32767 with a spread per type; for 16 bits, every third row then has every other
  // column negated, starting at column salt % 2.
  predref::scene(p, salt, std::is_same_v<T, uint8_t> ? 255 : 32767, std::is_same_v<T, uint8_t> ? 60 : 9000);
  if constexpr (std::is_same_v<T, int16_t>)
    for (int y = 0; y < p.height; y += 3)
      for (int x = salt % 2; x < p.width; x += 2) p.at(x, y) = int16_t(-p.at(x, y));
}

struct PairCandidate {
  int ax, ay, bx, by, weight, first, last;
  bool same;  // both blocks from frame A
};

// A run of candidates into a six-slot list equals predictPair + insert of
// each, on every vector path.
template <class T>
void checkAgainstPredictAndInsert() {
  struct Size { int w, h; };
  const Size sizes[] = {{37, 29}, {70, 11}, {5, 5}, {4, 7}, {7, 4}, {2, 3}, {1, 1}, {33, 2}};
  // The first three candidates fill slots 0..2 with both blocks from A, the next four slots 3..5
  // with B from frame B; the last asks for slots -4..99, wider than the list, and both paths must
  // still accept it with the same result.
  const PairCandidate run[] = {{3, 4, 5, 2, 64, 0, 2, true},  {4, 4, 4, 4, 83, 0, 2, true},  {2, 6, 6, 2, 128, 0, 2, true},
                           {1, 2, 7, 6, 64, 3, 5, false}, {5, 5, 3, 3, 64, 3, 5, false}, {0, 0, 8, 8, 100, 3, 5, false},
                           {4, 3, 4, 5, 64, 3, 5, false}, {3, 3, 5, 5, 200, -4, 99, false}};
  for (vx::VectorPath path : {vx::VectorPath::Baseline, vx::VectorPath::Wide}) {
    if (!vx::vectorPathAvailable(path)) continue;
    // The chosen path is kept and set back once all sizes have run.
    const vx::VectorPath picked = vx::vectorPath();
    vx::setVectorPath(path);
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << (path == vx::VectorPath::Wide ? " wide" : ""));
      // Frames are 9 larger than the block each way, so the reference at (4, 4) and blocks at
      // offsets up to 8 stay inside.
      PlaneBuf<T> ref(s.w + 9, s.h + 9), fa(s.w + 9, s.h + 9), fb(s.w + 9, s.h + 9);
      frame(ref, 1);
      frame(fa, 2);
      frame(fb, 3);
      CandidateList<T> expected(s.w, s.h, 0, 0, 6, 1, 0), got(s.w, s.h, 0, 0, 6, 1, 0),
          banded(s.w, s.h, 0, 0, 6, 1, 0);
      PlaneBuf<T> E(s.w, s.h), P(s.w, s.h), S1(s.w, s.h), S2(s.w, s.h);
      // One object serves the whole run, so whatever it keeps between calls must not change the
      // lists.
      vx::PairCandidates<T> candidates(s.w, s.h);
      for (const PairCandidate& c : run) {
        const PlaneBuf<T>& b = c.same ? fa : fb;
        ASSERT_EQ(predictPairT(ref, fa, b, T(c.weight), 4, 4, c.ax, c.ay, c.bx, c.by, E, P, S1, S2), 1);
        // Only E, P and S1 enter the list; S2 is not passed on.
        ASSERT_EQ(expected.insert(E, P, S1, c.first, c.last), 1);
        ASSERT_EQ(candidates.insert(got, ref, 4, 4, fa, c.ax, c.ay, b, c.bx, c.by, T(c.weight), c.first, c.last), 1);
        ASSERT_EQ(listSamples(got), listSamples(expected)) << "weight " << c.weight;
        // Three bands of rows, each by its own object, give the same list.
        const int cuts[] = {0, s.h / 3, s.h / 3 + 1, s.h};
        for (int band = 0; band < 3; ++band) {
          vx::PairCandidates<T> part(s.w, s.h);
          ASSERT_EQ(part.insertRows(banded, ref, 4, 4, fa, c.ax, c.ay, b, c.bx, c.by, T(c.weight), c.first, c.last,
                                    cuts[band], cuts[band + 1]),
                    1);
        }
        // banded accumulates over the whole run, so it is compared after each candidate, just like
        // got.
        ASSERT_EQ(listSamples(banded), listSamples(expected)) << "in bands, weight " << c.weight;
      }
    }
    vx::setVectorPath(picked);
  }
}

class PairCandidatesTest : public kltest::LeakChecked {};

TEST_F(PairCandidatesTest, ListsEqualThoseOfPredictPairAndInsert) {
  checkAgainstPredictAndInsert<uint8_t>();
  checkAgainstPredictAndInsert<int16_t>();
}

TEST_F(PairCandidatesTest, BlocksOutsideTheirPlanesAnotherListSizeOrRowsOutsideAreRefused) {
  PlaneBuf<uint8_t> ref(20, 20), fa(20, 20), fb(20, 20);
  frame(ref, 1);
  frame(fa, 2);
  frame(fb, 3);
  CandidateList<uint8_t> list(10, 10, 0, 0, 3, 1, 0), other(9, 10, 0, 0, 3, 1, 0);
  vx::PairCandidates<uint8_t> candidates(10, 10);
  const auto before = listSamples(list);
  // Each of the next six calls breaks one rule; here the reference block at x = 11 with width 10
  // runs past the 20-wide plane.
  EXPECT_EQ(candidates.insert(list, ref, 11, 0, fa, 0, 0, fb, 0, 0, 64, 0, 2), 0);
  EXPECT_EQ(candidates.insert(list, ref, 0, 0, fa, -1, 0, fb, 0, 0, 64, 0, 2), 0);
  EXPECT_EQ(candidates.insert(list, ref, 0, 0, fa, 0, 0, fb, 0, 11, 64, 0, 2), 0);
  // other is 9 wide while the object was built for 10.
  EXPECT_EQ(candidates.insert(other, ref, 0, 0, fa, 0, 0, fb, 0, 0, 64, 0, 2), 0);
  // Row ranges must lie within 0..10.
  EXPECT_EQ(candidates.insertRows(list, ref, 0, 0, fa, 0, 0, fb, 0, 0, 64, 0, 2, -1, 4), 0);
  EXPECT_EQ(candidates.insertRows(list, ref, 0, 0, fa, 0, 0, fb, 0, 0, 64, 0, 2, 4, 11), 0);
  EXPECT_EQ(listSamples(list), before);
  EXPECT_EQ(candidates.insert(list, ref, 10, 10, fa, 10, 10, fb, 10, 10, 64, 2, 1), 1) << "an empty slot range";
  EXPECT_EQ(candidates.insertRows(list, ref, 0, 0, fa, 0, 0, fb, 0, 0, 64, 0, 2, 5, 5), 1) << "no rows";
  EXPECT_EQ(listSamples(list), before);
}

}  // namespace
