/*
 * Covers the prediction bound builders, the guards and the pair clamps for three-plane 8u images.
 * The horizontal, vertical and quad builders pick lower and upper bound pixels by luma from a
 * centre pixel and its right, lower or diagonal neighbours, then widen all planes by a margin.
 * guardPrediction3_8u and guardFieldPrediction3_8u replace a prediction whose luma falls outside
 * its bounds with the fallback pixel. The pair clamps move a prediction onto the darker or
 * brighter pixel of a vertical or horizontal source pair. Small helpers read, write and shift
 * pixel triples, and each function is checked against an inline reference, hand-traced edge cases
 * and its refusals.
 */
#include "candidates/prediction_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;
using Img = Plane3Buf<uint8_t>;
using Px = std::array<int, 3>;

// Gathers the three plane values at (x, y) into one pixel triple.
Px px(const Img& im, int x, int y) { return {im.at(0, x, y), im.at(1, x, y), im.at(2, x, y)}; }
void set(Img& im, int x, int y, Px p) {
  for (int k = 0; k < 3; ++k) im.at(k, x, y) = uint8_t(p[k]);
}
// Adds m to every plane and clamps to 0..255. A positive m widens the upper bound and a negative m
// the lower one.
Px plus(Px p, int m) {
  for (int& v : p) v = std::min(255, std::max(0, v + m));
  return p;
}

using Builder = int (*)(const Img&, int32_t, int32_t, uint8_t, Img&, Img&, PlaneBuf<uint8_t>&);
// Each neighbour offset is relative to the centre, listed in the order the builder compares them.
struct BuilderCase {
  const char* name;
  Builder fn;
  std::vector<std::array<int, 2>> neighbours;
};
const BuilderCase kBuilders[] = {
    {"horizontal", vx::horizontalBounds3_8u, {{1, 0}}},
    {"vertical", vx::verticalBounds3_8u, {{0, 1}}},
    {"quad", vx::quadBounds3_8u, {{1, 0}, {0, 1}, {1, 1}}},
};

// Each neighbour against the centre, the last one that passes wins.
TEST(PredictionBounds, BuildersMatchReference) {
  for (const BuilderCase& b : kBuilders) {
    SCOPED_TRACE(b.name);
    for (int margin : {0, 10, 40}) {
      // A 5x4 window at (3, 2) with neighbours one step right or down reaches column 8 and row 6,
      // inside the 9x8 source. upper is larger than needed, which is accepted.
      Img src(9, 8), lower(5, 4), upper(6, 5);
      PlaneBuf<uint8_t> mask(5, 4);
      // Few luma levels, so that equal lumas occur.
      vxtest::fill(src, [](int k, int x, int y) { return k == 0 ? 30 * (pattern(x, y) % 9) : pattern(x, y, k); });
      ASSERT_EQ(b.fn(src, 3, 2, uint8_t(margin), lower, upper, mask), 1);
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
          const Px c = px(src, 3 + i, 2 + j);
          // Both bounds start as the centre. A strictly brighter neighbour replaces upper and a
          // strictly darker one replaces lower, and each takes the whole pixel, chroma included.
          Px up = c, lo = c;
          for (auto n : b.neighbours) {
            const Px p = px(src, 3 + i + n[0], 2 + j + n[1]);
            if (p[0] > c[0]) up = p;
            if (p[0] < c[0]) lo = p;
          }
          EXPECT_EQ(px(upper, i, j), plus(up, margin)) << i << "," << j;
          EXPECT_EQ(px(lower, i, j), plus(lo, -margin)) << i << "," << j;
        }
    }
  }
}

