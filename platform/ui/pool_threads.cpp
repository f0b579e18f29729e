#include "platform/ui/pool_threads.h"

#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/ui.h"

namespace ui::detail {

namespace {

// A task given to a thread that fails to start is lost without a word, so
// a thread that has not started within this long is taken as failed (a
// sound start takes well under a millisecond).
constexpr std::chrono::seconds kStartBudget{10};

// Each task holds its thread until all have started, so each gets its own.
struct StartLatch {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int expected = 0;
  bool released = false;
};

enum class PoolState { Untried, Kept, Failed };
PoolState gState = PoolState::Untried;

[[noreturn]] void fail() {
  throw UiError("Cannot show the dialog: the window framework's worker threads cannot start "
                "(the process is out of memory or threads)");
}

}  // namespace

void keepPoolThreads() {
  if (gState == PoolState::Kept) return;
  if (gState == PoolState::Failed) fail();
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  auto latch = std::make_shared<StartLatch>();
  latch->expected = std::max(1, pool->maxThreadCount());  // the pool always runs at least one
  for (int i = 0; i < latch->expected; ++i)
    pool->start([latch] {
      std::unique_lock<std::mutex> lock(latch->mutex);
      ++latch->started;
      latch->changed.notify_all();
      latch->changed.wait(lock, [&] { return latch->released || latch->started == latch->expected; });
    });
  std::unique_lock<std::mutex> lock(latch->mutex);
  const bool allStarted =
      latch->changed.wait_for(lock, kStartBudget, [&] { return latch->started == latch->expected; });
  latch->released = true;
  latch->changed.notify_all();
  gState = allStarted ? PoolState::Kept : PoolState::Failed;
  if (!allStarted) fail();
}

}  // namespace ui::detail
