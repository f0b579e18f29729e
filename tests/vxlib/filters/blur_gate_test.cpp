// Every Gaussian pass of the frame filters is gated by one rule: a sigma of
// 0.4 (as a float) does not blur, the next step up (0.41) runs the pass.
// One table over the blurs, EnhEdge and the filters built on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "filters/enh_edge.h"
#include "filters/enh_edge_yuv.h"
#include "filters/enhance_edges.h"
#include "filters/gauss_blur.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::PlaneBuf;

constexpr int kSize = 16;

int noise(int x, int y, int range) {
  std::mt19937 rng(static_cast<unsigned>(1 + x + kSize * y));
  return static_cast<int>(rng() % static_cast<unsigned>(range));
}

template <class T>
PlaneBuf<T> textured(int range, float unit = 1.f) {
  PlaneBuf<T> p(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) p.at(x, y) = static_cast<T>(noise(x, y, range) * unit);
  return p;
}

template <class T>
bool differ(const PlaneBuf<T>& a, const PlaneBuf<T>& b) {
  return vxtest::samples(a) != vxtest::samples(b);
}

// Runs the filter with the given sigmas on a textured fixture and tells
// whether any sample changed.
using Filter = std::function<bool(float sigmaX, float sigmaY)>;

template <class T, int (*Blur)(PlaneBuf<T>&, float, float, PlaneBuf<T>&)>
bool blur9(float sx, float sy) {
  PlaneBuf<T> p = textured<T>(200), scratch;
  const PlaneBuf<T> before = textured<T>(200);
  Blur(p, sx, sy, scratch);
  return differ(p, before);
}

bool blur7(float sx, float sy) {
  PlaneBuf<float> p = textured<float>(200, 0.01f);
  vx::gaussBlur7_32f(p, sx, sy);
  return differ(p, textured<float>(200, 0.01f));
}

// Detail weight 0 and no gain: EnhEdge's result is its base, the blurred plane.
bool enhEdge(float sx, float sy) {
  const PlaneBuf<float> src = textured<float>(200, 0.01f);
  PlaneBuf<float> dst;
  vx::EnhEdge e(sx, sy, 0.01f, 1.0, 1.0);
  e.detailWeight = 0.f;
  e.process(src, dst);
  return differ(dst, src);
}

bool channel(float sx, float sy) {
  std::vector<uint8_t> px(kSize * kSize);
  for (int i = 0; i < kSize * kSize; ++i) px[i] = static_cast<uint8_t>(noise(i % kSize, i / kSize, 250));
  const std::vector<uint8_t> before = px;
  vx::enhanceEdgesChannel(0, px.data(), 1, kSize, kSize, kSize, 0.0, 0.01, sx, sy, 0.0);
  return px != before;
}

// Luma left alone (detail weight 1, no gain, sigmas 0.4); the chroma planes
// are blurred or realigned.
bool yuv(float sx, float sy, bool align) {
  PlaneBuf<float> Y = textured<float>(200, 0.01f), Cb = textured<float>(100, 0.01f), Cr = textured<float>(50, 0.01f);
  vx::EnhEdgeYUV e;
  e.edge.sigmaX = e.edge.sigmaY = 0.4f;
  e.chromaSigmaX = align ? 0.4f : sx;
  e.chromaSigmaY = align ? 0.4f : sy;
  e.alignRadiusX = align ? sx : 0.4f;
  e.alignRadiusY = align ? sy : 0.4f;
  e.process(Y, Cb, Cr);
  return differ(Cb, textured<float>(100, 0.01f)) || differ(Cr, textured<float>(50, 0.01f));
}

struct Row {
  const char* name;
  Filter run;
  bool observable;  // whether a pass at 0.41 shows in the output
};

TEST(BlurGate, SigmaPointFourBlursNowhereAndPointFourOneRunsEveryPass) {
  const Row rows[] = {
      {"gaussBlur9_8u", blur9<uint8_t, vx::gaussBlur9_8u>, true},
      {"gaussBlur9_16s", blur9<int16_t, vx::gaussBlur9_16s>, true},
      {"gaussBlur7_32f", blur7, true},
      {"EnhEdge", enhEdge, true},
      {"enhanceEdgesChannel", channel, true},
      {"EnhEdgeYUV chroma sigmas", [](float x, float y) { return yuv(x, y, false); }, true},
      // Radii of 0.41 give a search radius of 0: the realignment runs but
      // has no other place to take chroma from.
      {"EnhEdgeYUV align radii", [](float x, float y) { return yuv(x, y, true); }, false},
  };
  for (const Row& r : rows) {
    EXPECT_FALSE(r.run(0.4f, 0.4f)) << r.name;
    if (!r.observable) continue;
    EXPECT_TRUE(r.run(0.41f, 0.4f)) << r.name << ": the row pass";
    EXPECT_TRUE(r.run(0.4f, 0.41f)) << r.name << ": the column pass";
  }
}

}  // namespace
