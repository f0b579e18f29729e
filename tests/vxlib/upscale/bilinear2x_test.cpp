/*
 * Checks the 2x bilinear enlargers and the half-sample phase interpolators, for 8-bit and 16-bit
 * planes, against plain integer references built from avg. reference() rebuilds an enlargement
 * from its definition and checkEnlarge compares it over random regions, with a spare column and
 * row that must stay. phaseReference covers the single-plane phases over (W - 1) x (H - 1). The
 * three-plane forms are checked against three single-plane calls. Refused calls must leave their
 * destination untouched, and copying into an empty destination must throw when its allocation
 * fails.
 */
#include "upscale/bilinear2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;

class Bilinear : public kltest::LeakChecked {};

// (a + b) / 2 rounded half to even, in double.
int avg(int a, int b) { return int(std::nearbyint((a + b) / 2.0)); }

TEST_F(Bilinear, HandCheckedTwoByTwo) {
  PlaneBuf<uint8_t> s(2, 2), out(2, 2);
  vxtest::fill(s, [](int x, int y) { return y == 0 ? (x ? 20 : 10) : (x ? 41 : 30); });
  // Type 2 doubles both axes of the 1x1 region at (0,0): 10 is copied, the right half-sample is
  // avg(10, 20), the lower one avg(10, 30), and the diagonal averages the top pair's mean with the
  // bottom pair's.
  ASSERT_EQ(vx::bilinear2X_8u(s, 1, 1, 0, 0, out, 2), 1);
  EXPECT_EQ(out.at(0, 0), 10);
  EXPECT_EQ(out.at(1, 0), 15);
  EXPECT_EQ(out.at(0, 1), 20);
  EXPECT_EQ(out.at(1, 1), 26);  // avg(15, 36): 35.5 rounds to 36, 25.5 to 26
  // avg's tie rule on its own: 1.5 rounds up to 2, 0.5 down to 0.
  EXPECT_EQ(avg(1, 2), 2);
  EXPECT_EQ(avg(0, 1), 0);
}

// The definition, with the column right of the source and the row below it
// read as its last column and row.
template <class T>
std::vector<int> reference(const PlaneBuf<T>& s, int w, int h, int x, int y, int type) {
  // Indices past the last column or row are clamped to it, so a region touching the right or
  // bottom edge reads the edge sample twice as its neighbour.
  auto S = [&](int i, int j) { return int(s.at(std::min(i, s.width - 1), std::min(j, s.height - 1))); };
  // Type 1 doubles only the rows, type 2 doubles rows and columns.
  const int ow = type == 1 ? w : 2 * w;
  std::vector<int> out(size_t(ow) * 2 * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      // c is the copied sample and v the vertical half-sample between it and the sample below.
      const int c = S(x + i, y + j), v = avg(c, S(x + i, y + j + 1));
      if (type == 1) {
        out[size_t(2 * j) * ow + i] = c;
        out[size_t(2 * j + 1) * ow + i] = v;
        continue;
      }
      const int hr = avg(c, S(x + i + 1, y + j));
      out[size_t(2 * j) * ow + 2 * i] = c;
      out[size_t(2 * j) * ow + 2 * i + 1] = hr;
      out[size_t(2 * j + 1) * ow + 2 * i] = v;
      // The diagonal is built from two already rounded means, so rounding happens in two stages,
      // as in the hand-checked 26.
      out[size_t(2 * j + 1) * ow + 2 * i + 1] = avg(hr, avg(S(x + i, y + j + 1), S(x + i + 1, y + j + 1)));
    }
  return out;
}

template <class T, class F>
void checkEnlarge(F f, int lo, int hi) {
  // A fixed seed makes the random source repeat on every run.
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> pick(lo, hi);
  PlaneBuf<T> s(9, 7);
  vxtest::fill(s, [&](int, int) { return pick(rng); });
  struct Region {
    int w, h, x, y;
  };
  // The regions include the whole plane, the single bottom-right sample whose neighbours are all
  // clamped, and one full-width row.
  for (Region r : {Region{3, 2, 1, 1}, Region{9, 7, 0, 0}, Region{4, 3, 5, 4}, Region{1, 1, 8, 6}, Region{9, 1, 0, 3}})
    for (int type : {1, 2}) {
      SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " at " << r.x << "," << r.y << " type " << type);
      const int ow = type == 1 ? r.w : 2 * r.w;
      // The output is filled with 3 so that any write outside ow x 2h shows up.
      PlaneBuf<T> out(ow + 1, 2 * r.h + 1);  // one spare column and row that must stay
      vxtest::fill(out, [](int, int) { return 3; });
      ASSERT_EQ(f(s, r.w, r.h, r.x, r.y, out, type), 1);
      const std::vector<int> want = reference(s, r.w, r.h, r.x, r.y, type);
      for (int j = 0; j < out.height; ++j)
        for (int i = 0; i < out.width; ++i)
          ASSERT_EQ(out.at(i, j), (i < ow && j < 2 * r.h) ? want[size_t(j) * ow + i] : 3) << i << "," << j;
    }
}

