/*
 * Tests EnhEdgeYUV::process, which works in place on a luma plane and two chroma planes in four
 * steps: luma sharpening from the edge settings, a chroma blur, a clamped chroma shift, and
 * realignment of chroma toward luma edges. Each step is isolated by starting from quiet(), which
 * turns every step off, and then raising one setting. The result is compared with a reference:
 * enhEdgeReference, blur7, a clamped-index shift, or realignReference below. Yuv copies three
 * Grids into PlaneBufs, so the Grids stay as the untouched input. The last tests check the four
 * steps together, refused plane mismatches, and allocation failures.
 */
#include "filters/enh_edge_yuv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "filters/gauss_blur.h"
#include "tests/vxlib/filters/sharpen_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::EnhEdgeYUV;
using vx::PlaneBuf;
using vxtest::Grid;

class EnhEdgeYUVTest : public kltest::LeakChecked {};

// Builds a w by h plane of values drawn uniformly from [lo, hi). A fixed seed gives the same plane
// on every run, so inputs can be rebuilt and compared bit for bit.
Grid texture(int w, int h, unsigned seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> v(lo, hi);
  Grid g(w, h);
  for (float& x : g.v) x = v(rng);
  return g;
}

// Copies the three grids into fresh buffers, so process can overwrite them while the source Grids
// remain the expected originals.
struct Yuv {
  PlaneBuf<float> y, cb, cr;
  Yuv(const Grid& gy, const Grid& gcb, const Grid& gcr) {
    gy.storeInto(y);
    gcb.storeInto(cb);
    gcr.storeInto(cr);
  }
};

// Every step off: luma weights and gain 1 or less, sigmas 0.45 or less,
// chroma sigmas and radii 0.4 or less, no shift.
void quiet(EnhEdgeYUV& e) {
  e.edge.detailWeight = 1.f;
  e.edge.gain = 1.f;
  e.edge.sigmaX = e.edge.sigmaY = 0.45f;
  e.chromaSigmaX = e.chromaSigmaY = 0.4f;
  e.alignRadiusX = e.alignRadiusY = 0.4f;
  e.shiftX = e.shiftY = 0;
}

// The realignment as defined (ChromaGuide), for the reference runs.
void realignReference(const Grid& Y, Grid& cb, Grid& cr, float radiusX, float radiusY, float threshold) {
  // Rounds a radius by adding 0.4 and truncating, then clamps it to 0..6. For example, 1.6 gives
  // trunc(2.0) = 2, 0.5 gives trunc(0.9) = 0, 3.7 gives 4, 9 gives 6, and the quiet 0.4 gives 0.
  auto radius = [](float r) {
    const double v = std::trunc(static_cast<double>(r) + 0.4);
    return v <= 0 ? 0 : (v >= 6 ? 6 : static_cast<int>(v));
  };
  const int rx = radius(radiusX), ry = radius(radiusY);
  // Realignment is skipped when the (2r+1)-wide search window does not fit in either direction, or
  // when both rounded radii are 0. A 4-wide plane with rx = 2 needs width 5, so it is skipped.
  if (Y.w < 2 * rx + 1 || Y.h < 2 * ry + 1 || rx + ry == 0) return;
  PlaneBuf<float> blurred;
  Y.storeInto(blurred);
  // The blur takes the unrounded radii, while the search window uses the rounded ones.
  vx::gaussBlur7_32f(blurred, radiusX, radiusY);
  // Snapshots of the chroma, so every search reads values from before realignment while writes go
  // to cb and cr.
  const Grid yb(blurred), cb0 = cb, cr0 = cr;
  // Only pixels whose whole window lies inside the plane are visited, so a frame rx columns and ry
  // rows wide keeps its chroma.
  for (int y = ry; y < Y.h - ry; ++y)
    for (int x = rx; x < Y.w - rx; ++x) {
      // Pixels whose luma is within threshold of the blurred luma keep their chroma. With
      // threshold 0 the test is never true, so every visited pixel is searched.
      if (std::fabs(Y.at(x, y) - yb.at(x, y)) < threshold) continue;
      float best = std::numeric_limits<float>::infinity();
      int bx = 0, by = 0;
      for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
          // The penalty grows with Manhattan distance, from 1 at the centre to 1.3 at a window
          // corner. For example, with rx = ry = 2 the offset (1,0) gives 1 + 1*0.3/4 = 1.075.
          const float penalty = static_cast<float>(1.0 + (std::abs(dx) + std::abs(dy)) * 0.3 / (rx + ry));
          // The cost is how far the blurred luma at the candidate lies from this pixel's own luma,
          // weighted by the penalty.
          const float c = std::fabs(yb.at(x + dx, y + dy) - Y.at(x, y)) * penalty;
          // Strict less-than keeps the first of equal costs in scan order, top row first and then
          // left to right.
          if (c < best) {
            best = c;
            bx = dx;
            by = dy;
          }
        }
      // Both chroma planes take their value from the same winning offset, read from the snapshots.
      cb.at(x, y) = cb0.at(x + bx, y + by);
      cr.at(x, y) = cr0.at(x + bx, y + by);
    }
}

