/*
 * Checks medianSep3_8u, a 3x3 median done as two 3-tap passes: a vertical median of the plane into
 * the scratch plane, then a horizontal median of those values back into the plane, with the
 * one-pixel border kept from the input. Thin bright structures on a dark plane are checked to
 * vanish while a 2x2 block survives, and both passes are checked against a plain reference. Planes
 * with no interior keep their values. Unusable scratch or plane buffers make the call answer 0 and
 * leave the plane unchanged; success answers 1.
 */
#include "filters/median_sep3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::PlaneBuf;

class MedianSep3 : public kltest::LeakChecked {};

// Middle value of three, found by sorting.
int med3(int a, int b, int c) {
  std::vector<int> v{a, b, c};
  std::sort(v.begin(), v.end());
  return v[1];
}

// Runs the filter on a w x h plane made by f and returns the result.
template <class F>
std::vector<uint8_t> filtered(int w, int h, F f) {
  // The scratch plane has the same size as the plane here; the reference test shows a larger one
  // also works.
  PlaneBuf<uint8_t> plane(w, h), scratch(w, h);
  vxtest::fill(plane, f);
  EXPECT_EQ(vx::medianSep3_8u(plane, scratch), 1);
  return vxtest::samples(plane);
}

TEST_F(MedianSep3, RemovesThinStructuresKeepsBlocks) {
  struct Case { const char* name; bool (*bright)(int x, int y); bool kept; };
  const Case cases[] = {
      {"single pixel", [](int x, int y) { return x == 3 && y == 3; }, false},
      {"horizontal line", [](int, int y) { return y == 3; }, false},
      {"vertical line", [](int x, int) { return x == 3; }, false},
      {"diagonal line", [](int x, int y) { return x == y; }, false},
      {"anti-diagonal line", [](int x, int y) { return x + y == 6; }, false},
      {"2x2 block", [](int x, int y) { return (x == 3 || x == 4) && (y == 3 || y == 4); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bright pixels are 200 on a background of 10, so a removed structure reads as 10.
    const auto out = filtered(7, 7, [&](int x, int y) { return c.bright(x, y) ? 200 : 10; });
    // Only the interior 1..5 is checked, because border pixels are copied from the input and would
    // still show a line that reaches the edge.
    for (int y = 1; y < 6; ++y)
      for (int x = 1; x < 6; ++x) {
        // Example: a horizontal line at y = 3 has vertical triples (10, 200, 10) with median 10,
        // so it is gone after the first pass; a 2x2 block at (3, 3) sees (10, 200, 200), which
        // keeps it.
        const int expected = c.kept && c.bright(x, y) ? 200 : 10;
        EXPECT_EQ(out[y * 7 + x], expected) << x << "," << y;
      }
  }
}

TEST_F(MedianSep3, MatchesReferenceOfTheTwoPasses) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> v(0, 255);
  const int w = 9, h = 8;
  // The scratch plane is one column wider and two rows taller than the plane, and is prefilled
  // with 3, so writes outside the plane's w x h area would show.
  PlaneBuf<uint8_t> plane(w, h), scratch(w + 1, h + 2);
  vxtest::fill(plane, [&](int, int) { return v(rng); });
  vxtest::fill(scratch, [](int, int) { return 3; });
  const auto in = vxtest::samples(plane);
  auto at = [&](int x, int y) { return static_cast<int>(in[y * w + x]); };
  EXPECT_EQ(vx::medianSep3_8u(plane, scratch), 1);
  std::vector<int> vertical(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // Vertical-pass reference: border pixels are copied, and interior ones take the median of
      // themselves and their upper and lower neighbours.
      vertical[y * w + x] = border ? at(x, y) : med3(at(x, y), at(x, y - 1), at(x, y + 1));
      // The scratch plane must hold exactly the first pass.
      EXPECT_EQ(scratch.at(x, y), vertical[y * w + x]) << "scratch " << x << "," << y;
    }
  EXPECT_EQ(scratch.at(w, 0), 3);  // outside the plane's size: untouched
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // The final interior pixel is the horizontal median of the vertical results, and border
      // pixels are the input.
      const int expected = border ? at(x, y)
                                  : med3(vertical[y * w + x], vertical[y * w + x - 1], vertical[y * w + x + 1]);
      EXPECT_EQ(plane.at(x, y), expected) << x << "," << y;
    }
}

TEST_F(MedianSep3, SmallPlanesKeepTheirValues) {
  // Each of these sizes has no pixel with both neighbours on every side, so all pixels are border
  // pixels and must come back unchanged.
  for (auto size : {std::vector<int>{2, 5}, std::vector<int>{5, 2}, std::vector<int>{1, 1}}) {
    const auto in = [](int x, int y) { return 30 * x + 70 * y; };
    PlaneBuf<uint8_t> expected(size[0], size[1]);
    vxtest::fill(expected, in);
    EXPECT_EQ(filtered(size[0], size[1], in), vxtest::samples(expected));
  }
}

TEST_F(MedianSep3, RefusesUnusableScratch) {
  // A 5x4 scratch is one row shorter than the 5x5 plane.
  PlaneBuf<uint8_t> plane(5, 5), small(5, 4);
  vxtest::fill(plane, [](int x, int y) { return x * y; });
  const auto before = vxtest::samples(plane);
  EXPECT_EQ(vx::medianSep3_8u(plane, small), 0);
  // The plane itself can't serve as its own scratch.
  EXPECT_EQ(vx::medianSep3_8u(plane, plane), 0);
  // A buffer that has a width and height but no pixels.
  PlaneBuf<uint8_t> unheld;
  unheld.width = 5;
  unheld.height = 5;
  EXPECT_EQ(vx::medianSep3_8u(plane, unheld), 0);
  EXPECT_EQ(vx::medianSep3_8u(unheld, small), 0);
  // None of the refusals may write to the plane.
  EXPECT_EQ(vxtest::samples(plane), before);
}

}  // namespace