TEST(PredictionBounds, HandCheckedPairsAndSaturation) {
  struct Case { Px centre, next; int margin; Px upper, lower; };
  const Case cases[] = {
      {{50, 10, 20}, {80, 30, 40}, 10, {90, 40, 50}, {40, 0, 10}},   // the brighter second pixel is the upper bound
      {{80, 30, 40}, {50, 10, 20}, 10, {90, 40, 50}, {40, 0, 10}},   // and the darker one the lower bound
      {{60, 1, 2}, {60, 200, 210}, 10, {70, 11, 12}, {50, 0, 0}},    // equal lumas: both from the centre
      {{250, 240, 100}, {250, 0, 0}, 20, {255, 255, 120}, {230, 220, 80}},
      {{5, 10, 30}, {5, 0, 0}, 20, {25, 30, 50}, {0, 0, 10}},
  };
  for (const Case& c : cases) {
    for (int vertical = 0; vertical < 2; ++vertical) {
      Img src(2, 2), lower(1, 1), upper(1, 1);
      PlaneBuf<uint8_t> mask(1, 1);
      set(src, 0, 0, c.centre);
      set(src, vertical ? 0 : 1, vertical ? 1 : 0, c.next);
      set(src, vertical ? 1 : 0, vertical ? 0 : 1, {255, 255, 255});  // the other neighbour is never read
      set(src, 1, 1, {0, 0, 0});
      Builder fn = vertical ? vx::verticalBounds3_8u : vx::horizontalBounds3_8u;
      ASSERT_EQ(fn(src, 0, 0, uint8_t(c.margin), lower, upper, mask), 1);
      EXPECT_EQ(px(upper, 0, 0), c.upper);
      EXPECT_EQ(px(lower, 0, 0), c.lower);
    }
  }
}

// Centre 100, neighbours 150, 120, 90 in order: the last brighter one (120)
// gives the upper bound although 150 is brighter still.
TEST(PredictionBounds, QuadTakesTheLastPassingNeighbour) {
  Img src(2, 2), lower(1, 1), upper(1, 1);
  PlaneBuf<uint8_t> mask(1, 1);
  set(src, 0, 0, {100, 1, 1});
  set(src, 1, 0, {150, 2, 2});
  set(src, 0, 1, {120, 3, 3});
  set(src, 1, 1, {90, 4, 4});
  // A margin of 0 leaves the chosen neighbours unchanged.
  ASSERT_EQ(vx::quadBounds3_8u(src, 0, 0, 0, lower, upper, mask), 1);
  EXPECT_EQ(px(upper, 0, 0), (Px{120, 3, 3}));
  EXPECT_EQ(px(lower, 0, 0), (Px{90, 4, 4}));
}

TEST(PredictionBounds, GuardReplacesLumaOutsideTheBounds) {
  // Target lumas 95, 40, 60, 90 against bounds 60 .. 90 (the bounds' chroma
  // is far off and never compared).
  Img fallback(6, 3), target(6, 3), lower(4, 1), upper(4, 1);
  PlaneBuf<uint8_t> mask(4, 1);
  vxtest::fill(fallback, [](int k, int x, int) { return 200 + k + x; });
  vxtest::fill(lower, [](int k, int, int) { return k == 0 ? 60 : 250; });
  vxtest::fill(upper, [](int k, int, int) { return k == 0 ? 90 : 0; });
  vxtest::fill(target, [](int k, int x, int y) { return 10 * k + x + y; });
  const int lumas[4] = {95, 40, 60, 90};
  for (int i = 0; i < 4; ++i) set(target, 2 + i, 1, {lumas[i], 7, 8});
  ASSERT_EQ(vx::guardPrediction3_8u(fallback, target, 2, 1, lower, upper, mask), 1);
  // 95 lies above 90 and 40 below 60, so both of these pixels take the whole fallback pixel at the
  // same position.
  EXPECT_EQ(px(target, 2, 1), px(fallback, 2, 1));
  EXPECT_EQ(px(target, 3, 1), px(fallback, 3, 1));
  // Lumas equal to a bound are kept, with the target's own chroma.
  EXPECT_EQ(px(target, 4, 1), (Px{60, 7, 8}));
  EXPECT_EQ(px(target, 5, 1), (Px{90, 7, 8}));
  // Outside the window nothing changed.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      if (y != 1 || x < 2) {
        EXPECT_EQ(px(target, x, y), (Px{x + y, 10 + x + y, 20 + x + y}));
      }
}

