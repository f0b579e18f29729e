// Independent pieces of one stage (the layers of a tile, the channels of a
// layer) run side by side. On a thread of a task pool they become tasks of
// the pool's team, which any of its threads takes up when it has nothing
// else to do: a tile still running when the others are done gets the
// threads they leave. Elsewhere they run as a parallel loop of their own.
// Either way each piece sees only its own data, so the result is the same.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>

namespace kl {

// Runs piece(0) .. piece(n - 1) and raises the failure of the lowest index
// that failed, on the calling thread, after all have ended. Outside a task
// pool the loop's team has `threads` threads (0: the OpenMP default).
void sideBySide(int n, int threads, const std::function<void(int)>& piece);

// The three channels of a stage side by side on up to three of the caller's
// threads: on one thread they run one after another.
void channelsSideBySide(const std::function<void(int)>& channel);

// What the threads of a task pool share: how many threads it has, how many
// of its jobs (tiles) are running, and whether every job has been handed
// out. Until then a thread that finishes a job takes the next one, so a
// job's pieces stay on its own thread; after, the threads the last jobs
// leave idle take up their pieces.
class TaskPool {
 public:
  explicit TaskPool(int threads) : threads_(threads > 1 ? threads : 1) {}
  void jobStarted() { running_.fetch_add(1, std::memory_order_relaxed); }
  void jobEnded() { running_.fetch_sub(1, std::memory_order_relaxed); }
  void everyJobHandedOut() { handedOut_.store(true, std::memory_order_relaxed); }
  // Whether a thread of the pool is without a job and will get none.
  bool hasSpareThreads() const {
    return handedOut_.load(std::memory_order_relaxed) && running_.load(std::memory_order_relaxed) < threads_;
  }
  // The threads for each running job once every job is handed out, at
  // least 1 (1 before).
  int threadsPerJob() const {
    if (!handedOut_.load(std::memory_order_relaxed)) return 1;
    const int running = std::max(running_.load(std::memory_order_relaxed), 1);
    return std::max(threads_ / running, 1);
  }

 private:
  const int threads_;
  std::atomic<int> running_{0};
  std::atomic<bool> handedOut_{false};
};

// Whether the calling thread works for a task pool at the current nesting
// level and the pool has spare threads: then its pieces go to the pool as
// tasks, for those threads to take up. Otherwise the pieces run as they
// would outside a pool, on the job's own thread.
bool inTaskPool();

// The pool's threads for each of its running jobs (1 outside a pool): how
// far a job's own pieces may spread before they only queue.
int poolThreadsPerJob();

// Marks the calling thread as one of a task pool's team for the lifetime of
// the object: it is to be made at the top of the team's parallel region, on
// every thread of it, and kept until the team's last task has ended.
class TaskPoolMember {
 public:
  explicit TaskPoolMember(const TaskPool& pool);
  ~TaskPoolMember();
  TaskPoolMember(const TaskPoolMember&) = delete;
  TaskPoolMember& operator=(const TaskPoolMember&) = delete;

 private:
  int savedLevel_;
  const TaskPool* savedPool_;
};

}  // namespace kl
