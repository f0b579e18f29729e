// The frame graph: dependency times, the cache test, slot re-use and victim
// choice of evaluateFrame, failures and clearCache, on small test frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "graph/frame.h"
#include "graph/rez_status.h"

namespace {

using vx::DependTimes;
using vx::DependTimes2X;
using vx::DependTimesDI;
using vx::Frame;
using vx::FrameList;
using vx::FrameTimeEmpty;

// A source-like frame: counts its computations and answers what `answer`
// says for the time (0 by default).
struct Leaf : Frame {
  explicit Leaf(int32_t tol = 0) { tolerance = tol; }
  int32_t computeFrame() override {
    ++calls;
    computed.push_back(time);
    return answer ? answer(time) : vx::RezOk;
  }
  int calls = 0;
  std::vector<int32_t> computed;
  std::function<int32_t(int32_t)> answer;
};

// A computing frame that records the input times it sees.
struct Node : Frame {
  Node(int32_t tol, FrameList* in, DependTimes* dep) : Frame(tol, in, dep) {}
  int32_t computeFrame() override {
    ++calls;
    seen.clear();
    for (int32_t i = 0; i < depend->count; ++i) seen.push_back(inputs->items[i]->time);
    if (throwIt) throw std::runtime_error("cut short");
    return result;
  }
  int calls = 0;
  int32_t result = vx::RezOk;
  bool throwIt = false;
  std::vector<int32_t> seen;
};

// A graph of one Node over `n` Leaf frames (owned by the list).
struct Graph {
  FrameList list;
  DependTimes2X depend;
  Node node;
  std::vector<Leaf*> leaves;
  Graph(int32_t n, int32_t period, int32_t tol = 0) : list(n, true), depend(period), node(tol, &list, &depend) {
    for (int32_t i = 0; i < n; ++i) {
      leaves.push_back(new Leaf(tol));
      list.items[i] = leaves.back();
    }
  }
  int totalCalls() const {
    int c = 0;
    for (const Leaf* l : leaves) c += l->calls;
    return c;
  }
  std::vector<int32_t> slotTimes() const {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < list.count; ++i) v.push_back(list.items[i]->time);
    return v;
  }
};

std::vector<int32_t> timesOf(const DependTimes& d) { return std::vector<int32_t>(d.times, d.times + d.count); }
std::vector<int32_t> ramp(int32_t first, int32_t step, int32_t n) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < n; ++i) v.push_back(first + i * step);
  return v;
}

TEST(DependTimes, TwoTimesWindowTable) {
  struct Case {
    int32_t p, t, first;
  };
  const Case cases[] = {{40, 100, -40}, {40, 101, 0}, {40, 80, -40},  {40, 0, -120},
                        {40, 20, -120}, {40, 21, -80}, {40, -30, -120}, {1, 5, 2}};
  for (const Case& c : cases) {
    DependTimes2X d(c.p);
    EXPECT_EQ(d.count, 7);
    ASSERT_EQ(d.computeTimes(c.t), vx::RezOk);
    EXPECT_EQ(timesOf(d), ramp(c.first, c.p, 7)) << "p " << c.p << " t " << c.t;
  }
}

// For t >= 0 the centre is the input frame nearest to t, the earlier one
// when t lies half-way (brute force over the multiples of p).
TEST(DependTimes, TwoTimesCentreIsNearestFrame) {
  for (int32_t p : {1, 2, 7, 40}) {
    DependTimes2X d(p);
    for (int32_t t = 0; t < 6 * p; ++t) {
      ASSERT_EQ(d.computeTimes(t), vx::RezOk);
      int64_t best = 0;
      for (int64_t k = 0; k * p <= t + p; ++k)
        if (std::llabs(k * p - t) < std::llabs(best - t)) best = k * p;
      EXPECT_EQ(d.times[3], best) << "p " << p << " t " << t;
      for (int i = 1; i < 7; ++i) EXPECT_EQ(d.times[i] - d.times[i - 1], p);
    }
  }
}

TEST(DependTimes, DeinterlaceWindowAndField) {
  struct Case {
    int32_t p, t, flag, first;
  };
  const Case cases[] = {{40, 80, 1, 0},  {40, 100, 0, 0}, {40, 110, 1, 40}, {40, 89, 1, 0},
                        {40, 90, 0, 0},  {40, 109, 0, 0}, {41, 29, 0, -82}, {41, 30, 1, -41}};
  for (const Case& c : cases) {
    DependTimesDI d(c.p);
    EXPECT_EQ(d.count, 5);
    ASSERT_EQ(d.computeTimes(c.t), vx::RezOk);
    EXPECT_EQ(d.fieldFlag, c.flag) << "p " << c.p << " t " << c.t;
    EXPECT_EQ(timesOf(d), ramp(c.first, c.p, 5)) << "p " << c.p << " t " << c.t;
  }
}

