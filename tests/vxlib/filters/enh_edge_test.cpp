#include "filters/enh_edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/prim/resize_cubic.h"
#include "tests/vxlib/filters/sharpen_reference.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::EnhEdge;
using vx::PlaneBuf;
using vxtest::Grid;

class EnhEdgeTest : public kltest::LeakChecked {};

Grid texture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  Grid g(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.at(x, y) = ((x + 2 * y) % 7 < 3 ? 0.2f : 0.7f) + noise(rng);
  return g;
}

void expectGridsNear(const Grid& got, const Grid& want, const char* what) {
  ASSERT_EQ(got.w, want.w) << what;
  ASSERT_EQ(got.h, want.h) << what;
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x) ASSERT_FLOAT_EQ(got.at(x, y), want.at(x, y)) << what << " at " << x << "," << y;
}

TEST_F(EnhEdgeTest, ConstructionStoresItsSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float eps, stored;
  } cases[] = {{0.f, 0.00001f}, {0.5f, 0.5f}, {-3.f, 0.00001f}, {0.00001f, 0.00001f}, {nan, 0.00001f}};
  for (const auto& c : cases) {
    EnhEdge e(1.2f, 0.7f, c.eps, 1.0, 2.0);
    EXPECT_EQ(e.eps, c.stored) << c.eps;
    EXPECT_EQ(e.sigmaX, 1.2f);
    EXPECT_EQ(e.sigmaY, 0.7f);
    EXPECT_EQ(e.scaleY, 2.0);
    EXPECT_EQ(e.gain, 0.f);
    EXPECT_EQ(e.limit, 1000.f);
    EXPECT_EQ(e.detailWeight, 1.f);
    EXPECT_EQ(e.outWidth, 0);
    EXPECT_EQ(e.base.data, nullptr);
    EXPECT_EQ(e.contrast.width, 0);
  }
}

// The whole operation against the reference for a table of settings,
// including a direction without blur and a cap on the factor.
TEST_F(EnhEdgeTest, MatchesTheReference) {
  const vxtest::EnhEdgeSettings table[] = {
      {1.5f, 1.5f, 0.01f, 0.f, 1000.f, 1.f},  {1.5f, 1.5f, 0.01f, 2.5f, 1000.f, 1.7f},
      {0.3f, 1.2f, 0.001f, 4.f, 1000.f, 1.f}, {2.0f, 0.4f, 0.05f, 3.f, 0.2f, 1.3f},
      {0.9f, 2.6f, 0.02f, 10.f, 50.f, 0.5f},  {0.2f, 0.1f, 0.01f, 5.f, 1000.f, 2.f},
  };
  const Grid in = texture(17, 13, 5);
  for (const auto& s : table) {
    PlaneBuf<float> src, dst;
    in.storeInto(src);
    EnhEdge e(s.sigmaX, s.sigmaY, s.eps, 1.0, 1.0);
    e.gain = s.gain;
    e.limit = s.limit;
    e.detailWeight = s.detailWeight;
    ASSERT_EQ(e.process(src, dst), 1);
    const vxtest::EnhEdgeParts want = vxtest::enhEdgeReference(in, s);
    EXPECT_EQ(e.outWidth, 17);
    EXPECT_EQ(e.outHeight, 13);
    expectGridsNear(Grid(e.base), want.base, "base");
    expectGridsNear(Grid(e.detail), want.detail, "detail");
    expectGridsNear(Grid(e.contrast), want.contrast, "contrast");
    expectGridsNear(Grid(dst), want.result, "result");
    EXPECT_EQ(Grid(src).v, in.v);  // the source is only read
  }
}