// A fallback whose own luma is below the lower bound is still taken in the
// first step and then taken again: the result is the fallback.
TEST(PredictionBounds, GuardStepsRunInOrder) {
  Img fallback(1, 1), target(1, 1), lower(1, 1), upper(1, 1);
  PlaneBuf<uint8_t> mask(1, 1);
  set(fallback, 0, 0, {10, 1, 2});
  set(target, 0, 0, {200, 3, 4});
  set(lower, 0, 0, {50, 0, 0});
  set(upper, 0, 0, {100, 0, 0});
  ASSERT_EQ(vx::guardPrediction3_8u(fallback, target, 0, 0, lower, upper, mask), 1);
  EXPECT_EQ(px(target, 0, 0), (Px{10, 1, 2}));
}

TEST(PredictionBounds, FieldGuardMatchesReference) {
  for (int tolerance : {0, 5, 250}) {
    SCOPED_TRACE(tolerance);
    const int x = 2, y = 1, w = 5, h = 4;
    Img field(8, 6), fallback(8, 6), pred(w, h);
    // high is one column wider than needed, which is accepted.
    PlaneBuf<uint8_t> low(w, h), high(w + 1, h), mask(w, h);
    vxtest::fill(field, [](int k, int i, int j) { return pattern(i, j, k); });
    vxtest::fill(fallback, [](int k, int i, int j) { return pattern(j, i, k + 3); });
    vxtest::fill(pred, [](int k, int i, int j) { return pattern(i + j, j, k + 9); });
    Img before(w, h);
    vxtest::fill(before, [&](int k, int i, int j) { return pred.at(k, i, j); });
    ASSERT_EQ(vx::guardFieldPrediction3_8u(uint8_t(tolerance), field, fallback, x, y, pred, low, high, mask), 1);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // The bounds come from field luma at the window position and one row below, widened by the
        // tolerance and clamped. A tolerance of 250 covers almost every value.
        const int a = field.at(0, x + i, y + j), b = field.at(0, x + i, y + j + 1);
        const int hi = std::min(255, std::max(a, b) + tolerance), lo = std::max(0, std::min(a, b) - tolerance);
        EXPECT_EQ(high.at(i, j), hi);
        EXPECT_EQ(low.at(i, j), lo);
        const int p = before.at(0, i, j);
        // Only strictly outside lumas are replaced, and they take the whole fallback pixel at
        // frame position (x + i, y + j).
        const Px expected = (p > hi || p < lo) ? px(fallback, x + i, y + j) : px(before, i, j);
        EXPECT_EQ(px(pred, i, j), expected) << i << "," << j;
      }
  }
}

// Each column's field pair gives bounds 40..70 with tolerance 0. 40 and 70 are kept, and 71 takes
// the fallback.
TEST(PredictionBounds, FieldGuardKeepsValuesOnTheBounds) {
  Img field(3, 2), fallback(3, 1), pred(3, 1);
  PlaneBuf<uint8_t> low(3, 1), high(3, 1), mask(3, 1);
  set(field, 0, 0, {40, 0, 0});
  set(field, 0, 1, {70, 0, 0});
  set(field, 1, 0, {70, 0, 0});
  set(field, 1, 1, {40, 0, 0});
  set(field, 2, 0, {40, 0, 0});
  set(field, 2, 1, {70, 0, 0});
  for (int i = 0; i < 3; ++i) set(fallback, i, 0, {1, 2, 3});
  set(pred, 0, 0, {40, 9, 9});
  set(pred, 1, 0, {70, 9, 9});
  set(pred, 2, 0, {71, 9, 9});
  ASSERT_EQ(vx::guardFieldPrediction3_8u(0, field, fallback, 0, 0, pred, low, high, mask), 1);
  EXPECT_EQ(px(pred, 0, 0), (Px{40, 9, 9}));
  EXPECT_EQ(px(pred, 1, 0), (Px{70, 9, 9}));
  EXPECT_EQ(px(pred, 2, 0), (Px{1, 2, 3}));
}