TEST_F(Bilinear, EightBitAgainstDefinition) { checkEnlarge<uint8_t>(vx::bilinear2X_8u, 0, 255); }
TEST_F(Bilinear, SixteenBitAgainstDefinition) { checkEnlarge<int16_t>(vx::bilinear2X_16s, -32768, 32767); }

TEST_F(Bilinear, EnlargeRefusals) {
  PlaneBuf<int16_t> s(4, 4), out(8, 8);
  vxtest::fill(s, [](int x, int y) { return x + y; });
  vxtest::fill(out, [](int, int) { return -1; });
  // Types 3 and 0 are refused; the next calls put the region outside the 4x4 source (x = 3 with
  // width 2, y = -1, width 5).
  EXPECT_EQ(vx::bilinear2X_16s(s, 2, 2, 0, 0, out, 3), 0);
  EXPECT_EQ(vx::bilinear2X_16s(s, 2, 2, 0, 0, out, 0), 0);
  EXPECT_EQ(vx::bilinear2X_16s(s, 2, 2, 3, 0, out, 1), 0);  // region past the right edge
  EXPECT_EQ(vx::bilinear2X_16s(s, 2, 2, 0, -1, out, 1), 0);
  EXPECT_EQ(vx::bilinear2X_16s(s, 5, 1, 0, 0, out, 1), 0);
  PlaneBuf<int16_t> small(3, 8);
  EXPECT_EQ(vx::bilinear2X_16s(s, 2, 2, 0, 0, small, 2), 0);  // needs 4 columns
  PlaneBuf<int16_t> low(8, 3);
  EXPECT_EQ(vx::bilinear2X_16s(s, 2, 2, 0, 0, low, 1), 0);  // needs 4 rows
  // None of the refused calls above wrote anything.
  for (int16_t v : vxtest::samples(out)) EXPECT_EQ(v, -1);
  // A zero-width region is accepted.
  EXPECT_EQ(vx::bilinear2X_16s(s, 0, 2, 0, 0, out, 2), 1);
}

TEST_F(Bilinear, VerticalWithTwoRowsWritesFourRows) {
  PlaneBuf<int16_t> s(3, 3), out(3, 6);
  vxtest::fill(s, [](int x, int y) { return 11 * y + x; });
  vxtest::fill(out, [](int, int) { return -9; });
  // Output row 1 averages source rows 0 and 1 and row 3 averages rows 1 and 2, so source row 2 is
  // read although the region is two rows high; output rows 4 and 5 keep -9.
  ASSERT_EQ(vx::bilinear2X_16s(s, 3, 2, 0, 0, out, 1), 1);
  // Odd rows: 5.5 -> 6, 6.5 -> 6, 7.5 -> 8; 16.5 -> 16, 17.5 -> 18, 18.5 -> 18.
  const std::vector<int16_t> want = {0, 1, 2, 6, 6, 8, 11, 12, 13, 16, 18, 18, -9, -9, -9, -9, -9, -9};
  EXPECT_EQ(vxtest::samples(out), want);
}

// Phases against the definition over (W - 1) x (H - 1); the last column and
// row of the destination keep their values.
template <class T>
std::vector<int> phaseReference(const std::vector<int>& s, int W, int H, int px, int py, const std::vector<int>& before,
                                int dw) {
  // Starting from the destination's old samples keeps its last column and row, and any extra
  // width, unchanged.
  std::vector<int> out = before;
  auto S = [&](int x, int y) { return s[size_t(y) * W + x]; };
  for (int y = 0; y + 1 < H; ++y)
    for (int x = 0; x + 1 < W; ++x) {
      int v;
      // (1,0) averages left and right, (0,1) above and below, and (1,1) averages the two
      // horizontal means.
      if (px == 1 && py == 0)
        v = avg(S(x, y), S(x + 1, y));
      else if (px == 0)
        v = avg(S(x, y), S(x, y + 1));
      else
        v = avg(avg(S(x, y), S(x + 1, y)), avg(S(x, y + 1), S(x + 1, y + 1)));
      // Rows are indexed by the destination width dw, which may exceed the source width.
      out[size_t(y) * dw + x] = v;
    }
  return out;
}

// Widens samples to int so that results of either element type compare with the int references.
template <class T>
std::vector<int> ints(const std::vector<T>& v) {
  return std::vector<int>(v.begin(), v.end());
}

