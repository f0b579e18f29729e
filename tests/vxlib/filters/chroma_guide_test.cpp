#include "filters/chroma_guide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "filters/gauss_blur.h"
#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::ChromaGuide;
using vx::PlaneBuf;

PlaneBuf<float> randomPlane(int w, int h, unsigned seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  PlaneBuf<float> p(w, h);
  vxtest::fill(p, [&](int, int) { return d(rng); });
  return p;
}

// The rebuild written out: for each interior pixel that is not flat, every
// displacement in scan order, the first strictly smallest penalised
// difference between the blurred luma there and the pixel's own luma.
void rebuildRef(const PlaneBuf<float>& Y, const PlaneBuf<float>& Cb, const PlaneBuf<float>& Cr, float sx, float sy,
                float flat, int rx, int ry, std::vector<float>& cb, std::vector<float>& cr) {
  const int w = Y.width, h = Y.height;
  PlaneBuf<float> G;
  vx::copyPlane_32f(Y, G);
  vx::gaussBlur7_32f(G, sx, sy);
  cb = vxtest::samples(Cb);
  cr = vxtest::samples(Cr);
  for (int y = ry; y < h - ry; ++y)
    for (int x = rx; x < w - rx; ++x) {
      if (std::fabs(G.at(x, y) - Y.at(x, y)) < flat) continue;
      float best = 1e9f;
      int bx = 0, by = 0;
      for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
          const float pen = float(1.0 + (std::abs(dx) + std::abs(dy)) * 0.3 / (rx + ry));
          const float r = std::fabs(G.at(x + dx, y + dy) - Y.at(x, y)) * pen;
          if (r < best) {
            best = r;
            bx = dx;
            by = dy;
          }
        }
      cb[size_t(y) * w + x] = Cb.at(x + bx, y + by);
      cr[size_t(y) * w + x] = Cr.at(x + bx, y + by);
    }
}

class ChromaGuideTest : public kltest::LeakChecked {};

