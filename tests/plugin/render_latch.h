// The render worker's renders held at its gate until released: a test's
// latch for a render in flight (of any lane, or of one lane only, the
// other's passing). It keeps a copy of each job that reached the gate (its
// lane, ticket, item, size and input), in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "plugin/preview/render_worker.h"

namespace kltest {

class RenderLatch {
 public:
  explicit RenderLatch(std::optional<plugin::RenderLane> only = std::nullopt) {
    plugin::RenderWorker::setGateForTesting([this, only](const plugin::RenderJob& job) {
      std::unique_lock<std::mutex> lock(mutex_);
      jobs_.push_back(job);
      changed_.notify_all();
      if (!only || job.lane == *only) changed_.wait(lock, [this] { return open_; });
    });
  }
  ~RenderLatch() {
    release();
    plugin::RenderWorker::setGateForTesting(nullptr);
  }
  RenderLatch(const RenderLatch&) = delete;
  RenderLatch& operator=(const RenderLatch&) = delete;

  // True when n renders (of `lane`, if given) have reached the gate within ten seconds.
  bool waitEntered(int n, std::optional<plugin::RenderLane> lane = std::nullopt) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      int seen = 0;
      for (const plugin::RenderJob& job : jobs_) seen += !lane || job.lane == *lane;
      return seen >= n;
    });
  }
  int entered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return int(jobs_.size());
  }
  std::vector<plugin::RenderJob> jobs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }
  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<plugin::RenderJob> jobs_;
  bool open_ = false;
};

}  // namespace kltest
