// The dialog's render worker with an engine of the test's own that stops
// at given points: what runs, in which order, what a newer wish drops, that
// a render told to stop is rendered anew when it is wanted again, that the
// preview's and the thumbnails' lanes leave each other's renders alone, and
// how a render that fails outside the engine ends.
#include "plugin/preview/render_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plugin/render/render_report.h"
#include "tests/plugin/render_gate.h"

namespace {

using plugin::RenderDone;
using plugin::RenderFault;
using plugin::RenderJob;
using plugin::RenderLane;
using plugin::RenderWorker;

RenderJob tile(int column) {
  RenderJob job;
  job.key = {1, 2, 3};
  job.column = column, job.row = 0;
  job.width = 2, job.height = 1;
  job.input.assign(6, uint8_t(column));
  return job;
}

// A preset's thumbnail of list item `item`.
RenderJob thumb(int item) {
  RenderJob job = tile(-1);
  job.item = item;
  job.input.assign(6, uint8_t(100 + item));
  return job;
}

// How the events name a render: a tile by its column, a thumbnail as "t" and its item.
std::string nameOf(const RenderJob& job) {
  return job.item >= 0 ? "t" + std::to_string(job.item) : std::to_string(job.column);
}

// An engine that, for each render, reports where it is and waits at each
// of two points until the test lets it pass: before it asks whether to go
// on, and after. It answers 1 when told to go on (the output is the input
// plus one), 0 when told to stop.
class SteppedEngine {
 public:
  RenderWorker::Engine engine() {
    return [this](const RenderJob& job, uint8_t* out, const std::function<bool()>& keepGoing) {
      arrive("start " + nameOf(job), passStart_);
      const bool go = keepGoing();
      arrive(std::string(go ? "go " : "stop ") + nameOf(job), passDecision_);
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

// A render of either lane is queued or in flight.
bool busyOnEitherLane(const RenderWorker& worker) {
  return worker.busy(RenderLane::preview) || worker.busy(RenderLane::thumbnails);
}

// Everything finished on `lane` until the worker is idle on both lanes.
std::vector<RenderDone> drain(RenderWorker& worker, RenderLane lane = RenderLane::preview) {
  std::vector<RenderDone> all;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (busyOnEitherLane(worker) && std::chrono::steady_clock::now() < end) {
    // At once when this lane is idle and the other is not.
    if (!worker.waitFinished(lane, 10)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (RenderDone& d : worker.takeFinished(lane)) all.push_back(std::move(d));
  }
  for (RenderDone& d : worker.takeFinished(lane)) all.push_back(std::move(d));
  return all;
}

std::vector<std::pair<int, int>> columnsAndResults(const std::vector<RenderDone>& done) {
  std::vector<std::pair<int, int>> out;
  for (const RenderDone& d : done) out.emplace_back(d.job.column, d.result);
  return out;
}

// Names (nameOf) and results of finished renders.
std::vector<std::pair<std::string, int>> namesAndResults(const std::vector<RenderDone>& done) {
  std::vector<std::pair<std::string, int>> out;
  for (const RenderDone& d : done) out.emplace_back(nameOf(d.job), d.result);
  return out;
}

std::vector<RenderJob> tiles(const std::vector<int>& columns) {
  std::vector<RenderJob> jobs;
  for (int column : columns) jobs.push_back(tile(column));
  return jobs;
}
std::vector<RenderJob> thumbs(const std::vector<int>& items) {
  std::vector<RenderJob> jobs;
  for (int item : items) jobs.push_back(thumb(item));
  return jobs;
}

TEST(RenderWorker, RendersInOrderAndHandsTheOutputBack) {
  SteppedEngine engine;
  engine.passAll();
  RenderWorker worker(engine.engine());
  std::vector<RenderJob> jobs;
  jobs.push_back(tile(0));
  jobs.push_back(tile(1));
  worker.submit(RenderLane::preview, std::move(jobs));
  const std::vector<RenderDone> done = drain(worker);
  EXPECT_EQ(columnsAndResults(done), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].output, std::vector<uint8_t>(6, 2));
  EXPECT_TRUE(done[1].job.input.empty());  // the input is not kept past the render
}

// A newer wish replaces what is queued; the render in flight that it does
// not name is told to stop, and one that it names is not rendered twice.
// A lane is rendering only while its render is in flight (the end of
// which the notice tells); queued renders make it busy, not rendering.
TEST(RenderWorker, RenderingIsTheRenderInFlightAndItsEndIsNoticed) {
  SteppedEngine engine;
  std::mutex m;
  std::vector<RenderLane> noticed;
  RenderWorker worker(engine.engine(), [&](RenderLane lane) {
    const std::lock_guard<std::mutex> lock(m);
    noticed.push_back(lane);
  });
  worker.submit(RenderLane::preview, tiles({0}));
  ASSERT_TRUE(engine.waitFor("start 0"));
  worker.submit(RenderLane::thumbnails, thumbs({0}));
  EXPECT_TRUE(worker.rendering(RenderLane::preview));
  EXPECT_FALSE(worker.queued(RenderLane::preview));
  EXPECT_TRUE(worker.busy(RenderLane::thumbnails));
  EXPECT_TRUE(worker.queued(RenderLane::thumbnails));
  EXPECT_FALSE(worker.rendering(RenderLane::thumbnails));
  engine.passAll();
  EXPECT_EQ(drain(worker, RenderLane::thumbnails).size(), 1u);
  EXPECT_FALSE(worker.rendering(RenderLane::preview));
  EXPECT_FALSE(worker.rendering(RenderLane::thumbnails));
  EXPECT_FALSE(worker.queued(RenderLane::thumbnails));
  // The notice comes once the render can be taken: it may follow the drain.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<RenderLane> seen;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::lock_guard<std::mutex> lock(m);
    seen = noticed;
  } while (seen.size() < 2 && std::chrono::steady_clock::now() < end);
  EXPECT_EQ(seen, (std::vector<RenderLane>{RenderLane::preview, RenderLane::thumbnails}));
}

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
    worker.submit(RenderLane::preview, std::move(jobs));
    ASSERT_TRUE(engine.waitFor("start 0"));
    std::vector<RenderJob> newer;
    for (int column : c.newer) newer.push_back(tile(column));
    worker.submit(RenderLane::preview, std::move(newer));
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
    worker.submit(RenderLane::preview, std::move(jobs));
    ASSERT_TRUE(engine.waitFor("start 0"));
    worker.cancel(RenderLane::preview);
    if (c.engineAskedFirst) {
      engine.passStart(1);
      ASSERT_TRUE(engine.waitFor("stop 0"));
    }
    worker.add(RenderLane::preview, tile(0));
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
  worker->submit(RenderLane::preview, std::move(jobs));
  ASSERT_TRUE(engine.waitFor("start 0"));
  worker->cancel(RenderLane::preview);
  engine.passAll();
  worker.reset();
  const std::vector<std::string> events = engine.events();
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "stop 0"}));
}