TEST(DependTimes, FreshObjectsAndBaseClass) {
  DependTimes2X d(40);
  for (int32_t t : d.times) EXPECT_EQ(t, FrameTimeEmpty);
  EXPECT_EQ(d.period, 40);
  DependTimes base(3, 40);
  EXPECT_EQ(base.computeTimes(100), vx::RezNotImplemented);
  for (int32_t t : base.times) EXPECT_EQ(t, FrameTimeEmpty);
}

TEST(DependTimes, PeriodZeroOrNegativeIsRefused) {
  for (int32_t p : {0, -1, -40, INT32_MIN}) {
    DependTimes2X a(p);
    DependTimesDI b(p);
    EXPECT_EQ(a.computeTimes(100), vx::RezBadPeriod);
    EXPECT_EQ(b.computeTimes(INT32_MIN), vx::RezBadPeriod);
    for (int32_t t : a.times) EXPECT_EQ(t, FrameTimeEmpty);
  }
}

// The clock's ends wrap modulo 2^32 instead of overflowing.
TEST(DependTimes, ClockEndsWrap) {
  DependTimes2X d(1 << 29);
  ASSERT_EQ(d.computeTimes(INT32_MAX), vx::RezOk);
  for (int i = 1; i < 7; ++i)
    EXPECT_EQ(static_cast<uint32_t>(d.times[i]) - static_cast<uint32_t>(d.times[i - 1]), 1u << 29);
  ASSERT_EQ(d.computeTimes(INT32_MIN), vx::RezOk);
}

TEST(FrameGraph, CachedTimeCallsNothing) {
  Graph g(7, 40, 5);
  ASSERT_EQ(g.node.evaluateFrame(100), vx::RezOk);
  EXPECT_EQ(g.node.time, 100);
  EXPECT_EQ(g.node.calls, 1);
  EXPECT_EQ(g.totalCalls(), 7);
  for (int32_t t : {100, 105, 95}) EXPECT_EQ(g.node.evaluateFrame(t), vx::RezOk);
  EXPECT_EQ(g.node.calls, 1);
  EXPECT_EQ(g.totalCalls(), 7);
  EXPECT_EQ(g.node.time, 100);
  ASSERT_EQ(g.node.evaluateFrame(106), vx::RezOk);
  EXPECT_EQ(g.node.calls, 2);
  EXPECT_EQ(g.node.time, 106);
}

TEST(FrameGraph, InputsHoldTheWantedTimesInSlotOrder) {
  Graph g(7, 40);
  ASSERT_EQ(g.node.evaluateFrame(100), vx::RezOk);
  EXPECT_EQ(g.node.seen, ramp(-40, 40, 7));
  EXPECT_EQ(g.slotTimes(), ramp(-40, 40, 7));
}

// Seven inputs at 0 .. 240; a window 40 .. 280 costs one computation.
TEST(FrameGraph, ForwardStepReusesSixInputs) {
  Graph g(7, 40);
  ASSERT_EQ(g.node.evaluateFrame(120), vx::RezOk);  // window 0 .. 240
  ASSERT_EQ(g.slotTimes(), ramp(0, 40, 7));
  const int before = g.totalCalls();
  ASSERT_EQ(g.node.evaluateFrame(160), vx::RezOk);  // window 40 .. 280
  EXPECT_EQ(g.totalCalls(), before + 1);
  EXPECT_EQ(g.slotTimes(), ramp(40, 40, 7));
  int computed280 = 0;
  for (const Leaf* l : g.leaves)
    if (!l->computed.empty() && l->computed.back() == 280) ++computed280;
  EXPECT_EQ(computed280, 1);
}

// Back to -40 .. 200: the frame at 240 (farthest outside) is recomputed.
TEST(FrameGraph, BackwardStepSacrificesTheFarthestFrame) {
  Graph g(7, 40);
  ASSERT_EQ(g.node.evaluateFrame(120), vx::RezOk);
  Leaf* at240 = nullptr;
  for (Leaf* l : g.leaves)
    if (l->time == 240) at240 = l;
  ASSERT_NE(at240, nullptr);
  ASSERT_EQ(g.node.evaluateFrame(80), vx::RezOk);  // window -40 .. 200
  EXPECT_EQ(g.list.items[0], at240);
  EXPECT_EQ(at240->computed.back(), -40);
  EXPECT_EQ(g.totalCalls(), 8);
  EXPECT_EQ(g.slotTimes(), ramp(-40, 40, 7));
}

