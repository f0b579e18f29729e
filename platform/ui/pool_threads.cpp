#include "platform/ui/pool_threads.h"

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/ui.h"

namespace ui::detail {

namespace {

// The kept thread holds its address space for good, and the engine's
// threads need it under an address-space cap: beyond its stack, the C
// library gives each thread that allocates an arena of 64 MiB of address
// space (Qt's default of one thread a processor, eight here, took 590 MB).
// The pieces of a painting are small and the painting thread only waits for
// them, so one thread does them all.
constexpr int kThreads = 1;
// Qt's pieces need a few KiB of stack; 512 KiB is what such threads get on
// macOS, where Qt runs them as well (the system's default here: 8 MiB).
// A size chosen for the pool before is kept.
constexpr unsigned kStackBytes = 512 * 1024;

// A task given to a thread that fails to start is lost without a word, so
// a thread that has not started within this long is taken as failed (a
// sound start takes well under a millisecond).
constexpr std::chrono::seconds kStartBudget{10};

struct StartSignal {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
};

enum class PoolState { Untried, Kept, Failed };
PoolState gState = PoolState::Untried;

[[noreturn]] void fail() {
  throw UiError("Cannot show the dialog: the window framework's worker thread cannot start "
                "(the process is out of memory or threads)");
}

}  // namespace

void keepPoolThreads() {
  if (gState == PoolState::Kept) return;
  if (gState == PoolState::Failed) fail();
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(kThreads);
  pool->setExpiryTimeout(-1);
  if (pool->stackSize() == 0) pool->setStackSize(kStackBytes);  // unless one was chosen before
  auto signal = std::make_shared<StartSignal>();
  pool->start([signal] {
    std::lock_guard<std::mutex> lock(signal->mutex);
    signal->started = true;
    signal->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(signal->mutex);
  const bool started = signal->changed.wait_for(lock, kStartBudget, [&] { return signal->started; });
  gState = started ? PoolState::Kept : PoolState::Failed;
  if (!started) fail();
}

}  // namespace ui::detail
