// The dialog's renders off its thread: one worker thread that runs the
// engine on copies of the host's pixels, one render at a time, so the event
// loop goes on answering while a tile of the final picture (a few tenths of
// a second on a large photo) or a preset's thumbnail renders.
//
// Two lanes share the thread: the preview's renders and the preset list's
// thumbnails. Each lane has its own queue and its own finished renders; what
// the dialog asks on one lane never drops or stops the other's. The worker
// takes the preview's next render before any thumbnail (the preview is what
// the user is judging); a thumbnail already rendering finishes first.
//
// The dialog's thread asks for the renders it wants (submit) and collects
// the finished ones (takeFinished) when the worker tells it one has
// finished (the worker's notice, called on the worker's thread); it never
// waits for the engine, except when the worker stops. A newer wish replaces its lane's
// queue, and a render in flight on that lane that is no longer wanted is
// asked to stop through the engine's own abort (its progress callback
// answers "stop"); the engine asks before it starts a tile, so a tile
// already running finishes and the dialog drops its result.
//
// Threads: the members after the mutex are shared and only touched under
// it; the engine and the job being rendered belong to the worker thread
// (the shared inFlight_ holds a copy of its identity, for submit and add
// to compare with), and what takeFinished hands over belongs to the
// dialog's thread from then on. No pointer crosses from one thread to the
// other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace plugin {

// Whom a render serves.
enum class RenderLane { preview, thumbnails };

// What names a render: its lane, `key` (the engine parameters it runs with)
// and `column`, `row` (a tile of the final run's grid; -1 for a view or a
// thumbnail rendered on its own), `item` (the list item a thumbnail is
// for, else -1), `overview` (the preview's picture of the whole photo that
// it keeps under its views), `ticket` (which request of the dialog's it
// serves) and its size and sampling step.
struct RenderId {
  RenderLane lane = RenderLane::preview;
  std::vector<uint8_t> key;
  int column = -1, row = -1;
  int item = -1;
  bool overview = false;
  uint64_t ticket = 0;
  int width = 0, height = 0, scale = 1;
  // The same render (a tile's input is the same for the same place and
  // step, whichever request asked for it; any other render is its request's).
  bool sameRender(const RenderId& o) const {
    return lane == o.lane && key == o.key && column == o.column && row == o.row && item == o.item &&
           overview == o.overview &&
           width == o.width && height == o.height && scale == o.scale && (column >= 0 || ticket == o.ticket);
  }
};

// One render: the engine on `width` x `height` pixels (packed rows of
// `pixelBytes` a pixel) at sampling step `scale`. The pixels are the job's
// own `input`, or, when `sharedInput` is set, pixels several jobs read (the
// thumbnails of a list all render from one copy of their area); neither
// thread writes shared pixels once they are in a job.
struct RenderJob : RenderId {
  int64_t pixelBytes = 3;
  std::vector<uint8_t> input;
  std::shared_ptr<const std::vector<uint8_t>> sharedInput;
  const std::vector<uint8_t>& pixels() const { return sharedInput ? *sharedInput : input; }
};

// How a render ended when the engine gave no answer of its own: memory for
// it ran out, or something else went wrong (the engine threw). These are
// the worker's, not the engine's result codes; the dialog reports them
// (render_report.h).
enum class RenderFault { none, outOfMemory, internalError };

// A finished render: the job (its input released); with no fault, the
// engine's result and, when that is 1, the output pixels (packed rows).
struct RenderDone {
  RenderJob job;
  RenderFault fault = RenderFault::none;
  int result = 0;
  std::vector<uint8_t> output;
  // The output is there.
  bool rendered() const { return fault == RenderFault::none && result == 1; }
  // The engine was told to stop it: nothing came, and nothing went wrong.
  bool stopped() const { return fault == RenderFault::none && result == 0; }
};

class RenderWorker {
 public:
  // The engine on one job into `out` (packed rows of the job's size); its
  // result. `keepGoing` is what the engine's progress callback answers.
  using Engine = std::function<int(const RenderJob& job, uint8_t* out, const std::function<bool()>& keepGoing)>;

  // Called on the worker's thread each time a render of `lane` has
  // finished, once it can be taken (never with the worker's mutex held).
  using Notice = std::function<void(RenderLane lane)>;

  explicit RenderWorker(Engine engine, Notice finished = nullptr);
  // Stops: the queues dropped, the render in flight asked to stop and waited for.
  ~RenderWorker();
  RenderWorker(const RenderWorker&) = delete;
  RenderWorker& operator=(const RenderWorker&) = delete;

  // The renders wanted now on `lane`, in order, in place of those still
  // queued there (each job's lane becomes `lane`). A job that is the render
  // in flight is not queued again (unless the engine was already told to
  // stop it); the render in flight on this lane is asked to stop when none
  // of them is it.
  void submit(RenderLane lane, std::vector<RenderJob> jobs);
  // One more render wanted on `lane` after those queued there (not when it
  // is queued or in flight already).
  void add(RenderLane lane, RenderJob job);
  // Nothing is wanted any more on `lane`: its queue dropped, its render in
  // flight asked to stop.
  void cancel(RenderLane lane);
  // The renders of `lane` finished since the last call, in the order they finished.
  std::vector<RenderDone> takeFinished(RenderLane lane);
  // True while a render of `lane` is queued or in flight.
  bool busy(RenderLane lane) const;
  // True while a render of `lane` is in flight (its end is told by the notice).
  bool rendering(RenderLane lane) const;
  // True while a render of `lane` waits in its queue (the render in flight
  // not counted).
  bool queued(RenderLane lane) const;
  // Waits until a finished render of `lane` is waiting to be taken or the
  // lane is idle, at most `ms` milliseconds; true when one is waiting.
  bool waitFinished(RenderLane lane, int ms);
  // Both lanes cancelled, then waits until no render is in flight.
  void stop();

 private:
  // A lane's renders. Each wanted render waits in the list node it will
  // finish in: the worker moves nodes from queue to done without allocating,
  // so a render's end is always recorded.
  struct Lane {
    std::list<RenderDone> queue, done;
  };
  static size_t indexOf(RenderLane lane) { return lane == RenderLane::preview ? 0 : 1; }
  Lane& laneOf(RenderLane l) { return lanes_[indexOf(l)]; }
  const Lane& laneOf(RenderLane l) const { return lanes_[indexOf(l)]; }
  // Under the mutex: `job` is the render in flight, and the engine has not
  // been told to stop it.
  bool isInFlight(const RenderId& job) const;
  void run();
  // The engine on the node's job (the mutex held by `lock` on entry and on
  // return, released around the engine call).
  void render(std::unique_lock<std::mutex>& lock, RenderDone& done);

  Engine engine_;
  Notice finishedNotice_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, finished_;
  Lane lanes_[2];                    // preview, thumbnails
  std::optional<RenderId> inFlight_;  // a copy of the identity of the render in flight
  bool inFlightWanted_ = false;
  bool inFlightStopped_ = false;  // the engine was told to stop it: it is no use any more
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace plugin