TEST(FrameGraph, EmptyLaterFrameIsTakenBeforeAFullOne) {
  Graph g(8, 40);  // one spare frame beyond the seven wanted
  ASSERT_EQ(g.node.evaluateFrame(120), vx::RezOk);
  Leaf* spare = static_cast<Leaf*>(g.list.items[7]);
  ASSERT_EQ(spare->time, FrameTimeEmpty);
  ASSERT_EQ(g.node.evaluateFrame(160), vx::RezOk);  // 40 .. 240 cached; 280 goes into the empty frame
  EXPECT_EQ(spare->calls, 1);
  EXPECT_EQ(spare->time, 280);
  EXPECT_EQ(g.totalCalls(), 8);
  // The frame at 0 is still cached in the spare slot.
  EXPECT_EQ(g.list.items[7]->time, 0);
}

// Ties among later slots keep the earlier slot.
TEST(FrameGraph, VictimTieKeepsTheEarlierSlot) {
  FrameList list(3, true);
  struct Fixed : DependTimes {
    Fixed() : DependTimes(2, 1) {}
    int32_t computeTimes(int32_t) override {
      times[0] = 100;
      times[1] = 110;
      return vx::RezOk;
    }
  } depend;
  Leaf* a = new Leaf;
  Leaf* b = new Leaf;
  Leaf* c = new Leaf;
  list.items[0] = a;
  list.items[1] = b;
  list.items[2] = c;
  a->time = 105;  // inside the window, matches neither time
  b->time = 80;   // 20 below the window
  c->time = 130;  // 20 above the window
  Node n(0, &list, &depend);
  ASSERT_EQ(n.evaluateFrame(1), vx::RezOk);
  EXPECT_EQ(list.items[0], b);  // the tie went to b, recomputed at 100
  EXPECT_EQ(b->time, 100);
  EXPECT_EQ(list.items[1], c);  // then c (20 outside) rather than a (inside)
  EXPECT_EQ(c->time, 110);
  EXPECT_EQ(list.items[2], a);
  EXPECT_EQ(a->time, 105);
  EXPECT_EQ(a->calls, 0);
}

// The current frame itself is recomputed when it lies farther outside the
// window than every later frame, so no wanted frame is pushed out.
TEST(FrameGraph, CurrentFrameOutsideTheWindowIsRecomputedInPlace) {
  Graph g(7, 40);
  const std::vector<int32_t> start = {280, 0, 40, 80, 120, 160, 200};
  for (int32_t i = 0; i < 7; ++i) g.leaves[i]->time = start[i];
  ASSERT_EQ(g.node.evaluateFrame(80), vx::RezOk);  // window -40 .. 200
  EXPECT_EQ(g.totalCalls(), 1);
  EXPECT_EQ(g.leaves[0]->computed, std::vector<int32_t>{-40});
  EXPECT_EQ(g.slotTimes(), ramp(-40, 40, 7));
}

TEST(FrameGraph, MissingSourcesStayEmptyAndParentStillComputes) {
  Graph g(7, 40);
  for (Leaf* l : g.leaves) l->answer = [](int32_t t) { return t < 0 ? vx::RezFrameMissing : vx::RezOk; };
  ASSERT_EQ(g.node.evaluateFrame(0), vx::RezOk);  // window -120 .. 120
  EXPECT_EQ(g.node.calls, 1);
  EXPECT_EQ(g.node.time, 0);
  EXPECT_EQ(g.node.seen, (std::vector<int32_t>{FrameTimeEmpty, FrameTimeEmpty, FrameTimeEmpty, 0, 40, 80, 120}));
  EXPECT_EQ(g.list.allInputsValid(3), 0);
}

TEST(FrameGraph, ComputeResults) {
  struct Case {
    int32_t result, want;
    bool holds;
  };
  const Case cases[] = {{vx::RezOk, vx::RezOk, true},
                        {vx::RezFrameMissing, vx::RezOk, false},
                        {vx::RezSourceFailed, vx::RezSourceFailed, false},
                        {7, 7, false}};  // a progress answer passes unchanged
  for (const Case& c : cases) {
    Graph g(7, 40);
    g.node.result = c.result;
    EXPECT_EQ(g.node.evaluateFrame(100), c.want) << c.result;
    EXPECT_EQ(g.node.time, c.holds ? 100 : FrameTimeEmpty) << c.result;
    EXPECT_EQ(g.slotTimes(), ramp(-40, 40, 7)) << "inputs stay cached";
  }
}

TEST(FrameGraph, FailingChildEmptiesTheParentAndKeepsEarlierChildren) {
  Graph g(7, 40);
  for (Leaf* l : g.leaves) l->answer = [](int32_t t) { return t == 80 ? vx::RezSourceRefused : vx::RezOk; };
  EXPECT_EQ(g.node.evaluateFrame(100), vx::RezSourceRefused);  // window -40 .. 200
  EXPECT_EQ(g.node.time, FrameTimeEmpty);
  EXPECT_EQ(g.node.calls, 0);
  const std::vector<int32_t> s = g.slotTimes();
  EXPECT_EQ(std::vector<int32_t>(s.begin(), s.begin() + 4),
            (std::vector<int32_t>{-40, 0, 40, FrameTimeEmpty}));
}

