/*
 * Runs renders on one background thread, with two lanes that share a single mutex. submit and add
 * build their list nodes before taking the lock, then swap or splice them into a lane's queue. run
 * takes a node, preview lane first, and renders it with the mutex released. It then splices that
 * same node into the lane's done list, where takeFinished hands it over. stop and the destructor
 * cancel the queues and wait for the render in flight or for the thread.
 */
#include "plugin/preview/render_worker.h"

#include <chrono>
#include <new>
#include <utility>

namespace plugin {

namespace {

// The jobs as the nodes they will finish in (allocated before the worker's
// mutex is taken).
std::list<RenderDone> asQueued(RenderLane lane, std::vector<RenderJob>& jobs) {
  std::list<RenderDone> nodes;
  for (RenderJob& job : jobs) {
    nodes.emplace_back();
    nodes.back().job = std::move(job);
    // The lane is stamped on each job, so run later files the finished node under the lane it was
    // queued on.
    nodes.back().job.lane = lane;
  }
  return nodes;
}

}  // namespace

RenderWorker::RenderWorker(Engine engine, Notice finished)
    : engine_(std::move(engine)), finishedNotice_(std::move(finished)), thread_([this] { run(); }) {}

RenderWorker::~RenderWorker() {
  // The emptied queues' nodes and their pixel buffers are freed when the destructor returns, not
  // while the mutex is held.
  std::list<RenderDone> dropped[2];
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    for (size_t i = 0; i < 2; ++i) dropped[i].swap(lanes_[i].queue);
    // With closing_ set, keepGoing answers stop, so the engine call ends and run returns at its
    // next check.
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

bool RenderWorker::isInFlight(const RenderId& job) const {
  // A render already told to stop does not count, so asking for it again queues it afresh instead
  // of merging into a render that will yield nothing.
  return inFlight_ && !inFlightStopped_ && inFlight_->sameRender(job);
}

void RenderWorker::submit(RenderLane lane, std::vector<RenderJob> jobs) {
  std::list<RenderDone> wanted = asQueued(lane, jobs);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    bool inFlightNamed = false;
    wanted.remove_if([&](const RenderDone& d) {
      const bool same = isInFlight(d.job);
      inFlightNamed |= same;
      return same;
    });
    // For example, submitting [A, B] while A renders removes A from the list, keeps A wanted and
    // queues [B]. Submitting [B] instead leaves A unwanted, so the next keepGoing stops it.
    if (inFlight_ && inFlight_->lane == lane) inFlightWanted_ = inFlightNamed;
    laneOf(lane).queue.swap(wanted);
  }
  // `wanted` now holds the renders no longer wanted: released outside the mutex.
  wake_.notify_all();
}

void RenderWorker::add(RenderLane lane, RenderJob job) {
  std::vector<RenderJob> one;
  one.push_back(std::move(job));
  std::list<RenderDone> node = asQueued(lane, one);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (isInFlight(node.front().job)) {
      // Only the flag is set again: the job is not queued a second time.
      inFlightWanted_ = true;
      return;
    }
    std::list<RenderDone>& queue = laneOf(lane).queue;
    for (const RenderDone& queued : queue)
      if (queued.job.sameRender(node.front().job)) return;
    queue.splice(queue.end(), node);
  }
  wake_.notify_all();
}

void RenderWorker::cancel(RenderLane lane) { submit(lane, {}); }

std::vector<RenderDone> RenderWorker::takeFinished(RenderLane lane) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::list<RenderDone>& done = laneOf(lane).done;
  std::vector<RenderDone> out;
  out.reserve(done.size());  // may throw: then nothing is taken
  for (RenderDone& d : done) out.push_back(std::move(d));
  done.clear();
  return out;
}

bool RenderWorker::busy(RenderLane lane) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return (inFlight_ && inFlight_->lane == lane) || !laneOf(lane).queue.empty();
}

bool RenderWorker::rendering(RenderLane lane) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return inFlight_ && inFlight_->lane == lane;
}

bool RenderWorker::queued(RenderLane lane) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !laneOf(lane).queue.empty();
}

bool RenderWorker::waitFinished(RenderLane lane, int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Lane& l = laneOf(lane);
  finished_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    // The lane counts as idle when nothing of it is in flight and its queue is empty. The return
    // value reflects only the done list, so an idle lane that times out gives false.
    return !l.done.empty() || (!(inFlight_ && inFlight_->lane == lane) && l.queue.empty());
  });
  return !l.done.empty();
}

void RenderWorker::stop() {
  cancel(RenderLane::preview);
  cancel(RenderLane::thumbnails);
  if (thread_.get_id() == std::this_thread::get_id()) return;  // it cannot wait for itself
  std::unique_lock<std::mutex> lock(mutex_);
  // run resets inFlight_ before it notifies finished_, so this wakes once the render in flight has
  // been recorded.
  finished_.wait(lock, [this] { return !inFlight_; });
}

void RenderWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return closing_ || !lanes_[0].queue.empty() || !lanes_[1].queue.empty(); });
    if (closing_) return;
    // The preview's renders before the thumbnails.
    Lane& from = !lanes_[0].queue.empty() ? lanes_[0] : lanes_[1];
    std::list<RenderDone> current;
    // Splicing moves the front node without allocating. submit and add only touch the queue, so
    // this node stays valid while the mutex is released.
    current.splice(current.end(), from.queue, from.queue.begin());
    RenderDone& done = current.front();
    inFlightWanted_ = true;
    inFlightStopped_ = false;
    render(lock, done);
    // The in-flight identity is cleared and the node filed in one locked step, so busy and
    // waitFinished never see a render that is neither in flight nor done.
    inFlight_.reset();
    const RenderLane lane = done.job.lane;
    Lane& to = laneOf(lane);
    to.done.splice(to.done.end(), current);
    finished_.notify_all();
    if (finishedNotice_) {
      // The notice runs unlocked, so it may call submit or takeFinished without deadlocking.
      lock.unlock();
      try {
        finishedNotice_(lane);
      } catch (...) {  // the render is recorded all the same: the dialog takes it at its next step
      }
      lock.lock();
    }
  }
}

void RenderWorker::render(std::unique_lock<std::mutex>& lock, RenderDone& done) {
  RenderJob& job = done.job;
  try {
    // inFlight_ is set before the lock is released, so submit and add can compare against it
    // straight away.
    inFlight_ = static_cast<const RenderId&>(job);
    lock.unlock();
    const std::function<bool()> keepGoing = [this] {
      const std::lock_guard<std::mutex> l(mutex_);
      // Once told to stop, the engine does not go on: asked for again, the
      // render is queued anew.
      if (!inFlightWanted_ || closing_) inFlightStopped_ = true;
      return !inFlightStopped_;
    };
    // The size is computed in 64 bits. For example, 4000 x 3000 x 6 gives 72,000,000 bytes; if the
    // allocation fails, the render ends as outOfMemory.
    done.output.resize(size_t(int64_t(job.width) * job.height * job.pixelBytes));
    done.result = engine_(job, done.output.data(), keepGoing);
  } catch (const std::bad_alloc&) {
    done.fault = RenderFault::outOfMemory;
  } catch (...) {
    done.fault = RenderFault::internalError;
  }
  if (!done.rendered()) std::vector<uint8_t>().swap(done.output);
  std::vector<uint8_t>().swap(job.input);
  // The shared pixels lose this job's reference, so they can be freed after the last job reading
  // them ends.
  job.sharedInput.reset();
  // An exception thrown before the unlock leaves the lock still held, hence the check.
  if (!lock.owns_lock()) lock.lock();
}

}  // namespace plugin
