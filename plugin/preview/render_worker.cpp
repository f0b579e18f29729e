#include "plugin/preview/render_worker.h"

#include <chrono>
#include <new>
#include <utility>

namespace plugin {

namespace {

std::mutex& gateMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const RenderJob&)>& gate() {
  static std::function<void(const RenderJob&)> g;
  return g;
}

}  // namespace

void RenderWorker::setGateForTesting(std::function<void(const RenderJob&)> g) {
  const std::lock_guard<std::mutex> lock(gateMutex());
  gate() = std::move(g);
}

RenderWorker::RenderWorker(Engine engine) : engine_(std::move(engine)), thread_([this] { run(); }) {}

RenderWorker::~RenderWorker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    queue_.clear();
    inFlightWanted_ = false;
  }
  wake_.notify_all();
  // The process can end from the worker itself (a runtime that exits from
  // inside the engine): it cannot wait for itself then.
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else if (thread_.joinable())
    thread_.join();
}

void RenderWorker::submit(std::vector<RenderJob> jobs) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    inFlightWanted_ = false;
    for (RenderJob& job : jobs) {
      if (inFlight_ && !inFlightStopped_ && inFlight_->sameRender(job)) {
        inFlightWanted_ = true;
        continue;
      }
      queue_.push_back(std::move(job));
    }
  }
  wake_.notify_all();
}

void RenderWorker::add(RenderJob job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (inFlight_ && !inFlightStopped_ && inFlight_->sameRender(job)) {
      inFlightWanted_ = true;
      return;
    }
    for (const RenderJob& queued : queue_)
      if (queued.sameRender(job)) return;
    queue_.push_back(std::move(job));
  }
  wake_.notify_all();
}

void RenderWorker::cancel() { submit({}); }

std::vector<RenderDone> RenderWorker::takeFinished() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(done_, {});
}

bool RenderWorker::busy() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_ || !queue_.empty();
}

bool RenderWorker::waitFinished(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait_for(lock, std::chrono::milliseconds(ms),
                     [this] { return !done_.empty() || (!inFlight_ && queue_.empty()); });
  return !done_.empty();
}

void RenderWorker::stop() {
  cancel();
  if (thread_.get_id() == std::this_thread::get_id()) return;  // it cannot wait for itself
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return !inFlight_; });
}

void RenderWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (closing_) return;
    RenderJob job = std::move(queue_.front());
    queue_.erase(queue_.begin());
    inFlight_ = &job;
    inFlightWanted_ = true;
    inFlightStopped_ = false;
    lock.unlock();

    {
      std::function<void(const RenderJob&)> g;
      {
        const std::lock_guard<std::mutex> gl(gateMutex());
        g = gate();
      }
      if (g) g(job);
    }
    RenderDone done;
    const std::function<bool()> keepGoing = [this] {
      const std::lock_guard<std::mutex> l(mutex_);
      // Once told to stop, the engine does not go on: asked for again, the
      // render is queued anew.
      if (!inFlightWanted_ || closing_) inFlightStopped_ = true;
      return !inFlightStopped_;
    };
    try {
      done.output.resize(size_t(int64_t(job.width) * job.height * job.pixelBytes));
      done.result = engine_(job, done.output.data(), keepGoing);
    } catch (const std::bad_alloc&) {
      done.result = -1;  // the engine's code for memory that ran out
    } catch (...) {
      done.result = -2;  // the engine's code for an internal error
    }
    if (done.result != 1) done.output.clear();
    job.input.clear();
    job.input.shrink_to_fit();

    lock.lock();
    inFlight_ = nullptr;
    done.job = std::move(job);
    done_.push_back(std::move(done));
    finished_.notify_all();
  }
}

}  // namespace plugin
