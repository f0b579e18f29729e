// The de-interlaced frame computation on hand-built interlaced inputs:
// refusals, empty centre, the kept field against the requested time, the
// line average without refinement, a woven still scene, the chroma rows,
// progress and stop, allocation failures, and a run through the handle
// interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "graph/frame_di.h"
#include "graph/frame_nodes.h"
#include "graph/rez_status.h"
#include "platform/prim/alloc.h"
#include "tests/vxlib/graph/frame_compute_testing.h"
#include "tests/vxlib/plane_testing.h"
#include "vxlib/frame_handles.h"

namespace {

using namespace vx;

using vxtest::scaled;
std::vector<int>& answers = vxtest::progressAnswers;
int& calls = vxtest::progressCalls;

// Five input frames of w x h at the dependency times of `time`; sample
// (x, y) of plane c of input i is f(x, y, c, i).
template <class T>
struct Setup {
  FrameList list{5, true};
  DependTimesDI depend{40};
  RezDIParams params;
  std::unique_ptr<CFrameDIP<T>> node;

  template <class F>
  Setup(int32_t w, int32_t h, F f, int32_t time = 100) {
    depend.computeTimes(time);
    vxtest::fillInputs<T>(list, depend.times, w, h, f);
    node.reset(new CFrameDIP<T>(0, &list, &depend, &params, vxtest::scriptedProgress, nullptr));
    vxtest::fillOwnPlanes<T>(*node, w, h, T(3));
    node->time = time;
    params.strength = 0.5f / (sizeof(T) == 1 ? 1.f : 128.f);  // line average
  }
  CFrameP<T>& input(int i) { return *static_cast<CFrameP<T>*>(list.items[i]); }
};

// Even rows and odd rows of input i tell apart the frame and the field.
int fieldMark(int x, int y, int c, int i) { return 20 + 40 * i + (y & 1) * 10 + (c == 0 ? (x % 3) : 0) + (y * 3) % 5; }

template <class T>
int halfSum(int a, int b) {
  const int s = a + b, k = s >> 1;
  return (s & 1) ? k + (k & 1) : k;
}

template <class T>
class Deinterlace : public kltest::LeakChecked {};
using Types = ::testing::Types<uint8_t, int16_t>;
TYPED_TEST_SUITE(Deinterlace, Types);

TYPED_TEST(Deinterlace, OtherDependencyCountsAreRefused) {
  using T = TypeParam;
  for (int32_t count : {4, 6}) {
    Setup<T> s(12, 12, fieldMark);
    s.depend.count = count;
    calls = 0;
    const auto before = vxtest::samples(s.node->planes[0]);
    EXPECT_EQ(s.node->computeFrame(), RezBadDependCount);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(vxtest::samples(s.node->planes[0]), before);
  }
}

TYPED_TEST(Deinterlace, EmptyCentreEmptiesTheFrameAndTouchesNoPlane) {
  using T = TypeParam;
  Setup<T> s(12, 12, fieldMark);
  s.input(2).time = -1;
  calls = 0;
  std::vector<std::vector<T>> before;
  for (int c = 0; c < 3; ++c) before.push_back(vxtest::samples(s.node->planes[c]));
  EXPECT_EQ(s.node->computeFrame(), RezOk);
  EXPECT_EQ(s.node->time, FrameTimeEmpty);
  EXPECT_EQ(calls, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(vxtest::samples(s.node->planes[c]), before[c]);
}

// Without refinement: the kept field's rows are the centre's, the other
// rows the rounded mean of the centre rows around them (the weave leaves
// row 0 with odd rows kept and at most the last two rows at the centre's).
template <class T>
void checkLineAverage(const Setup<T>& s, const CFrameP<T>& centre, int keptParity, const char* what) {
  const PlaneBuf<T>& C = centre.planes[0];
  const PlaneBuf<T>& O = s.node->planes[0];
  for (int32_t y = 0; y < C.height; ++y)
    for (int32_t x = 0; x < C.width; ++x) {
      const int own = C.at(x, y), got = O.at(x, y);
      if ((y & 1) == keptParity || y == 0) {
        ASSERT_EQ(got, own) << what << " kept " << x << "," << y;
      } else if (y < C.height - 2) {
        ASSERT_EQ(got, halfSum<T>(C.at(x, y - 1), C.at(x, y + 1))) << what << " " << x << "," << y;
      } else {
        const int avg = y + 1 < C.height ? halfSum<T>(C.at(x, y - 1), C.at(x, y + 1)) : own;
        ASSERT_TRUE(got == own || got == avg) << what << " bottom " << x << "," << y;
      }
    }
}

TYPED_TEST(Deinterlace, KeptFieldFollowsTheRequestedTime) {
  using T = TypeParam;
  struct Case {
    int32_t time;
    int32_t fieldOrder;
    int centreTime;
    int keptParity;  // 0 even rows, 1 odd rows
  };
  const Case cases[] = {
      {80, 1, 80, 1},    // r = 0: the earlier field, odd rows first
      {100, 1, 80, 0},   // r = 20: the later field
      {110, 1, 120, 1},  // r = 30: the next frame's earlier field
      {90, 1, 80, 1},    // r = p / 4: still the earlier field
      {80, 0, 80, 0},    // even rows first
      {100, 0, 80, 1},
  };
  for (const Case& c : cases) {
    for (int32_t h : {20, 23}) {
      Setup<T> s(18, h, fieldMark, c.time);
      s.params.fieldOrder = c.fieldOrder;
      ASSERT_EQ(s.depend.times[2], c.centreTime);
      answers.clear();
      ASSERT_EQ(s.node->computeFrame(), RezOk);
      EXPECT_EQ(s.node->time, c.time);
      checkLineAverage(s, s.input(2), c.keptParity, "case");
    }
  }
}

TYPED_TEST(Deinterlace, LargerFramesAcrossSeveralBlockRows) {
  using T = TypeParam;
  // 300 x 280: nx = ny = 2, bw = 152, bh = 144
  Setup<T> s(300, 280, fieldMark, 100);
  ASSERT_EQ(s.node->computeFrame(), RezOk);
  checkLineAverage(s, s.input(2), 0, "300x280");
}

// A still scene woven into every frame, varying across the columns and
// evenly down the rows: the kept lines, the line average and every field
// of the other parity agree on the missing lines, so the refined frame is
// the scene itself.
TYPED_TEST(Deinterlace, WovenStillSceneDeinterlacesToItsLines) {
  using T = TypeParam;
  auto scene = [](int x, int y, int c, int) { return (x * 37 + 11) % 90 + 2 * y + c; };
  for (int32_t time : {80, 100}) {
    Setup<T> s(80, 80, scene, time);
    s.params.strength = 4.f;
    ASSERT_EQ(s.node->computeFrame(), RezOk);
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x)
        ASSERT_EQ(int(s.node->planes[0].at(x, y)), int(scaled<T>(scene(x, y, 0, 0)))) << x << "," << y;
  }
}

// The refinement threshold is on the strength the core gets: 128 x the
// user's for short samples, so 0.1 refines only the 16-bit frame.
TYPED_TEST(Deinterlace, SmallStrengthRefinesOnlyTheShortFrame) {
  using T = TypeParam;
  auto scene = [](int x, int y, int, int i) { return 40 + ((x * 5 + y * y + 3 * i) % 150); };
  Setup<T> s(80, 80, scene, 100);
  s.params.strength = 0.1f;
  ASSERT_EQ(s.node->computeFrame(), RezOk);
  const PlaneBuf<T>& C = s.input(2).planes[0];
  int differ = 0;
  for (int32_t y = 1; y < 76; y += 2)
    for (int32_t x = 0; x < 80; ++x) differ += int(s.node->planes[0].at(x, y)) != halfSum<T>(C.at(x, y - 1), C.at(x, y + 1));
  if (sizeof(T) == 1)
    EXPECT_EQ(differ, 0);
  else
    EXPECT_GT(differ, 0);
}

TYPED_TEST(Deinterlace, MissingNeighbourUsesTheCurrentFieldAlone) {
  using T = TypeParam;
  Setup<T> s(40, 40, fieldMark, 100);
  s.input(0).time = -40;
  s.input(0).planes[0].release();
  s.params.strength = 4.f;
  EXPECT_EQ(s.node->computeFrame(), RezOk);
  EXPECT_EQ(s.node->time, 100);
}

TYPED_TEST(Deinterlace, ChromaRowsOfTheOtherField) {
  using T = TypeParam;
  auto f = [](int x, int y, int c, int i) { return 10 * i + 7 * y * y + x + c; };
  for (int keptParity : {0, 1}) {
    // fieldOrder 1, time 100 keeps the even rows; time 80 the odd rows
    Setup<T> s(6, 8, f, keptParity == 0 ? 100 : 80);
    ASSERT_EQ(s.node->computeFrame(), RezOk);
    const PlaneBuf<T>& C = s.input(2).planes[1];
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        // R = 8 / 2 - 2 = 2 rows replaced: 1, 3 (even kept) or 2, 4 (odd kept)
        const bool replaced = keptParity == 0 ? (y == 1 || y == 3) : (y == 2 || y == 4);
        const int want = replaced ? halfSum<T>(C.at(x, y - 1), C.at(x, y + 1)) : C.at(x, y);
        EXPECT_EQ(int(s.node->planes[1].at(x, y)), want) << keptParity << " " << x << "," << y;
        EXPECT_EQ(int(s.node->planes[2].at(x, y)) - int(s.input(2).planes[2].at(x, y)),
                  int(s.node->planes[1].at(x, y)) - int(C.at(x, y)));
      }
  }
  Setup<T> small(6, 4, f, 100);
  ASSERT_EQ(small.node->computeFrame(), RezOk);
  EXPECT_EQ(vxtest::samples(small.node->planes[1]), vxtest::samples(small.input(2).planes[1]));
}

