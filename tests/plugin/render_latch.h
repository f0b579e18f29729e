// The render worker's renders held at its gate (render_gate.h) until
// released: a test's latch for a render in flight (of any lane, or of one
// lane only, the other's passing; the first `pass` of them passing too, and
// one more for each passNext()). It keeps a copy of each job that reached
// the gate (its lane, ticket, item, size and input), in order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/application.h"
#include "plugin/preview/render_worker.h"
#include "tests/plugin/render_gate.h"

namespace kltest {

class RenderLatch {
 public:
  explicit RenderLatch(std::optional<plugin::RenderLane> only = std::nullopt, int pass = 0) : passed_(pass) {
    setRenderGate([this, only](const plugin::RenderJob& job) {
      std::unique_lock<std::mutex> lock(mutex_);
      jobs_.push_back(job);
      changed_.notify_all();
      if (only && job.lane != *only) return;
      const int index = ++held_;
      changed_.wait(lock, [this, index] { return open_ || index <= passed_; });
    });
  }
  ~RenderLatch() {
    release();
    setRenderGate(nullptr);
  }
  RenderLatch(const RenderLatch&) = delete;
  RenderLatch& operator=(const RenderLatch&) = delete;

  // True when n renders (of `lane`, if given) have reached the gate within
  // ten seconds, the dialog's loop running meanwhile (it hands the worker a
  // tile once its input is copied, a band a tick).
  bool waitEntered(int n, std::optional<plugin::RenderLane> lane = std::nullopt) {
    const auto reached = [&] {
      int seen = 0;
      for (const plugin::RenderJob& job : jobs_) seen += !lane || job.lane == *lane;
      return seen >= n;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::milliseconds(5), reached)) return true;
      }
      ui::processEvents();
    }
    return false;
  }
  int entered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return int(jobs_.size());
  }
  std::vector<plugin::RenderJob> jobs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }
  // Lets the next held render (or the next to come) through.
  void passNext() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++passed_;
    }
    changed_.notify_all();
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
  int held_ = 0;    // renders of the latched lane that reached the gate
  int passed_ = 0;  // of those, how many go through before release()
};

}  // namespace kltest