TEST_F(EnhEdgeYUVTest, Defaults) {
  EnhEdgeYUV e;
  EXPECT_EQ(e.edge.sigmaX, 1.5f);
  EXPECT_EQ(e.edge.sigmaY, 1.5f);
  EXPECT_EQ(e.edge.eps, 0.01f);
  EXPECT_EQ(e.edge.gain, 0.f);
  EXPECT_EQ(e.edge.limit, 1000.f);
  EXPECT_EQ(e.edge.detailWeight, 1.f);
  EXPECT_EQ(e.edge.scaleX, 1.0);
  EXPECT_EQ(e.alignRadiusX, 2.f);
  EXPECT_EQ(e.alignRadiusY, 2.f);
  EXPECT_EQ(e.alignThreshold, 0.01f);
  EXPECT_EQ(e.chromaSigmaX, 1.f);
  EXPECT_EQ(e.chromaSigmaY, 1.f);
  EXPECT_EQ(e.shiftX, 0);
  EXPECT_EQ(e.shiftY, 0);
}

// Quiet settings must return 1 and leave all three planes bit-identical.
TEST_F(EnhEdgeYUVTest, QuietSettingsChangeNothing) {
  const Grid gy = texture(16, 12, 1, 0.f, 1.f), gcb = texture(16, 12, 2, -0.3f, 0.3f),
             gcr = texture(16, 12, 3, -0.3f, 0.3f);
  Yuv p(gy, gcb, gcr);
  EnhEdgeYUV e;
  quiet(e);
  ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
  EXPECT_EQ(Grid(p.y).v, gy.v);
  EXPECT_EQ(Grid(p.cb).v, gcb.v);
  EXPECT_EQ(Grid(p.cr).v, gcr.v);
}

// Step 1 alone: the luma becomes EnhEdge's result.
TEST_F(EnhEdgeYUVTest, LumaIsSharpenedByItsEdge) {
  const Grid gy = texture(15, 13, 4, 0.f, 1.f), gcb = texture(15, 13, 5, -0.3f, 0.3f);
  // Each trigger turns sharpening on through a different setting. The reference settings s get the
  // same value, in field order sigmaX, sigmaY, eps, gain, limit, detailWeight.
  for (auto trigger : {0, 1, 2}) {
    // cb also serves as cr here. Since all chroma steps are quiet, cb must come out unchanged.
    Yuv p(gy, gcb, gcb);
    EnhEdgeYUV e;
    quiet(e);
    vxtest::EnhEdgeSettings s{0.45f, 0.45f, 0.01f, 1.f, 1000.f, 1.f};
    if (trigger == 0) s.detailWeight = e.edge.detailWeight = 1.6f;
    if (trigger == 1) s.gain = e.edge.gain = 2.5f;
    if (trigger == 2) s.sigmaY = e.edge.sigmaY = 1.2f;
    ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
    const Grid want = vxtest::enhEdgeReference(gy, s).result;
    const Grid got(p.y);
    // ASSERT_FLOAT_EQ allows a few ULPs, since the filter and the reference may round differently.
    for (size_t i = 0; i < want.v.size(); ++i) ASSERT_FLOAT_EQ(got.v[i], want.v[i]) << trigger << " " << i;
    EXPECT_EQ(Grid(p.cb).v, gcb.v);
  }
}