TYPED_TEST(Deinterlace, StopKeepsTheChromaAndReturnsTheAnswer) {
  using T = TypeParam;
  Setup<T> s(10, 10, fieldMark, 100);  // 2 x 2 blocks of 8 x 8
  answers = {0, 0, 7};
  calls = 0;
  EXPECT_EQ(s.node->computeFrame(), 7);
  EXPECT_GE(calls, 3);
  const PlaneBuf<T>& C = s.input(2).planes[1];
  EXPECT_EQ(int(s.node->planes[1].at(2, 1)), halfSum<T>(C.at(2, 0), C.at(2, 2)));
  answers.clear();
  calls = 0;
  Setup<T> all(10, 10, fieldMark, 100);
  EXPECT_EQ(all.node->computeFrame(), 0);
  EXPECT_EQ(calls, 4);
}

TYPED_TEST(Deinterlace, AllocationFailuresReachTheCallerAndLeakNothing) {
  using T = TypeParam;
  vxtest::expectMemoryFailures({1L, 5L, 13L, 40L}, [] {
    auto s = std::make_unique<Setup<T>>(40, 40, fieldMark, 100);
    s->params.strength = 4.f;
    return s;
  });
}

TEST(DeinterlaceHandle, FlatSceneStaysFlatEnlarged) {
  vxtest::expectFlatThroughHandle<90>(klRezDI2XInit, klRezDI2XProc, 24, 16, 48, 32);
}

