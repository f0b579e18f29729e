// The preview's render worker with an engine of the test's own that stops
// at given points: what runs, in which order, what a newer wish drops, and
// that a render told to stop is rendered anew when it is wanted again.
#include "plugin/preview/render_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using plugin::RenderDone;
using plugin::RenderJob;
using plugin::RenderWorker;

RenderJob tile(int column) {
  RenderJob job;
  job.key = {1, 2, 3};
  job.column = column, job.row = 0;
  job.width = 2, job.height = 1;
  job.input.assign(6, uint8_t(column));
  return job;
}

// An engine that, for each render, reports where it is and waits at each
// of two points until the test lets it pass: before it asks whether to go
// on, and after. It answers 1 when told to go on (the output is the input
// plus one), 0 when told to stop.
class SteppedEngine {
 public:
  RenderWorker::Engine engine() {
    return [this](const RenderJob& job, uint8_t* out, const std::function<bool()>& keepGoing) {
      arrive("start " + std::to_string(job.column), passStart_);
      const bool go = keepGoing();
      arrive(std::string(go ? "go " : "stop ") + std::to_string(job.column), passDecision_);
      if (!go) return 0;
      for (size_t i = 0; i < job.input.size(); ++i) out[i] = uint8_t(job.input[i] + 1);
      return 1;
    };
  }
  // Lets renders pass the first point (before asking) `n` more times.
  void passStart(int n) { add(passStart_, n); }
  void passDecision(int n) { add(passDecision_, n); }
  void passAll() {
    add(passStart_, 1000);
    add(passDecision_, 1000);
  }
  // True when `event` has happened within five seconds.
  bool waitFor(const std::string& event) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
      for (const std::string& e : events_)
        if (e == event) return true;
      return false;
    });
  }
  std::vector<std::string> events() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  void arrive(const std::string& event, int& passes) {
    std::unique_lock<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
    changed_.wait(lock, [&] { return passes > 0; });
    --passes;
  }
  void add(int& passes, int n) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      passes += n;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  int passStart_ = 0, passDecision_ = 0;
};

// Everything finished until the worker is idle.
std::vector<RenderDone> drain(RenderWorker& worker) {
  std::vector<RenderDone> all;
  for (int i = 0; i < 500 && (worker.busy() || all.empty()); ++i) {
    worker.waitFinished(10);
    for (RenderDone& d : worker.takeFinished()) all.push_back(std::move(d));
  }
  for (RenderDone& d : worker.takeFinished()) all.push_back(std::move(d));
  return all;
}

std::vector<std::pair<int, int>> columnsAndResults(const std::vector<RenderDone>& done) {
  std::vector<std::pair<int, int>> out;
  for (const RenderDone& d : done) out.emplace_back(d.job.column, d.result);
  return out;
}

TEST(RenderWorker, RendersInOrderAndHandsTheOutputBack) {
  SteppedEngine engine;
  engine.passAll();
  RenderWorker worker(engine.engine());
  std::vector<RenderJob> jobs;
  jobs.push_back(tile(0));
  jobs.push_back(tile(1));
  worker.submit(std::move(jobs));
  const std::vector<RenderDone> done = drain(worker);
  EXPECT_EQ(columnsAndResults(done), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].output, std::vector<uint8_t>(6, 2));
  EXPECT_TRUE(done[1].job.input.empty());  // the input is not kept past the render
}

// A newer wish replaces what is queued; the render in flight that it does
// not name is told to stop, and one that it names is not rendered twice.
TEST(RenderWorker, ANewerWishDropsTheQueueAndStopsTheRenderInFlight) {
  struct Case {
    const char* name;
    std::vector<int> newer;                           // the columns wished for while 0 renders
    std::vector<std::pair<int, int>> finished;        // column, result
  };
  const Case cases[] = {
      {"others", {3}, {{0, 0}, {3, 1}}},
      {"the one in flight and another", {0, 3}, {{0, 1}, {3, 1}}},
      {"nothing", {}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedEngine engine;
    RenderWorker worker(engine.engine());
    std::vector<RenderJob> jobs;
    for (int column : {0, 1, 2}) jobs.push_back(tile(column));
    worker.submit(std::move(jobs));
    ASSERT_TRUE(engine.waitFor("start 0"));
    std::vector<RenderJob> newer;
    for (int column : c.newer) newer.push_back(tile(column));
    worker.submit(std::move(newer));
    engine.passAll();
    EXPECT_EQ(columnsAndResults(drain(worker)), c.finished);
  }
}

// A render in flight dropped by a cancel and asked for again: before the
// engine has asked whether to go on, it stays the one in flight; after the
// engine was told to stop, it is queued anew (taken for the one in flight,
// it would come back with nothing, and the picture would wait forever).
TEST(RenderWorker, ARenderWantedAgainAfterACancel) {
  struct Case {
    const char* name;
    bool engineAskedFirst;
    std::vector<std::pair<int, int>> finished;  // column, result
  };
  const Case cases[] = {
      {"before the engine asked", false, {{0, 1}}},
      {"after the engine was told to stop", true, {{0, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedEngine engine;
    RenderWorker worker(engine.engine());
    std::vector<RenderJob> jobs;
    jobs.push_back(tile(0));
    worker.submit(std::move(jobs));
    ASSERT_TRUE(engine.waitFor("start 0"));
    worker.cancel();
    if (c.engineAskedFirst) {
      engine.passStart(1);
      ASSERT_TRUE(engine.waitFor("stop 0"));
    }
    worker.add(tile(0));
    engine.passAll();
    EXPECT_EQ(columnsAndResults(drain(worker)), c.finished);
  }
}

// Going away while a render is in flight: it is waited for, and nothing
// queued starts.
TEST(RenderWorker, StoppingWaitsForTheRenderInFlight) {
  SteppedEngine engine;
  auto worker = std::make_unique<RenderWorker>(engine.engine());
  std::vector<RenderJob> jobs;
  jobs.push_back(tile(0));
  jobs.push_back(tile(1));
  worker->submit(std::move(jobs));
  ASSERT_TRUE(engine.waitFor("start 0"));
  worker->cancel();
  engine.passAll();
  worker.reset();
  const std::vector<std::string> events = engine.events();
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "stop 0"}));
}

}  // namespace