TEST_F(Bilinear, PhasesOfOnePlane) {
  PlaneBuf<int16_t> s(5, 4);
  vxtest::fill(s, [](int x, int y) { return vxtest::pattern(x, y) * 130 - 16000; });
  for (auto [px, py] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    // The 6x4 destination is wider than the 5x4 source: columns 4 and 5 and row 3 must keep 7.
    PlaneBuf<int16_t> d(6, 4);
    vxtest::fill(d, [](int, int) { return 7; });
    const auto before = ints(vxtest::samples(d));
    ASSERT_EQ(vx::bilinearPhase_16s(s, d, px, py), 1);
    EXPECT_EQ(d.width, 6);  // not resized
    EXPECT_EQ(ints(vxtest::samples(d)), phaseReference<int16_t>(ints(vxtest::samples(s)), 5, 4, px, py, before, 6))
        << px << "," << py;
  }
  PlaneBuf<int16_t> d(2, 2);
  // Phase (0,0) is a plain copy: d starts 2x2 and afterwards holds exactly the source's samples.
  ASSERT_EQ(vx::bilinearPhase_16s(s, d, 0, 0), 1);  // a copy, sized to the source
  EXPECT_EQ(vxtest::samples(d), vxtest::samples(s));
}

TEST_F(Bilinear, PhaseEdgeCases) {
  PlaneBuf<uint8_t> s(3, 2), d(3, 2);
  vxtest::fill(s, [](int x, int y) { return y == 0 ? (1 << x) : 50; });  // first row 1, 2, 4
  vxtest::fill(d, [](int, int) { return 99; });
  ASSERT_EQ(vx::bilinearPhase_8u(s, d, 1, 0), 1);
  EXPECT_EQ(d.at(0, 0), 2);  // 1.5 rounds to 2
  EXPECT_EQ(d.at(1, 0), 3);
  // With W = 3 only columns 0 and 1 are written; with H = 2 only row 0.
  EXPECT_EQ(d.at(2, 0), 99);
  PlaneBuf<uint8_t> one(4, 1), od(4, 1);
  vxtest::fill(one, [](int x, int) { return x; });
  vxtest::fill(od, [](int, int) { return 99; });
  // A one-row source has H - 1 = 0 rows to write, so every phase returns 1 and writes nothing.
  for (auto [px, py] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
    ASSERT_EQ(vx::bilinearPhase_8u(one, od, px, py), 1);
  for (uint8_t v : vxtest::samples(od)) EXPECT_EQ(v, 99);
  // Refusals: a phase index other than 0 or 1, a destination too small.
  PlaneBuf<uint8_t> tiny(1, 1);
  EXPECT_EQ(vx::bilinearPhase_8u(s, d, 2, 0), 0);
  EXPECT_EQ(vx::bilinearPhase_8u(s, d, 0, -1), 0);
  EXPECT_EQ(vx::bilinearPhase_8u(s, tiny, 1, 1), 0);  // (W - 1) x (H - 1) = 2 x 1 does not fit
  Plane3Buf<int16_t> s3(4, 4), d3(4, 4);
  // The three-plane form refuses a phase index of 2 as well.
  EXPECT_EQ(vx::bilinearPhase3_16s(s3, d3, 2, 1), 0);
}

TEST_F(Bilinear, ThreePlanesAreThreeSinglePlanes) {
  Plane3Buf<uint8_t> s(6, 5), d(6, 5);
  vxtest::fill(s, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  // Phase (0,0) is included here, so the three-plane copy is also compared plane by plane.
  for (auto [px, py] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    vxtest::fill(d, [](int k, int, int) { return 200 + k; });
    ASSERT_EQ(vx::bilinearPhase3_8u(s, d, px, py), 1);
    for (int k = 0; k < 3; ++k) {
      PlaneBuf<uint8_t> sk(6, 5), dk(6, 5);
      vxtest::fill(sk, [&](int x, int y) { return s.at(k, x, y); });
      vxtest::fill(dk, [&](int, int) { return 200 + k; });
      ASSERT_EQ(vx::bilinearPhase_8u(sk, dk, px, py), 1);
      EXPECT_EQ(vxtest::samples(d, k), vxtest::samples(dk)) << px << "," << py << " plane " << k;
    }
  }
}

TEST_F(Bilinear, PhaseCopyFailureThrows) {
  PlaneBuf<int16_t> s(4, 4);
  Plane3Buf<int16_t> s3(4, 4);
  // An empty destination must be sized for the phase (0,0) copy; the helper is expected to report
  // exactly one allocation failure point for each form.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              PlaneBuf<int16_t> d;
              vx::bilinearPhase_16s(s, d, 0, 0);
            }),
            1);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              Plane3Buf<int16_t> d;
              vx::bilinearPhase3_16s(s3, d, 0, 0);
            }),
            1);
}

}  // namespace