// Step 2 alone, for both directions and each direction alone; planes below
// 7 on a side are left as they are.
TEST_F(EnhEdgeYUVTest, ChromaBlur) {
  // A sigma of 0.4 or 0.2 sits at or below the quiet bound, so that direction is off. 0.41 lies
  // just above the bound.
  const struct { float sx, sy; } table[] = {{1.0f, 1.0f}, {0.4f, 1.3f}, {2.0f, 0.2f}, {0.41f, 2.5f}};
  const Grid gy = texture(14, 11, 6, 0.f, 1.f), gcb = texture(14, 11, 7, -0.3f, 0.3f),
             gcr = texture(14, 11, 8, -0.3f, 0.3f);
  for (const auto& c : table) {
    Yuv p(gy, gcb, gcr);
    EnhEdgeYUV e;
    quiet(e);
    e.chromaSigmaX = c.sx;
    e.chromaSigmaY = c.sy;
    ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
    EXPECT_EQ(Grid(p.y).v, gy.v);
    EXPECT_EQ(Grid(p.cb).v, vxtest::blur7(gcb, c.sx, c.sy).v) << c.sx << " " << c.sy;
    EXPECT_EQ(Grid(p.cr).v, vxtest::blur7(gcr, c.sx, c.sy).v) << c.sx << " " << c.sy;
    // Column 2 lies in the outer three columns, and row 10 is the last of 11 rows.
    EXPECT_EQ(p.cb.at(2, 5), gcb.at(2, 5));    // the outer 3 columns
    EXPECT_EQ(p.cr.at(7, 10), gcr.at(7, 10));  // and rows keep their values
  }
  // A 6-wide plane is below 7 on a side, so even sigma 2 leaves it as it is.
  const Grid small = texture(6, 9, 9, 0.f, 1.f);
  Yuv p(small, small, small);
  EnhEdgeYUV e;
  quiet(e);
  e.chromaSigmaX = e.chromaSigmaY = 2.f;
  ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
  EXPECT_EQ(Grid(p.cb).v, small.v);
}

// Step 3 alone: shifts clamped to -7 .. 7 and stored back; the chroma moves
// with edge pixels repeated.
TEST_F(EnhEdgeYUVTest, ChromaShift) {
  const struct {
    int sx, sy, storedX, storedY;
  } table[] = {{2, 0, 2, 0}, {-1, 3, -1, 3}, {10, -20, 7, -7}, {0, -7, 0, -7}};
  const Grid gy = texture(12, 10, 1, 0.f, 1.f), gcb = texture(12, 10, 2, -0.3f, 0.3f),
             gcr = texture(12, 10, 3, -0.3f, 0.3f);
  for (const auto& c : table) {
    Yuv p(gy, gcb, gcr);
    EnhEdgeYUV e;
    quiet(e);
    e.shiftX = c.sx;
    e.shiftY = c.sy;
    ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
    EXPECT_EQ(e.shiftX, c.storedX);
    EXPECT_EQ(e.shiftY, c.storedY);
    EXPECT_EQ(Grid(p.y).v, gy.v);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        // The output at x reads the source at x - shift, clamped into the plane. With shiftX = 2,
        // output columns 0, 1 and 2 all read column 0, so content moves right by the shift.
        const int fx = std::min(std::max(x - c.storedX, 0), 11), fy = std::min(std::max(y - c.storedY, 0), 9);
        EXPECT_EQ(p.cb.at(x, y), gcb.at(fx, fy));
        EXPECT_EQ(p.cr.at(x, y), gcr.at(fx, fy));
      }
  }
}

