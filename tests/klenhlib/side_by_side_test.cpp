// Pieces side by side: every piece runs, the lowest failing index's failure
// comes back, and a task pool's threads take pieces as tasks only once every
// job is handed out and some thread has none.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "klenhlib/side_by_side.h"

namespace {

// Runs `check` on thread 1 of a pool of `threads` threads with `running`
// jobs started (thread 0 coordinates, as the tile runner's does), every job
// handed out unless `more` jobs are still to come.
template <class Check>
void inPool(int threads, int running, Check check, bool more = false) {
  kl::TaskPool pool(threads);
  for (int i = 0; i < running; ++i) pool.jobStarted();
  if (!more) pool.everyJobHandedOut();
#pragma omp parallel num_threads(2)
  {
    const kl::TaskPoolMember member(pool);
    if (omp_get_thread_num() == 1) check();
#pragma omp barrier
  }
}

TEST(SideBySide, EveryPieceRunsAndTheLowestFailureWins) {
  for (bool pooled : {false, true}) {
    SCOPED_TRACE(pooled ? "in a pool" : "outside a pool");
    std::atomic<int> ran{0};
    std::string caught;
    auto run = [&] {
      try {
        kl::sideBySide(8, 3, [&](int i) {
          ++ran;
          if (i == 5 || i == 2) throw std::runtime_error("piece " + std::to_string(i));
        });
      } catch (const std::runtime_error& e) {
        caught = e.what();
      }
    };
    if (pooled)
      inPool(4, 1, run);
    else
      run();
    EXPECT_EQ(ran.load(), 8);
    EXPECT_EQ(caught, "piece 2");
  }
}

TEST(SideBySide, PiecesGoToThePoolOnlyWhileItHasSpareThreads) {
  EXPECT_FALSE(kl::inTaskPool());
  EXPECT_EQ(kl::poolThreadsPerJob(), 1);
  struct Case {
    int threads, running;
    bool pooled;
    int perJob;
  };
  const Case cases[] = {{8, 0, true, 8}, {8, 1, true, 8}, {8, 2, true, 4}, {8, 3, true, 2},
                        {8, 5, true, 1}, {8, 8, false, 1}, {1, 0, true, 1}, {1, 1, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.running << " of " << c.threads << " threads with a job");
    bool pooled = false, nested = true;
    int perJob = 0;
    inPool(c.threads, c.running, [&] {
      pooled = kl::inTaskPool();
      perJob = kl::poolThreadsPerJob();
      // A parallel region inside a job is no longer the pool's level.
#pragma omp parallel num_threads(1)
      nested = kl::inTaskPool();
    });
    EXPECT_EQ(pooled, c.pooled);
    EXPECT_EQ(perJob, c.perJob);
    EXPECT_FALSE(nested);
    // While jobs are still to come, a free thread takes the next one.
    inPool(c.threads, c.running, [&] { pooled = kl::inTaskPool(), perJob = kl::poolThreadsPerJob(); }, true);
    EXPECT_FALSE(pooled);
    EXPECT_EQ(perJob, 1);
  }
}

}  // namespace
