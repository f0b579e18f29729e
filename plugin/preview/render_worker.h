// The preview's renders off the dialog's thread: one worker thread that
// runs the engine on copies of the host's pixels, one render at a time, so
// the event loop goes on answering while a tile of the final picture (a
// few tenths of a second on a large photo) renders.
//
// The dialog's thread asks for the renders it wants (submit) and collects
// the finished ones from its timer (takeFinished); it never waits for the
// engine, except when the worker stops. A newer wish replaces the queue,
// and a render in flight that is no longer wanted is asked to stop through
// the engine's own abort (its progress callback answers "stop"); the engine
// asks before it starts a tile, so a tile already running finishes and the
// dialog drops its result.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plugin {

// One render: the engine on `width` x `height` pixels of `input` (packed
// rows) at sampling step `scale`. What names it: `key` (the engine
// parameters it runs with) and `column`, `row` (a tile of the final run's
// grid; -1 for a view rendered on its own), and `ticket` (which request of
// the dialog's it serves).
struct RenderJob {
  std::vector<uint8_t> key;
  int column = -1, row = -1;
  uint64_t ticket = 0;
  int width = 0, height = 0, scale = 1;
  int64_t pixelBytes = 3;
  std::vector<uint8_t> input;
  // The same render (the input is the same for the same place and step).
  bool sameRender(const RenderJob& o) const {
    return key == o.key && column == o.column && row == o.row && width == o.width && height == o.height &&
           scale == o.scale && (column >= 0 || ticket == o.ticket);
  }
};

// A finished render: the job (its input released) with the engine's result
// and, when that is 1, the output pixels (packed rows).
struct RenderDone {
  RenderJob job;
  int result = 0;
  std::vector<uint8_t> output;
};

class RenderWorker {
 public:
  // The engine on one job into `out` (packed rows of the job's size); its
  // result. `keepGoing` is what the engine's progress callback answers.
  using Engine = std::function<int(const RenderJob& job, uint8_t* out, const std::function<bool()>& keepGoing)>;

  explicit RenderWorker(Engine engine);
  // Stops: the queue dropped, the render in flight asked to stop and waited for.
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  // The renders wanted now, in order, in place of those still queued. A job
  // that is the render in flight is not queued again (unless the engine was
  // already told to stop it); the render in flight is asked to stop when
  // none of them is it.
  void submit(std::vector<RenderJob> jobs);
  // One more render wanted after those queued (not when it is queued or
  // in flight already).
  void add(RenderJob job);
  // Nothing is wanted any more: the queue dropped, the render in flight
  // asked to stop.
  void cancel();
  // The renders finished since the last call, in the order they finished.
  std::vector<RenderDone> takeFinished();
  // True while a render is queued or in flight.
  bool busy() const;
  // Waits until a finished render is waiting to be taken or the worker is
  // idle, at most `ms` milliseconds; true when one is waiting.
  bool waitFinished(int ms);
  // cancel(), then waits until no render is in flight.
  void stop();

  // For tests only: called on the worker thread before each render's
  // engine call, with the job (a test holds a render there on a latch).
  // Off (null) in every run of the plug-in.
  static void setGateForTesting(std::function<void(const RenderJob&)> gate);

 private:
  void run();

  Engine engine_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<RenderJob> queue_;
  std::vector<RenderDone> done_;
  const RenderJob* inFlight_ = nullptr;  // the job being rendered, owned by run()
  bool inFlightWanted_ = false;
  bool inFlightStopped_ = false;  // the engine was told to stop it: it is no use any more
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace plugin