using Clamp = int (*)(const Img&, Img&, int32_t, int32_t, int32_t, int32_t);

TEST(PredictionBounds, PairClampsMatchReference) {
  struct Case { const char* name; Clamp fn; int dx, dy; };
  for (const Case& c : {Case{"vertical", vx::clampToVerticalPair3_8u, 0, 1},
                        Case{"horizontal", vx::clampToHorizontalPair3_8u, 1, 0}}) {
    SCOPED_TRACE(c.name);
    Img src(9, 8), pred(9, 8), before(9, 8);
    vxtest::fill(src, [](int k, int x, int y) { return k == 0 ? 40 * (pattern(x, y) % 6) : pattern(x, y, k); });
    vxtest::fill(pred, [](int k, int x, int y) { return pattern(y, x, k + 4); });
    vxtest::fill(before, [&](int k, int x, int y) { return pred.at(k, x, y); });
    // The region is 6x4 at (2, 3). Partners one step right or down reach at most column 8 or row
    // 7, inside 9x8.
    ASSERT_EQ(c.fn(src, pred, 2, 3, 6, 4), 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 9; ++x) {
        Px expected = px(before, x, y);
        if (x >= 2 && x < 8 && y >= 3 && y < 7) {
          const Px a = px(src, x, y), b = px(src, x + c.dx, y + c.dy);
          // lo is the darker of the pair by luma, and hi the other. On a tie lo is the first pixel
          // and hi the second.
          const Px lo = b[0] < a[0] ? b : a, hi = b[0] < a[0] ? a : b;
          // A prediction below lo's luma or above hi's takes that whole source pixel, and anything
          // between is untouched. Pixels outside the region never change.
          if (expected[0] < lo[0])
            expected = lo;
          else if (expected[0] > hi[0])
            expected = hi;
        }
        EXPECT_EQ(px(pred, x, y), expected) << x << "," << y;
      }
  }
}

// Equal lumas: lo is the first pixel of the pair and hi the second, so
// a prediction below takes the first pixel's chroma and one above the
// second's.
TEST(PredictionBounds, PairClampTieTakesFirstLowSecondHigh) {
  Img src(2, 2), pred(2, 2);
  set(src, 0, 0, {100, 1, 1});
  set(src, 0, 1, {100, 2, 2});
  set(src, 1, 0, {100, 3, 3});
  set(pred, 0, 0, {50, 0, 0});
  // The pair here is (0, 0) with (0, 1).
  ASSERT_EQ(vx::clampToVerticalPair3_8u(src, pred, 0, 0, 1, 1), 1);
  EXPECT_EQ(px(pred, 0, 0), (Px{100, 1, 1}));
  set(pred, 0, 0, {150, 0, 0});
  ASSERT_EQ(vx::clampToVerticalPair3_8u(src, pred, 0, 0, 1, 1), 1);
  EXPECT_EQ(px(pred, 0, 0), (Px{100, 2, 2}));
  set(pred, 0, 0, {150, 0, 0});
  // The horizontal pair is (0, 0) with (1, 0), whose chroma is 3.
  ASSERT_EQ(vx::clampToHorizontalPair3_8u(src, pred, 0, 0, 1, 1), 1);
  EXPECT_EQ(px(pred, 0, 0), (Px{100, 3, 3}));
}

