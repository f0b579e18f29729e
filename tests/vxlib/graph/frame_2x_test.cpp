// The two-times frame computation on hand-built input frames: refusals,
// empty centre, a still scene without refinement against the polyphase
// interpolation of the whole plane, the chroma enlargement and medians,
// progress and stop, and allocation failures; and one run through the
// handle interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "graph/frame_nodes.h"
#include "graph/rez_status.h"
#include "planes/plane_border.h"
#include "platform/prim/alloc.h"
#include "tests/vxlib/graph/frame_compute_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"
#include "vxlib/frame_handles.h"

namespace {

using namespace vx;

using vxtest::scaled;
std::vector<int>& answers = vxtest::progressAnswers;
int& calls = vxtest::progressCalls;

// Seven input frames of w x h (time 40 i), luma and chroma from f(x, y, plane, i).
template <class T>
struct Setup {
  FrameList list{7, true};
  DependTimes2X depend{40};
  Rez2XParams params;
  std::unique_ptr<CFrame2XP<T>> node;
  int32_t w, h;

  template <class F>
  Setup(int32_t w, int32_t h, F f) : w(w), h(h) {
    depend.computeTimes(120);
    vxtest::fillInputs<T>(list, depend.times, w, h, f);
    node.reset(new CFrame2XP<T>(0, &list, &depend, &params, vxtest::scriptedProgress, nullptr));
    vxtest::fillOwnPlanes<T>(*node, 2 * w, 2 * h, T(7));
    node->time = 120;
    // no refinement (the 16-bit frame passes 128 x strength to the core,
    // which refines from 0.51 on) and no sharpening: the luma is the
    // interpolation
    params.strength = sizeof(T) == 1 ? 0.5f : 0.003f;
    params.phase00Strength = 0.f;
    params.sharpen = 1.05f;
  }
  CFrameP<T>& input(int i) { return *static_cast<CFrameP<T>*>(list.items[i]); }
};

int ramp(int x, int y, int c, int) { return 30 + 5 * x + 3 * y + 20 * c + ((x * y) % 7); }

template <class T>
std::vector<T> all(const PlaneBuf<T>& p) {
  return vxtest::samples(p);
}

template <class T>
class TwoTimes : public kltest::LeakChecked {};
using Types = ::testing::Types<uint8_t, int16_t>;
TYPED_TEST_SUITE(TwoTimes, Types);

TYPED_TEST(TwoTimes, OtherDependencyCountsAreRefused) {
  using T = TypeParam;
  for (int32_t count : {6, 8}) {
    Setup<T> s(12, 12, ramp);
    s.depend.count = count;
    calls = 0;
    const auto before = all(s.node->planes[0]);
    EXPECT_EQ(s.node->computeFrame(), RezBadInputCount);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(s.node->time, 120);
    EXPECT_EQ(all(s.node->planes[0]), before);
  }
}

TYPED_TEST(TwoTimes, EmptyCentreEmptiesTheFrameAndTouchesNoPlane) {
  using T = TypeParam;
  Setup<T> s(12, 12, ramp);
  s.input(3).time = -5;
  calls = 0;
  std::vector<std::vector<T>> before;
  for (int c = 0; c < 3; ++c) before.push_back(all(s.node->planes[c]));
  EXPECT_EQ(s.node->computeFrame(), RezOk);
  EXPECT_EQ(s.node->time, FrameTimeEmpty);
  EXPECT_EQ(calls, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(all(s.node->planes[c]), before[c]);
}

// The whole-plane reference: the centre luma padded by 38 replicated pixels,
// each phase interpolated, pixel (X, Y) of the 2X image taken from phase
// (X & 1, Y & 1) at (X / 2 + 38, Y / 2 + 38); then the last row and column
// repeat their neighbours.
template <class T>
std::vector<T> interpolated(const PlaneBuf<T>& luma) {
  const int32_t m = 38, w = luma.width, h = luma.height;
  PlaneBuf<T> pad(w + 2 * m, h + 2 * m);
  for (int32_t y = 0; y < pad.height; ++y)
    for (int32_t x = 0; x < pad.width; ++x)
      pad.at(x, y) = luma.at(std::clamp(x - m, 0, w - 1), std::clamp(y - m, 0, h - 1));
  PlaneBuf<T> ph[4];
  for (int p = 0; p < 4; ++p) {
    ph[p].resize(pad.width, pad.height);
    if constexpr (sizeof(T) == 1)
      interpolatePhase_8u(pad, ph[p], p & 1, p >> 1);
    else
      interpolatePhase_16s(pad, ph[p], p & 1, p >> 1);
  }
  for (int32_t y = 0; y < pad.height; ++y)
    for (int32_t x = 0; x < pad.width; ++x) ph[0].at(x, y) = pad.at(x, y);
  std::vector<T> out;
  for (int32_t Y = 0; Y < 2 * h; ++Y)
    for (int32_t X = 0; X < 2 * w; ++X) {
      const int32_t x = std::min(X, 2 * w - 2), y = std::min(Y, 2 * h - 2);
      out.push_back(ph[(x & 1) + 2 * (y & 1)].at(x / 2 + m, y / 2 + m));
    }
  return out;
}

TYPED_TEST(TwoTimes, UnrefinedStillSceneIsTheInterpolationOfTheWholePlane) {
  using T = TypeParam;
  struct Case {
    int32_t w, h;
    int expectedCalls;
  };
  // 10 x 10: 4 x 4 blocks of 4, the last ones outside the plane still ask
  for (const Case c : {Case{10, 10, 16}, Case{21, 14, 16}, Case{520, 12, 16}}) {
    Setup<T> s(c.w, c.h, ramp);
    calls = 0;
    answers.clear();
    ASSERT_EQ(s.node->computeFrame(), RezOk);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(s.node->time, 120);
    EXPECT_EQ(all(s.node->planes[0]), interpolated(s.input(3).planes[0])) << c.w << "x" << c.h;
  }
}

TYPED_TEST(TwoTimes, MissingNeighbourComputesFromTheCentreAlone) {
  using T = TypeParam;
  Setup<T> s(16, 16, ramp);
  s.input(0).time = -40;
  for (int c = 0; c < 3; ++c) s.input(0).planes[c].release();  // never read
  s.params.strength = 4.f;
  s.params.sharpen = 1.3f;
  EXPECT_EQ(s.node->computeFrame(), RezOk);
  EXPECT_EQ(s.node->time, 120);
}

// Chroma: the spec's 2 x 2 example, a constant plane, and the medians.
TYPED_TEST(TwoTimes, ChromaIsTheCentreEnlargedByPairAverages) {
  using T = TypeParam;
  Setup<T> s(2, 2, [](int x, int y, int c, int) { return c == 0 ? 50 : (c == 1 ? 10 + 10 * x + 20 * y : 90); });
  ASSERT_EQ(s.node->computeFrame(), RezOk);
  if (sizeof(T) == 1) {
    const std::vector<T> want = {10, 15, 20, 20, 20, 18, 30, 30, 30, 35, 40, 40, 30, 35, 40, 40};
    EXPECT_EQ(all(s.node->planes[1]), want);
  }
  EXPECT_EQ(all(s.node->planes[2]), std::vector<T>(16, scaled<T>(90)));
}

TYPED_TEST(TwoTimes, ChromaMedians) {
  using T = TypeParam;
  // chroma of input i at (x, y): a value that moves with i so that the
  // median differs from the centre
  auto f = [](int x, int y, int c, int i) {
    static const int seq[7] = {200, 3, 60, 90, 10, 250, 1};
    return c == 0 ? 80 : (seq[(i + x + y) % 7] + c) % 256;
  };
  for (int mode : {0, 1, 2}) {
    Setup<T> s(6, 4, f);
    s.params.chromaTemporal = mode;
    ASSERT_EQ(s.node->computeFrame(), RezOk);
    const int r = mode;
    for (int c = 1; c < 3; ++c)
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
          std::vector<int> v;
          for (int i = 3 - r; i <= 3 + r; ++i) v.push_back(s.input(i).planes[c].at(x, y));
          std::sort(v.begin(), v.end());
          EXPECT_EQ(int(s.node->planes[c].at(2 * x, 2 * y)), v[r]) << mode << " " << x << "," << y;
        }
  }
}

TYPED_TEST(TwoTimes, OtherChromaModeAfterACompleteLuma) {
  using T = TypeParam;
  Setup<T> s(10, 10, ramp);
  s.params.chromaTemporal = 3;
  const auto chroma = all(s.node->planes[1]);
  EXPECT_EQ(s.node->computeFrame(), RezBadChromaMode);
  EXPECT_EQ(all(s.node->planes[0]), interpolated(s.input(3).planes[0]));
  EXPECT_EQ(all(s.node->planes[1]), chroma);
}

TYPED_TEST(TwoTimes, WithoutChromaTheChromaPlanesAreKept) {
  using T = TypeParam;
  Setup<T> s(10, 10, ramp);
  s.node->withChroma = false;
  const auto chroma = all(s.node->planes[2]);
  EXPECT_EQ(s.node->computeFrame(), RezOk);
  EXPECT_EQ(all(s.node->planes[2]), chroma);
}

TYPED_TEST(TwoTimes, SharpeningChangesAnEdgeAndKeepsAFlatPlane) {
  using T = TypeParam;
  Setup<T> flat(16, 16, [](int, int, int, int) { return 100; });
  flat.params.sharpen = 1.5f;
  ASSERT_EQ(flat.node->computeFrame(), RezOk);
  for (T v : all(flat.node->planes[0])) ASSERT_NEAR(int(v), int(scaled<T>(100)), sizeof(T) == 1 ? 0 : 1);
  Setup<T> edge(16, 16, [](int x, int, int, int) { return x < 8 ? 60 : 180; });
  edge.params.sharpen = 1.5f;
  ASSERT_EQ(edge.node->computeFrame(), RezOk);
  EXPECT_NE(all(edge.node->planes[0]), interpolated(edge.input(3).planes[0]));
}

TYPED_TEST(TwoTimes, StopByProgressSkipsTheRest) {
  using T = TypeParam;
  Setup<T> s(16, 16, ramp);
  answers = {0, 0, 5};
  calls = 0;
  const auto chroma = all(s.node->planes[1]);
  EXPECT_EQ(s.node->computeFrame(), 5);
  EXPECT_GE(calls, 3);
  EXPECT_EQ(all(s.node->planes[1]), chroma);
  answers.clear();
}

TYPED_TEST(TwoTimes, AllocationFailuresReachTheCallerAndLeakNothing) {
  using T = TypeParam;
  vxtest::expectMemoryFailures({1L, 4L, 20L, 60L}, [] {
    auto s = std::make_unique<Setup<T>>(16, 16, ramp);
    s->params.strength = 4.f;
    s->params.sharpen = 1.3f;
    return s;
  });
}

TEST(TwoTimesHandle, FlatSceneStaysFlat) {
  vxtest::expectFlatThroughHandle<128>(klRez2XInit, klRez2XProc, 24, 16, 48, 32);
}

class TwoTimesHandleMemory : public kltest::LeakChecked {};
TEST_F(TwoTimesHandleMemory, FailuresInsideTheComputationAnswerOutOfMemory) {
  vxtest::expectOutOfMemoryThroughHandle({1L, 8L, 30L, 80L}, klRez2XInit, klRez2XProc, 24, 16, 48, 32);
}

}  // namespace
