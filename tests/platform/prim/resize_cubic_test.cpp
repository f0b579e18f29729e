#include "platform/prim/resize_cubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Image {
  int w, h;
  std::vector<float> px;
  Image(int w_, int h_, float fill = 0.f) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  float& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  int step() const { return w * 4; }
};

prim::Status resize(const Image& s, Image& d, double fx, double fy) {
  return prim::resizeCubic_32f(s.px.data(), s.step(), {s.w, s.h}, d.px.data(), d.step(), {d.w, d.h}, fx, fy);
}

TEST(ResizeCubic32f, FactorOneCopies) {
  Image s(5, 4), d(5, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) s.at(x, y) = static_cast<float>((x * 7 + y * 13) % 11);
  ASSERT_EQ(resize(s, d, 1.0, 1.0), prim::kOk);
  EXPECT_EQ(d.px, s.px);
}

// Doubling samples at (x + 0.5) / 2 - 0.5 = x / 2 - 0.25. A straight ramp
// v = 3 sx + 2 sy stays straight away from the edges (the cubic reproduces
// linear functions), and the edge samples are replicated.
TEST(ResizeCubic32f, DoublingKeepsRampsAndReplicatesEdges) {
  Image s(8, 6), d(16, 12);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) s.at(x, y) = 3.f * x + 2.f * y;
  ASSERT_EQ(resize(s, d, 2.0, 2.0), prim::kOk);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 12; ++x) EXPECT_NEAR(d.at(x, y), 3.0 * (x / 2.0 - 0.25) + 2.0 * (y / 2.0 - 0.25), 1e-5);
  // Column 0 samples at -0.25: taps on columns -2..1 clamped to 0, 0, 0, 1
  // (x values 0, 0, 0, 1), so the x part is 3 * w3(t = 0.75); row 4 samples
  // at 1.75, inside.
  const double t = 0.75, w3 = 0.5 * t * t * t - 0.5 * t * t;
  EXPECT_NEAR(d.at(0, 4), 3.0 * w3 + 2.0 * 1.75, 1e-5);
}

TEST(ResizeCubic32f, ConstantStaysConstantForAnyFactor) {
  Image s(7, 5, 0.25f);
  for (double f : {0.3, 0.5, 1.7, 3.0}) {
    Image d(static_cast<int>(7 * f), static_cast<int>(5 * f), -1.f);
    ASSERT_EQ(resize(s, d, f, f), prim::kOk);
    for (float v : d.px) EXPECT_NEAR(v, 0.25f, 1e-6) << f;
  }
}

TEST(ResizeCubic32f, RefusesBadArguments) {
  Image s(4, 4), d(4, 4);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double f : {0.0, -1.0, nan, inf}) {
    EXPECT_EQ(resize(s, d, f, 1.0), prim::kBadArgErr) << f;
    EXPECT_EQ(resize(s, d, 1.0, f), prim::kBadArgErr) << f;
  }
  EXPECT_EQ(prim::resizeCubic_32f(s.px.data(), 16, {0, 4}, d.px.data(), 16, {4, 4}, 1, 1), prim::kSizeErr);
  EXPECT_EQ(prim::resizeCubic_32f(s.px.data(), 16, {4, 4}, nullptr, 16, {4, 4}, 1, 1), prim::kNullPtrErr);
}

// Samples near the float limit overshoot into infinities, never into an
// undefined conversion; a tiny factor reads the edge samples only.
TEST(ResizeCubic32f, ExtremeValuesAndFactorsStayDefined) {
  const float big = std::numeric_limits<float>::max();
  Image s(6, 1), d(12, 1);
  for (int x = 0; x < 6; ++x) s.at(x, 0) = (x % 2) ? big : -big;
  ASSERT_EQ(resize(s, d, 2.0, 1.0), prim::kOk);
  Image t(4, 4, 2.f), e(3, 3);
  ASSERT_EQ(resize(t, e, 1e-300, 1e-300), prim::kOk);
  for (float v : e.px) EXPECT_EQ(v, 2.f);
}

}  // namespace