// A wish on one lane while a render of each lane is wanted, with the
// first lane's first render in flight: the other lane's renders are neither
// dropped nor stopped, and on its own lane it acts as on a worker alone.
TEST(RenderWorker, AWishOnOneLaneLeavesTheOthersRendersAlone) {
  using Finished = std::vector<std::pair<std::string, int>>;
  struct Case {
    const char* name;
    bool thumbnailInFlight;  // else the preview's tile 0
    std::function<void(RenderWorker&)> wish;
    Finished preview, thumbnails;  // what each lane finishes, name and result
  };
  const Case cases[] = {
      {"thumbnails replaced", false, [](RenderWorker& w) { w.submit(RenderLane::thumbnails, thumbs({5})); },
       {{"0", 1}, {"1", 1}}, {{"t5", 1}}},
      {"thumbnails cancelled", false, [](RenderWorker& w) { w.cancel(RenderLane::thumbnails); },
       {{"0", 1}, {"1", 1}}, {}},
      {"preview replaced", false, [](RenderWorker& w) { w.submit(RenderLane::preview, tiles({3})); },
       {{"0", 0}, {"3", 1}}, {{"t0", 1}, {"t1", 1}}},
      {"preview cancelled", false, [](RenderWorker& w) { w.cancel(RenderLane::preview); }, {{"0", 0}},
       {{"t0", 1}, {"t1", 1}}},
      {"preview cancelled, a thumbnail in flight", true, [](RenderWorker& w) { w.cancel(RenderLane::preview); }, {},
       {{"t0", 1}, {"t1", 1}}},
      {"preview replaced, a thumbnail in flight", true,
       [](RenderWorker& w) { w.submit(RenderLane::preview, tiles({3})); }, {{"3", 1}}, {{"t0", 1}, {"t1", 1}}},
      {"thumbnails replaced without the one in flight", true,
       [](RenderWorker& w) { w.submit(RenderLane::thumbnails, thumbs({1})); }, {{"0", 1}, {"1", 1}},
       {{"t0", 0}, {"t1", 1}}},
      {"thumbnails replaced with the one in flight", true,
       [](RenderWorker& w) { w.submit(RenderLane::thumbnails, thumbs({0})); }, {{"0", 1}, {"1", 1}}, {{"t0", 1}}},
      {"a tile added", true, [](RenderWorker& w) { w.add(RenderLane::preview, tile(2)); },
       {{"0", 1}, {"1", 1}, {"2", 1}}, {{"t0", 1}, {"t1", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedEngine engine;
    RenderWorker worker(engine.engine());
    if (c.thumbnailInFlight) {
      worker.submit(RenderLane::thumbnails, thumbs({0, 1}));
      ASSERT_TRUE(engine.waitFor("start t0"));
      worker.submit(RenderLane::preview, tiles({0, 1}));
    } else {
      worker.submit(RenderLane::preview, tiles({0, 1}));
      ASSERT_TRUE(engine.waitFor("start 0"));
      worker.submit(RenderLane::thumbnails, thumbs({0, 1}));
    }
    c.wish(worker);
    engine.passAll();
    EXPECT_EQ(namesAndResults(drain(worker, RenderLane::preview)), c.preview);
    EXPECT_EQ(namesAndResults(drain(worker, RenderLane::thumbnails)), c.thumbnails);
  }
}

// The preview's renders go before the thumbnails: a thumbnail in flight
// finishes, then every tile queued, then the other thumbnails. Busy and
// waiting are each lane's own.
TEST(RenderWorker, ThePreviewsRendersGoBeforeTheThumbnails) {
  SteppedEngine engine;
  RenderWorker worker(engine.engine());
  worker.submit(RenderLane::thumbnails, thumbs({0, 1, 2}));
  ASSERT_TRUE(engine.waitFor("start t0"));
  EXPECT_TRUE(worker.busy(RenderLane::thumbnails));
  EXPECT_FALSE(worker.busy(RenderLane::preview));
  EXPECT_TRUE(busyOnEitherLane(worker));
  EXPECT_FALSE(worker.waitFinished(RenderLane::preview, 0));  // the preview's lane is idle
  worker.submit(RenderLane::preview, tiles({0, 1}));
  EXPECT_TRUE(worker.busy(RenderLane::preview));
  engine.passAll();
  const std::vector<RenderDone> thumbnails = drain(worker, RenderLane::thumbnails);
  const std::vector<RenderDone> preview = drain(worker, RenderLane::preview);
  EXPECT_EQ(namesAndResults(preview), (std::vector<std::pair<std::string, int>>{{"0", 1}, {"1", 1}}));
  EXPECT_EQ(namesAndResults(thumbnails),
            (std::vector<std::pair<std::string, int>>{{"t0", 1}, {"t1", 1}, {"t2", 1}}));
  std::vector<std::string> starts;
  for (const std::string& e : engine.events())
    if (e.rfind("start ", 0) == 0) starts.push_back(e.substr(6));
  EXPECT_EQ(starts, (std::vector<std::string>{"t0", "0", "1", "t1", "t2"}));
  ASSERT_EQ(thumbnails.size(), 3u);
  EXPECT_EQ(thumbnails[2].job.lane, RenderLane::thumbnails);
  EXPECT_EQ(thumbnails[2].output, std::vector<uint8_t>(6, 103));
  EXPECT_FALSE(busyOnEitherLane(worker));
}

// A render that fails outside the engine's answer ends as the worker's own
// fault, named, and the worker goes on with the next; the dialog reports
// each with the code of its message, the engine's own codes as they are.
TEST(RenderWorker, AFailureIsAResultOfItsOwnAndReportedByName) {
  struct Case {
    const char* name;
    std::function<int()> engine;  // what the engine does on the first render
    RenderFault fault;
    int procCode;  // what checkProcRC is given
  };
  const Case cases[] = {
      {"memory ran out", []() -> int { throw std::bad_alloc(); }, RenderFault::outOfMemory,
       plugin::kProcNotEnoughMemory},
      {"the engine threw", []() -> int { throw std::runtime_error("broken"); }, RenderFault::internalError,
       plugin::kProcInternalError},
      {"the engine's own set-up failure", [] { return -1; }, RenderFault::none, -1},
      {"the engine's bad parameters", [] { return -3; }, RenderFault::none, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool first = true;
    RenderWorker worker([&](const RenderJob&, uint8_t* out, const std::function<bool()>&) {
      if (std::exchange(first, false)) return c.engine();
      out[0] = 7;
      return 1;
    });
    worker.submit(RenderLane::thumbnails, thumbs({0, 1}));
    const std::vector<RenderDone> done = drain(worker, RenderLane::thumbnails);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].fault, c.fault);
    EXPECT_FALSE(done[0].rendered());
    EXPECT_FALSE(done[0].stopped());
    EXPECT_TRUE(done[0].output.empty());
    EXPECT_EQ(plugin::procCodeOf(done[0]), c.procCode);
    EXPECT_TRUE(done[1].rendered());
    EXPECT_EQ(done[1].output.front(), 7);
    EXPECT_EQ(plugin::procCodeOf(done[1]), 1);
  }
}

// A gate that throws (as a failed copy of it would) is a fault of the
// render, not the end of the process: what the tests' gate does stays
// within the worker's handling of its engine.
TEST(RenderWorker, AFailureAtTheGateIsAResultToo) {
  kltest::setRenderGate([](const RenderJob& job) {
    if (job.item == 0) throw std::bad_alloc();
  });
  RenderWorker worker(kltest::gated([](const RenderJob&, uint8_t*, const std::function<bool()>&) { return 1; }));
  worker.submit(RenderLane::thumbnails, thumbs({0, 1}));
  const std::vector<RenderDone> done = drain(worker, RenderLane::thumbnails);
  kltest::setRenderGate(nullptr);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].fault, RenderFault::outOfMemory);
  EXPECT_TRUE(done[1].rendered());
}

}  // namespace