TEST(PredictionBounds, RefusesRegionsOutsideTheirImages) {
  // The source is 6x5 with 5x4 outputs. small, smallMask and the empty image none are undersized
  // on purpose.
  Img src(6, 5), lower(5, 4), upper(5, 4), small(4, 4), none;
  PlaneBuf<uint8_t> mask(5, 4), smallMask(5, 3);
  vxtest::fill(src, [](int k, int x, int y) { return pattern(x, y, k); });
  vxtest::fill(upper, [](int, int, int) { return 7; });
  // The neighbour column or row must be inside the source.
  EXPECT_EQ(vx::horizontalBounds3_8u(src, 0, 0, 1, lower, upper, mask), 1);
  // A window at x = 1 needs neighbour column 6 of a 6-wide source.
  EXPECT_EQ(vx::horizontalBounds3_8u(src, 1, 0, 1, lower, upper, mask), 0);
  EXPECT_EQ(vx::verticalBounds3_8u(src, 0, 0, 1, lower, upper, mask), 1);
  // A window at y = 1 needs neighbour row 5 of a 5-row source.
  EXPECT_EQ(vx::verticalBounds3_8u(src, 0, 1, 1, lower, upper, mask), 0);
  EXPECT_EQ(vx::quadBounds3_8u(src, 0, 0, 1, lower, upper, mask), 1);
  EXPECT_EQ(vx::quadBounds3_8u(src, -1, 0, 1, lower, upper, mask), 0);
  Img untouched(5, 4);
  vxtest::fill(untouched, [](int, int, int) { return 7; });
  EXPECT_EQ(vx::quadBounds3_8u(src, 0, 0, 1, lower, small, mask), 0);
  EXPECT_EQ(vx::quadBounds3_8u(src, 0, 0, 1, lower, upper, smallMask), 0);
  EXPECT_EQ(vx::quadBounds3_8u(none, 0, 0, 1, lower, upper, mask), 0);
  Img fresh(5, 4);
  vxtest::fill(fresh, [](int, int, int) { return 7; });
  // A refused call leaves the upper plane at its prefilled 7.
  EXPECT_EQ(vx::quadBounds3_8u(src, 1, 1, 1, lower, fresh, mask), 0);
  EXPECT_EQ(vxtest::samples(fresh, 0), vxtest::samples(untouched, 0));

  Img target(6, 5), fallback(6, 5);
  EXPECT_EQ(vx::guardPrediction3_8u(fallback, target, 1, 1, lower, upper, mask), 1);
  // A 5x4 window at (2, 1) overruns the 6-wide target.
  EXPECT_EQ(vx::guardPrediction3_8u(fallback, target, 2, 1, lower, upper, mask), 0);
  EXPECT_EQ(vx::guardPrediction3_8u(small, target, 0, 0, lower, upper, mask), 0);

  Img pred(5, 4);
  PlaneBuf<uint8_t> low(5, 4), high(5, 4);
  EXPECT_EQ(vx::guardFieldPrediction3_8u(0, src, fallback, 0, 0, pred, low, high, mask), 1);
  EXPECT_EQ(vx::guardFieldPrediction3_8u(0, src, fallback, 0, 1, pred, low, high, mask), 0);  // needs row y + h
  EXPECT_EQ(vx::guardFieldPrediction3_8u(0, src, fallback, 0, 0, pred, low, smallMask, mask), 0);

  EXPECT_EQ(vx::clampToVerticalPair3_8u(src, target, 0, 0, 6, 4), 1);
  // Vertical pairs need row y + h, so a height of 5 in a 5-row source is refused.
  EXPECT_EQ(vx::clampToVerticalPair3_8u(src, target, 0, 0, 6, 5), 0);
  // Horizontal pairs need column x + w, which is 6 here.
  EXPECT_EQ(vx::clampToHorizontalPair3_8u(src, target, 0, 0, 6, 4), 0);
  EXPECT_EQ(vx::clampToHorizontalPair3_8u(src, target, 0, 0, -1, 4), 0);
  EXPECT_EQ(vx::clampToHorizontalPair3_8u(src, target, 0, 0, 0, 4), 1);  // nothing to do

  // A region of no pixels: nothing read, nothing written.
  Img empty(0, 3), upperEmpty(0, 3);
  // An empty region returns 1 even with an empty source and far-off offsets.
  EXPECT_EQ(vx::quadBounds3_8u(none, 50, 50, 1, empty, upperEmpty, mask), 1);
}

}  // namespace