// Step 4 on a hand-made case: a luma step at column 10 and a chroma step at
// column 12. In rows whose search window lies in the blurred rows, the
// chroma step moves to column 10, where the luma step is.
TEST_F(EnhEdgeYUVTest, RealignmentMovesChromaToTheLumaEdge) {
  Grid gy(24, 14), gcb(24, 14), gcr(24, 14);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 24; ++x) {
      gy.at(x, y) = x < 10 ? 0.2f : 0.8f;
      gcb.at(x, y) = x < 12 ? 0.3f : 0.6f;
      gcr.at(x, y) = x < 12 ? 0.5f : 0.1f;
    }
  Yuv p(gy, gcb, gcr);
  EnhEdgeYUV e;
  quiet(e);
  // Radius 2 rounds to 2, giving a 5 by 5 search window.
  e.alignRadiusX = e.alignRadiusY = 2.f;
  ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
  // Columns 2..21 are exactly the columns the radius-2 search visits on a width of 24. Only the
  // middle rows 5..8 are checked.
  for (int y = 5; y <= 8; ++y)
    for (int x = 2; x <= 21; ++x) {
      EXPECT_EQ(p.cb.at(x, y), x < 10 ? 0.3f : 0.6f) << x << "," << y;
      EXPECT_EQ(p.cr.at(x, y), x < 10 ? 0.5f : 0.1f) << x << "," << y;
    }
  // The frame of the search radius keeps its chroma.
  for (int y : {0, 1, 12, 13}) EXPECT_EQ(p.cb.at(11, y), 0.3f) << y;
  // Columns 0 and 1 lie in the radius-2 frame, so they keep 0.3.
  for (int x : {0, 1}) EXPECT_EQ(p.cb.at(x, 6), 0.3f);
  // Sharpening is quiet, so the luma is untouched.
  EXPECT_EQ(Grid(p.y).v, gy.v);
}

// Step 4 against the reference on random planes, with unequal radii, radii
// beyond 6 and a threshold that keeps some pixels.
TEST_F(EnhEdgeYUVTest, RealignmentMatchesTheReference) {
  const struct {
    float rx, ry, threshold;
  } table[] = {{2.f, 2.f, 0.01f}, {1.0f, 3.7f, 0.05f}, {9.f, 0.5f, 0.0f}, {0.3f, 1.6f, 0.2f}};
  const Grid gy = texture(19, 17, 11, 0.f, 1.f), gcb = texture(19, 17, 12, -0.3f, 0.3f),
             gcr = texture(19, 17, 13, -0.3f, 0.3f);
  for (const auto& c : table) {
    Yuv p(gy, gcb, gcr);
    EnhEdgeYUV e;
    quiet(e);
    e.alignRadiusX = c.rx;
    e.alignRadiusY = c.ry;
    e.alignThreshold = c.threshold;
    ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
    Grid wcb = gcb, wcr = gcr;
    realignReference(gy, wcb, wcr, c.rx, c.ry, c.threshold);
    EXPECT_EQ(Grid(p.cb).v, wcb.v) << c.rx << " " << c.ry;
    EXPECT_EQ(Grid(p.cr).v, wcr.v) << c.rx << " " << c.ry;
    // Guards against a case that would pass because nothing moved.
    EXPECT_NE(wcb.v, gcb.v);  // the case does realign something
  }
  // Planes narrower than the search frame are left alone.
  const Grid narrow = texture(4, 17, 14, 0.f, 1.f), chroma = texture(4, 17, 15, 0.f, 1.f);
  Yuv p(narrow, chroma, chroma);
  EnhEdgeYUV e;
  quiet(e);
  // Width 4 is below 2*2+1 = 5, so realignment leaves the chroma alone.
  e.alignRadiusX = 2.f;
  ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
  EXPECT_EQ(Grid(p.cb).v, chroma.v);
}