// Properties stated for any settings: the 3-pixel frame is the source, a
// local maximum has contrast 0, sigmas of 0.4 or less give the source back.
TEST_F(EnhEdgeTest, FrameExtremesAndNoBlur) {
  const Grid in = texture(12, 11, 9);
  PlaneBuf<float> src, dst;
  in.storeInto(src);
  EnhEdge e(1.1f, 1.9f, 0.01f, 1.0, 1.0);
  e.gain = 7.f;
  e.detailWeight = 1.5f;
  ASSERT_EQ(e.process(src, dst), 1);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 12; ++x) {
      if (x < 3 || y < 3 || x > 8 || y > 7) {
        EXPECT_EQ(dst.at(x, y), in.at(x, y)) << x << "," << y;
        EXPECT_EQ(e.detail.at(x, y), 0.f);
      }
      bool isMax = x > 0 && y > 0 && x < 11 && y < 10;
      for (int j = -1; isMax && j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) isMax = isMax && in.at(x + i, y + j) <= in.at(x, y);
      if (isMax) {
        EXPECT_EQ(e.contrast.at(x, y), 0.f);
        EXPECT_FLOAT_EQ(dst.at(x, y), e.base.at(x, y) + e.detail.at(x, y) * 1.5f);
      }
    }

  EnhEdge flat(0.4f, 0.3f, 0.01f, 1.0, 1.0);
  flat.gain = 100.f;
  flat.detailWeight = 3.f;
  ASSERT_EQ(flat.process(src, dst), 1);
  EXPECT_EQ(Grid(dst).v, in.v);
  EXPECT_EQ(Grid(flat.base).v, in.v);
  for (float d : Grid(flat.detail).v) EXPECT_EQ(d, 0.f);
}

// limit 50 with gain 1000 caps the factor at detailWeight + 50; 99 and
// 1000 cap nothing; compose() recomputes from the stored planes.
TEST_F(EnhEdgeTest, LimitAndComposeAgain) {
  const Grid in = texture(14, 12, 3);
  PlaneBuf<float> src, dst, again;
  in.storeInto(src);
  EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  e.gain = 1000.f;
  e.limit = 50.f;
  ASSERT_EQ(e.process(src, dst), 1);
  int capped = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 14; ++x) {
      const float f = std::min(e.contrast.at(x, y) * 1000.f, 50.f);
      capped += e.contrast.at(x, y) * 1000.f > 50.f;
      EXPECT_FLOAT_EQ(dst.at(x, y), (f + 1.f) * e.detail.at(x, y) + e.base.at(x, y));
    }
  EXPECT_GT(capped, 0);
  for (float limit : {99.f, 1000.f}) {
    e.limit = limit;
    ASSERT_EQ(e.compose(again), 1);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 14; ++x)
        EXPECT_FLOAT_EQ(again.at(x, y), (e.contrast.at(x, y) * 1000.f + 1.f) * e.detail.at(x, y) + e.base.at(x, y));
  }
  // Only the weight changes: the same planes, a new result.
  const Grid base(e.base);
  e.limit = 1000.f;
  e.gain = 0.f;
  e.detailWeight = 2.f;
  ASSERT_EQ(e.compose(again), 1);
  EXPECT_EQ(Grid(e.base).v, base.v);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 14; ++x) EXPECT_FLOAT_EQ(again.at(x, y), 2.f * e.detail.at(x, y) + e.base.at(x, y));
}

TEST_F(EnhEdgeTest, SourceAsDestination) {
  const Grid in = texture(15, 9, 4);
  PlaneBuf<float> a, b, out;
  in.storeInto(a);
  in.storeInto(b);
  EnhEdge e(1.3f, 0.8f, 0.01f, 1.0, 1.0);
  e.gain = 3.f;
  ASSERT_EQ(e.process(a, out), 1);
  ASSERT_EQ(e.process(b, b), 1);
  EXPECT_EQ(Grid(b).v, Grid(out).v);
}