TEST(DeinterlaceHandle, FlatSceneStaysFlat) {
  vxtest::expectFlatThroughHandle<90>(klRezDIInit, klRezDIProc, 24, 16, 24, 16);
}

class DeinterlaceHandleMemory : public kltest::LeakChecked {};
TEST_F(DeinterlaceHandleMemory, FailuresInsideTheComputationAnswerOutOfMemory) {
  vxtest::expectOutOfMemoryThroughHandle({1L, 8L, 30L, 80L}, klRezDIInit, klRezDIProc, 24, 16, 24, 16);
}

}  // namespace

namespace {

// Field cutting against the clamped read of its definition: blocks inside
// the frame, across each edge, and wholly outside it.
TEST(ExtractField, RepeatsTheNearestFrameRowAndColumn) {
  constexpr int32_t W = 23, H = 14;
  std::vector<uint8_t> frame(W * H);
  for (int32_t i = 0; i < W * H; ++i) frame[i] = uint8_t(i * 7 + 3);
  struct Case { int32_t x0, y0, offset, w, h; };
  for (const Case& c : {Case{2, 0, 0, 9, 4}, Case{-5, -6, 1, 12, 8}, Case{15, 4, 1, 13, 7}, Case{-4, 2, 0, 31, 5},
                        Case{-20, 0, 0, 6, 3}, Case{30, 20, 1, 5, 4}, Case{0, -30, 0, W, 3}}) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " +" << c.offset << " " << c.w << "x" << c.h);
    PlaneBuf<uint8_t> dest(c.w, c.h);
    extractField_8u(frame.data(), W, W, H, c.x0, c.y0, c.offset, &dest);
    // Field rows inside the frame, clamped; none inside: the frame row
    // nearest to each field row.
    int32_t kmin = 1 << 30, kmax = -1;
    for (int32_t k = 0; k < 64; ++k) {
      const int32_t r = c.y0 + c.offset + 2 * k;
      if (r >= 0 && r < H) kmin = std::min(kmin, k), kmax = std::max(kmax, k);
    }
    for (int32_t k = 0; k < c.h; ++k)
      for (int32_t j = 0; j < c.w; ++j) {
        const int32_t r = kmax >= 0 ? c.y0 + c.offset + 2 * std::clamp(k, kmin, kmax)
                                    : std::clamp(c.y0 + c.offset + 2 * k, 0, H - 1);
        const int32_t col = std::clamp(c.x0 + j, 0, W - 1);
        ASSERT_EQ(dest.row(k)[j], frame[r * W + col]) << j << "," << k;
      }
  }
}

}  // namespace