// All four steps in their order: sharpened luma, blurred and shifted chroma,
// realigned to the sharpened luma.
TEST_F(EnhEdgeYUVTest, StepsRunInOrder) {
  const Grid gy = texture(20, 18, 21, 0.f, 1.f), gcb = texture(20, 18, 22, -0.3f, 0.3f),
             gcr = texture(20, 18, 23, -0.3f, 0.3f);
  Yuv p(gy, gcb, gcr);
  // Apart from gain and shift, every setting keeps its default: luma sigma 1.5, chroma sigma 1,
  // align radius 2, threshold 0.01.
  EnhEdgeYUV e;
  e.edge.gain = 3.f;
  e.shiftX = 1;
  e.shiftY = -2;
  ASSERT_EQ(e.process(p.y, p.cb, p.cr), 1);
  const Grid y = vxtest::enhEdgeReference(gy, {1.5f, 1.5f, 0.01f, 3.f, 1000.f, 1.f}).result;
  Grid cb = vxtest::blur7(gcb, 1.f, 1.f), cr = vxtest::blur7(gcr, 1.f, 1.f);
  const Grid bcb = cb, bcr = cr;
  for (int yy = 0; yy < 18; ++yy)
    for (int x = 0; x < 20; ++x) {
      // Shift (1, -2) makes the output read the source at column x-1 and row y+2, clamped.
      const int fx = std::min(std::max(x - 1, 0), 19), fy = std::min(std::max(yy + 2, 0), 17);
      cb.at(x, yy) = bcb.at(fx, fy);
      cr.at(x, yy) = bcr.at(fx, fy);
    }
  // The realignment reference is given the sharpened output luma, not gy, which checks that step 4
  // runs after step 1.
  realignReference(Grid(p.y), cb, cr, 2.f, 2.f, 0.01f);
  const Grid got(p.y);
  for (size_t i = 0; i < y.v.size(); ++i) ASSERT_FLOAT_EQ(got.v[i], y.v[i]);
  EXPECT_EQ(Grid(p.cb).v, cb.v);
  EXPECT_EQ(Grid(p.cr).v, cr.v);
}

TEST_F(EnhEdgeYUVTest, RefusesPlanesThatDoNotMatch) {
  // b is 9 by 8 and a is 9 by 9, so the heights differ.
  const Grid a = texture(9, 9, 1, 0.f, 1.f), b = texture(9, 8, 2, 0.f, 1.f);
  Yuv p(a, a, b);
  EnhEdgeYUV e;
  e.edge.gain = 4.f;
  e.shiftX = 3;
  EXPECT_EQ(e.process(p.y, p.cb, p.cr), 0);
  // Passing one buffer as both chroma planes is also refused.
  EXPECT_EQ(e.process(p.y, p.cb, p.cb), 0);
  EXPECT_EQ(e.shiftX, 3);
  // Gain 4 and the shift had no effect, because the refused call writes nothing.
  EXPECT_EQ(Grid(p.y).v, a.v);
  EXPECT_EQ(Grid(p.cb).v, a.v);
}

TEST_F(EnhEdgeYUVTest, AllocationFailuresThrow) {
  const Grid gy = texture(12, 12, 31, 0.f, 1.f), gc = texture(12, 12, 32, -0.3f, 0.3f);
  // The lambda rebuilds its inputs on every run, so each injected failure starts from the same
  // state.
  const int allocations = vxtest::expectEachAllocationFailureThrows([&] {
    Yuv p(gy, gc, gc);
    EnhEdgeYUV e;
    e.edge.gain = 2.f;
    e.shiftX = 1;
    e.process(p.y, p.cb, p.cr);
  });
  // The run must reach more than 12 allocations, so failures are injected at many points.
  EXPECT_GT(allocations, 12);
}

}  // namespace