TEST(FrameGraph, BaseClassesAnswerNotImplemented) {
  Frame plain;
  EXPECT_EQ(plain.evaluateFrame(10), vx::RezNotImplemented);
  EXPECT_EQ(plain.time, FrameTimeEmpty);
  FrameList list(1, true);
  list.items[0] = new Leaf;
  DependTimes base(1, 40);
  Node n(0, &list, &base);
  EXPECT_EQ(n.evaluateFrame(10), vx::RezNotImplemented);
  EXPECT_EQ(n.time, FrameTimeEmpty);
  EXPECT_EQ(static_cast<Leaf*>(list.items[0])->calls, 0);
}

TEST(FrameGraph, ListShorterThanTheWindowIsRefused) {
  Graph g(5, 40);  // seven times wanted, five frames
  EXPECT_EQ(g.node.evaluateFrame(100), vx::RezBadGraph);
  EXPECT_EQ(g.node.time, FrameTimeEmpty);
  EXPECT_EQ(g.node.calls, 0);
  Graph h(7, 40);
  delete h.list.items[4];
  h.list.items[4] = nullptr;
  EXPECT_EQ(h.node.evaluateFrame(100), vx::RezBadGraph);
}

TEST(FrameGraph, ExceptionEmptiesTheFramesItCutShort) {
  Graph g(7, 40);
  g.node.throwIt = true;
  EXPECT_THROW(g.node.evaluateFrame(100), std::runtime_error);
  EXPECT_EQ(g.node.time, FrameTimeEmpty);
  // An exception in a child empties the child and the parent.
  Graph h(7, 40);
  for (Leaf* l : h.leaves)
    l->answer = [](int32_t t) -> int32_t {
      if (t == 80) throw std::runtime_error("source");
      return vx::RezOk;
    };
  EXPECT_THROW(h.node.evaluateFrame(100), std::runtime_error);
  EXPECT_EQ(h.node.time, FrameTimeEmpty);
  for (const Leaf* l : h.leaves) EXPECT_NE(l->time, 80);
}

TEST(FrameGraph, ClearCacheEmptiesEverythingBelow) {
  Graph g(7, 40);
  ASSERT_EQ(g.node.evaluateFrame(100), vx::RezOk);
  EXPECT_EQ(g.node.clearCache(), vx::RezOk);
  EXPECT_EQ(g.node.time, FrameTimeEmpty);
  for (int32_t t : g.slotTimes()) EXPECT_EQ(t, FrameTimeEmpty);
  ASSERT_EQ(g.node.evaluateFrame(100), vx::RezOk);
  EXPECT_EQ(g.totalCalls(), 14);
}

// Times far apart compare without wrapping: an empty frame never matches,
// whatever the tolerance.
TEST(FrameGraph, ToleranceTestDoesNotWrap) {
  Leaf l(INT32_MAX);
  EXPECT_FALSE(l.matches(INT32_MAX, INT32_MIN));
  EXPECT_TRUE(l.matches(INT32_MAX, 0));
  ASSERT_EQ(l.evaluateFrame(INT32_MAX), vx::RezOk);
  EXPECT_EQ(l.calls, 1);
  Leaf z(0);
  EXPECT_FALSE(z.matches(FrameTimeEmpty, 0));
}

// Random playback: after every request slot i holds the i-th wanted time,
// and exactly the wanted times that were not cached anywhere in the list
// were computed (brute force over the list before the request).
TEST(FrameGraph, RandomRequestsComputeOnlyWhatIsMissing) {
  for (int32_t n : {7, 9}) {
    Graph g(n, 10);
    std::mt19937 rng(7);
    int32_t t = 200;
    for (int step = 0; step < 300; ++step) {
      const int r = static_cast<int>(rng() % 10);
      t += r < 6 ? 10 : (r < 8 ? -10 : static_cast<int32_t>(rng() % 200) - 100);
      std::vector<int32_t> cached = g.slotTimes();
      DependTimes2X probe(10);
      probe.computeTimes(t);
      int missing = 0;
      for (int32_t want : timesOf(probe))
        if (std::find(cached.begin(), cached.end(), want) == cached.end()) ++missing;
      const bool nodeCached = g.node.time == t;
      const int before = g.totalCalls();
      ASSERT_EQ(g.node.evaluateFrame(t), vx::RezOk);
      EXPECT_EQ(g.totalCalls() - before, nodeCached ? 0 : missing) << "step " << step;
      const std::vector<int32_t> now = g.slotTimes();
      EXPECT_EQ(std::vector<int32_t>(now.begin(), now.begin() + 7), timesOf(probe)) << "step " << step;
    }
  }
}

}  // namespace