// Resampling: a scale within 0.0001 of 1 is none; 2 on a 100 x 50 plane
// gives 200 x 50, the same as filtering the cubic resampling at scale 1.
TEST_F(EnhEdgeTest, Resampling) {
  const Grid in = texture(100, 50, 6);
  PlaneBuf<float> src, dst;
  in.storeInto(src);
  EnhEdge near1(1.5f, 1.5f, 0.01f, 1.00005, 1.0);
  ASSERT_EQ(near1.process(src, dst), 1);
  EXPECT_EQ(near1.outWidth, 100);
  EXPECT_EQ(dst.width, 100);

  EnhEdge twice(1.5f, 1.5f, 0.01f, 2.0, 1.0);
  twice.gain = 2.f;
  ASSERT_EQ(twice.process(src, dst), 1);
  EXPECT_EQ(twice.outWidth, 200);
  EXPECT_EQ(twice.outHeight, 50);
  ASSERT_EQ(dst.width, 200);
  ASSERT_EQ(dst.height, 50);
  PlaneBuf<float> resampled(200, 50), plain;
  ASSERT_EQ(prim::resizeCubic_32f(src.data, src.step, {100, 50}, resampled.data, resampled.step, {200, 50}, 2.0, 1.0),
            prim::kOk);
  EnhEdge once(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  once.gain = 2.f;
  ASSERT_EQ(once.process(resampled, plain), 1);
  EXPECT_EQ(Grid(dst).v, Grid(plain).v);
}

// Below 7 x 7 nothing is filtered: the result is the (resampled) source.
TEST_F(EnhEdgeTest, SmallPlanesComeBackUnchanged) {
  for (auto size : {std::pair<int, int>{6, 10}, {10, 6}, {1, 1}, {0, 0}, {0, 5}}) {
    const Grid in = texture(size.first, size.second, 1);
    PlaneBuf<float> src, dst;
    in.storeInto(src);
    EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    e.gain = 5.f;
    e.detailWeight = 2.f;
    ASSERT_EQ(e.process(src, dst), 1);
    EXPECT_EQ(dst.width, size.first);
    EXPECT_EQ(dst.height, size.second);
    EXPECT_EQ(Grid(dst).v, in.v);
  }
}

TEST_F(EnhEdgeTest, RefusesWhatItCannotDo) {
  const Grid in = texture(9, 9, 2);
  PlaneBuf<float> src, dst(2, 2);
  in.storeInto(src);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double scale : {-1.0, 1e30, std::numeric_limits<double>::infinity()}) {
    EnhEdge e(1.5f, 1.5f, 0.01f, scale, 1.0);
    EXPECT_EQ(e.process(src, dst), 0) << scale;
    EXPECT_EQ(dst.width, 2);
    EXPECT_EQ(e.outWidth, 0);
  }
  EnhEdge odd(1.5f, 1.5f, 0.01f, nan, 1.0);  // NaN is no resampling
  EXPECT_EQ(odd.process(src, dst), 1);
  EXPECT_EQ(dst.width, 9);
  EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  EXPECT_EQ(e.process(src, e.base), 0);
  PlaneBuf<float> broken;
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(broken.resize(4, 4), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(e.process(broken, dst), 0);
}

// Every allocation failure throws MemoryException and leaks nothing; a run
// at an unchanged size allocates only its five work planes; a failed run
// leaves compose() refusing planes of the wrong size.
TEST_F(EnhEdgeTest, AllocationFailures) {
  const Grid in = texture(10, 9, 8);
  PlaneBuf<float> src;
  in.storeInto(src);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
              PlaneBuf<float> dst;
              e.process(src, dst);
            }),
            9);
  EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  PlaneBuf<float> dst;
  ASSERT_EQ(e.process(src, dst), 1);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { e.process(src, dst); }), 5);

  const Grid bigger = texture(12, 12, 8);
  PlaneBuf<float> big;
  bigger.storeInto(big);
  prim::fault::failImageAllocations(3);  // R and the destination, then base fails
  EXPECT_THROW(e.process(big, dst), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(e.outWidth, 12);
  PlaneBuf<float> out;
  EXPECT_EQ(e.compose(out), 0);
  EXPECT_EQ(e.process(big, dst), 1);
  EXPECT_EQ(e.compose(out), 1);
}

}  // namespace
