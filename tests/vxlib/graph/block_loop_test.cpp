// The frame computations' block loop: progress calls, the stop value, and
// failures carried out of the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "graph/block_loop.h"
#include "planes/planebuf.h"

namespace {

using vx::BlockLoopProgress;
using vx::runBlockLoop;

struct Answers {
  std::vector<int> answers;  // answer of the i-th call; 0 beyond the list
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  static int call(void* user) {
    Answers& a = *static_cast<Answers*>(user);
    if (a.inside.fetch_add(1) != 0) a.overlap.fetch_add(1);
    const int i = a.calls.fetch_add(1);
    const int r = i < static_cast<int>(a.answers.size()) ? a.answers[i] : 0;
    a.inside.fetch_sub(1);
    return r;
  }
};

TEST(BlockLoop, EveryBlockOnceWithOneCallEach) {
  Answers a;
  std::mutex m;
  std::multiset<int32_t> seen;
  const int32_t rc = runBlockLoop(37, {&Answers::call, &a, false}, [&](int32_t b) {
    std::lock_guard<std::mutex> lock(m);
    seen.insert(b);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(a.calls.load(), 37);
  EXPECT_EQ(a.overlap.load(), 0);
  ASSERT_EQ(seen.size(), 37u);
  for (int32_t b = 0; b < 37; ++b) EXPECT_EQ(seen.count(b), 1u);
}

// 0, 0, 5: the third answer stops the loop, no call follows it and it is
// the result; only blocks whose own call answered 0 may have run.
TEST(BlockLoop, FirstNonZeroAnswerStops) {
  Answers a;
  a.answers = {0, 0, 5, 9};
  std::atomic<int> ran{0};
  EXPECT_EQ(runBlockLoop(20, {&Answers::call, &a, false}, [&](int32_t) { ran.fetch_add(1); }), 5);
  EXPECT_EQ(a.calls.load(), 3);
  EXPECT_LE(ran.load(), 2);
}

TEST(BlockLoop, NullCallbackAndEmptyLoop) {
  std::atomic<int> ran{0};
  EXPECT_EQ(runBlockLoop(9, {}, [&](int32_t) { ran.fetch_add(1); }), 0);
  EXPECT_EQ(ran.load(), 9);
  Answers a;
  EXPECT_EQ(runBlockLoop(0, {&Answers::call, &a, false}, [&](int32_t) { ran.fetch_add(1); }), 0);
  EXPECT_EQ(a.calls.load(), 0);
}

TEST(BlockLoop, FailureInABlockIsRethrownOnTheCaller) {
  EXPECT_THROW(runBlockLoop(64, {},
                            [&](int32_t b) {
                              if (b == 3) throw vx::MemoryException();
                            }),
               vx::MemoryException);
  EXPECT_THROW(runBlockLoop(5, {}, [&](int32_t) { throw std::runtime_error("x"); }), std::runtime_error);
}

}  // namespace