TEST_F(ChromaGuideTest, MatchesReference) {
  struct Case { float sx, sy, flat; int rx, ry; };
  // Radii trunc(sigma + 0.4) limited to 6.
  for (const Case& c : {Case{2.f, 2.f, 0.01f, 2, 2}, Case{1.0f, 3.7f, 0.05f, 1, 4}, Case{6.9f, 2.f, 0.f, 6, 2},
                        Case{0.3f, 1.6f, 0.2f, 0, 2}, Case{9.f, 0.5f, 0.f, 6, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
    const PlaneBuf<float> Y = randomPlane(19, 17, 11, 0.f, 1.f), Cb = randomPlane(19, 17, 12, -0.3f, 0.3f),
                          Cr = randomPlane(19, 17, 13, -0.3f, 0.3f);
    ChromaGuide g{c.sx, c.sy, c.flat};
    PlaneBuf<float> ob(3, 3), orr;
    ASSERT_EQ(g.apply(Y, Cb, Cr, ob, orr), 1);
    std::vector<float> cb, cr;
    rebuildRef(Y, Cb, Cr, c.sx, c.sy, c.flat, c.rx, c.ry, cb, cr);
    EXPECT_EQ(vxtest::samples(ob), cb);
    EXPECT_EQ(vxtest::samples(orr), cr);
    EXPECT_NE(vxtest::samples(ob), vxtest::samples(Cb)) << "the case rebuilds something";
    // The border of the radii keeps its chroma.
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 19; ++x)
        if (x < c.rx || x >= 19 - c.rx || y < c.ry || y >= 17 - c.ry) {
          EXPECT_EQ(ob.at(x, y), Cb.at(x, y));
        }
  }
}

// A luma step at column 10 and a chroma step at column 12: inside, the
// chroma step moves onto the luma step.
TEST_F(ChromaGuideTest, ChromaFollowsTheLumaEdge) {
  PlaneBuf<float> Y(24, 14), Cb(24, 14), Cr(24, 14), ob, orr;
  vxtest::fill(Y, [](int x, int) { return x < 10 ? 0.2f : 0.8f; });
  vxtest::fill(Cb, [](int x, int) { return x < 12 ? 0.3f : 0.6f; });
  vxtest::fill(Cr, [](int x, int) { return x < 12 ? 0.5f : 0.1f; });
  ASSERT_EQ((ChromaGuide{}.apply(Y, Cb, Cr, ob, orr)), 1);
  for (int y = 2; y < 12; ++y)
    for (int x = 2; x < 22; ++x) {
      EXPECT_EQ(ob.at(x, y), x < 10 ? 0.3f : 0.6f) << x << "," << y;
      EXPECT_EQ(orr.at(x, y), x < 10 ? 0.5f : 0.1f) << x << "," << y;
    }
}

// Sigmas (0.5, 0.5) give radii 0 and 0: no search, the chroma as it was.
// A flat luma (U = 0) keeps its own chroma whatever the search would find;
// planes narrower than 2 r + 1 have no interior.
TEST_F(ChromaGuideTest, CasesThatKeepTheChroma) {
  const PlaneBuf<float> Y = randomPlane(12, 12, 1, 0.f, 1.f), Cb = randomPlane(12, 12, 2, 0.f, 1.f),
                        Cr = randomPlane(12, 12, 3, 0.f, 1.f);
  PlaneBuf<float> ob, orr;
  ASSERT_EQ((ChromaGuide{0.5f, 0.5f, 0.f}.apply(Y, Cb, Cr, ob, orr)), 1);
  EXPECT_EQ(vxtest::samples(ob), vxtest::samples(Cb));
  EXPECT_EQ(vxtest::samples(orr), vxtest::samples(Cr));
  PlaneBuf<float> flat(12, 12);
  vx::setPlane_32f(0.5f, flat);
  ASSERT_EQ((ChromaGuide{2.f, 2.f, 0.01f}.apply(flat, Cb, Cr, ob, orr)), 1);
  EXPECT_EQ(vxtest::samples(ob), vxtest::samples(Cb));
  const PlaneBuf<float> narrowY = randomPlane(4, 12, 4, 0.f, 1.f), narrowC = randomPlane(4, 12, 5, 0.f, 1.f);
  ASSERT_EQ((ChromaGuide{2.f, 2.f, 0.f}.apply(narrowY, narrowC, narrowC, ob, orr)), 1);
  EXPECT_EQ(vxtest::samples(ob), vxtest::samples(narrowC));
}

TEST_F(ChromaGuideTest, RefusalsAndAllocationFailures) {
  const PlaneBuf<float> Y = randomPlane(10, 10, 1, 0.f, 1.f), Cb = randomPlane(10, 10, 2, 0.f, 1.f),
                        small = randomPlane(10, 9, 3, 0.f, 1.f);
  PlaneBuf<float> ob(2, 2), orr(2, 2), none(5, 5);
  vx::setPlane_32f(7.f, ob);
  EXPECT_EQ((ChromaGuide{}.apply(Y, small, Cb, ob, orr)), 0);
  EXPECT_EQ((ChromaGuide{}.apply(Y, Cb, Cb, ob, ob)), 0);
  EXPECT_EQ((ChromaGuide{-2.f, 2.f, 0.01f}.apply(Y, Cb, Cb, ob, orr)), 0);
  EXPECT_EQ((ChromaGuide{NAN, 2.f, 0.01f}.apply(Y, Cb, Cb, ob, orr)), 0);
  EXPECT_EQ(ob.at(1, 1), 7.f);
  EXPECT_EQ((ChromaGuide{-0.3f, 2.f, 0.01f}.apply(Y, Cb, Cb, ob, orr)), 1) << "trunc(0.1) is a radius of 0";
  PlaneBuf<float> fresh(2, 2);
  vx::setPlane_32f(7.f, fresh);
  prim::fault::failImageAllocations(1);
  EXPECT_THROW((ChromaGuide{}.apply(Y, Cb, Cb, fresh, orr)), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(fresh.at(0, 0), 7.f) << "outputs untouched when the blurred luma cannot be made";
  const int n = vxtest::expectEachAllocationFailureThrows([&] {
    PlaneBuf<float> a, b;
    ChromaGuide{}.apply(Y, Cb, Cb, a, b);
  });
  EXPECT_GE(n, 3);
}

}  // namespace
