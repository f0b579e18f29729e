// The preview's render state: what the dialog asks for (request), what its
// loop collects (step: when the worker has finished a render, and while a
// tile's input is copied, a band at each turn) and what a closing dialog
// ends (stop), with the render worker that runs the engine off the dialog's
// thread. Every render of the preview goes to the worker: the dialog's
// thread copies the host's pixels and shows the results, and never calls
// the engine nor waits for it while the dialog is open (stop, as the
// dialog goes, waits for the render in flight).
//
// States:
// - nothing pending: the host's output buffer of the view holds the
//   picture shown;
// - tiles pending (at step 1, when the final's tiles can render alone):
//   the tiles under the view still missing go to the worker, each once its
//   input is copied, a band of rows per step (the gather queue; the first
//   band at the request); the first replaces what the worker still had;
//   when all are kept the view is put together from them and shown;
// - view pending: the view rendered on its own by the worker, shown when
//   it comes.
// The overview: the latest filtered picture of the whole photo, the view
// at the fit zoom as it was last shown, or rendered again after a change
// at another zoom once the view has settled a moment (until then it is of
// the parameters before). A view at the fit zoom that it is already is
// shown from it.
//
// While a render is pending the host's output buffer holds the picture
// before: the picture shown last when it is of the same view and step;
// else, at any zoom, the overview enlarged to the new view, with the
// picture shown last (nearer the final) over it where it covers the view
// (a lower zoom's picture enlarged, a pan's shifted); the unfiltered input
// only where neither reaches (no overview yet). During a drag the view
// shows the same (showAgain at each move). The tiles' view replaces it
// whole once the last tile is in: the tiles are larger than a view, so one
// shown as it came would cut the view with a seam for the seconds the next
// one takes.
// A view rendered on its own that is asked for again with the parameters
// of the picture shown is not rendered again: that picture is put back.
//
// What drops a pending render: a newer request; a step that finds another
// view or step in force (not during a drag: the release asks again) or
// other parameters in the block; a failed render (its error is then
// raised as the engine's would be); a tile the host does not deliver;
// stop().
//
// Threads: every member is the dialog's thread's. The worker runs the
// engine on its own thread on copies of the host's pixels (the jobs), so
// no member is read or written there; the worker's own state is its own
// (render_worker.h). The preview's renders go on the worker's preview lane;
// the preset thumbnails share the worker on its thumbnail lane
// (thumbnail_jobs.h), which nothing here touches but stop().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/host/filter.h"
#include "plugin/preview/preview_faithful.h"
#include "plugin/preview/render_worker.h"

namespace plugin {

class PreviewRender {
 public:
  // What the render state needs of the dialog that shows it.
  class Owner {
   public:
    virtual ~Owner() = default;
    // The host's record of the filter run; null when there is none.
    virtual host::FilterRecord* record() = 0;
    // The dialog is set up and showing its preview.
    virtual bool ready() const = 0;
    // One of the dialog's own requests, renders or mouse handlers is
    // running: the step waits for the next tick.
    virtual bool busy() const = 0;
    // The preview is being dragged: its view changes until the release.
    virtual bool dragging() const = 0;
    // What any thread may call for the dialog's loop to run the step of
    // `lane`'s work at a later turn (step() for the preview; calls before
    // that turn make one; none after the dialog's window goes). The worker
    // calls the preview's when a render of the preview has finished, and
    // the thumbnails' when any render has (the thumbnails' input waits for
    // the preview's renders).
    virtual std::function<void()> stepPoster(RenderLane lane) = 0;
    // The dialog's timer calls step() every `ms` milliseconds, until
    // stopCollecting(): a step the dialog's own work held back runs again.
    virtual void collectEvery(int ms) = 0;
    virtual void stopCollecting() = 0;
    // pending() has changed (the mode text follows it).
    virtual void pendingChanged() = 0;
    // The host's output buffer of the view holds a new picture: repaint it.
    virtual void showRendered() = 0;
  };

  // What the worker runs for a render, made from the engine's call: the
  // call itself when none is given.
  using EngineAround = std::function<RenderWorker::Engine(RenderWorker::Engine engine)>;

  explicit PreviewRender(Owner& owner, EngineAround around = nullptr) : owner_(owner), around_(std::move(around)) {}
  // stop()
  ~PreviewRender();
  PreviewRender(const PreviewRender&) = delete;
  PreviewRender& operator=(const PreviewRender&) = delete;

  // A render of the view in force with the parameters in force, replacing
  // whatever an older request left pending; `stepOne` when the zoom shows
  // the final's pixels (100 % and above). It comes later, through step();
  // 1 (the engine's "done": an engine error is raised when it comes).
  int request(bool stepOne);
  // From the dialog's loop: takes the worker's finished renders, copies
  // the next band of a tile's input, shows the picture when it is
  // complete; true when something was kept, copied or shown.
  bool step();
  bool pending() const { return pending_ != Pending::none; }
  // A render is pending for the view, step and parameters in force.
  bool pendingInForce() const;
  // True while a render is queued or in flight on the worker.
  bool rendering() const { return worker_ && worker_->busy(RenderLane::preview); }
  // Drops what is pending and waits for the render in flight (the dialog goes).
  void stop();
  // The picture on show (the picture before while a render is pending)
  // back into the host's output buffer of the view in force, after another
  // request of the dialog's came between.
  void showAgain();
  // Waits for what is pending and shows it: only for the first picture,
  // before the dialog shows, so that it opens on a filtered picture.
  void finishNow();
  // The worker, started at its first use; the preset thumbnails render on it too.
  RenderWorker& worker();

 private:
  // At step 1: the final's tiles under the view, into the host's output
  // buffer of the view when all are kept, else handed to the worker with
  // the picture before kept on show; false when the view is not served
  // that way.
  bool requestTiles(int& result);
  // `rows` rows from row `first` of one of the block's tiles' input into
  // its job for the worker (which row 0 starts), the view back in force
  // after it; false when the host did not deliver them.
  bool gatherRows(const TileBlock& tile, int first, int rows, RenderJob& job);
  // The next band of the tiles still to go to the worker, if any, and the
  // tile to the worker when that was its last; true when a band was copied.
  bool gatherNext();
  // The bytes of a pixel of the tiles.
  int64_t pixelBytes() const;
  // The tile gathered to the worker.
  void handOver();
  // The owner's stepPoster, taken at the first use.
  const std::function<void()>& poster();
  // step() at the loop's next turn.
  void stepSoon() { poster()(); }
  // The owner's timer at `ms`, unless it runs at that already; 0 stops it.
  void collectEvery(int ms);
  // While tiles are pending: the next band at the loop's next turn while
  // bands are left and the worker is short of tiles, else at the worker's
  // next finished render.
  void paceGathering();
  // The view in force rendered on its own by the worker (below 100 %, and
  // where the final's tiles do not serve it).
  int requestView();
  // The engine parameters of the block in force, as the renders' key.
  std::vector<uint8_t> engineKey() const;
  // The host's output buffer of the view in force: the picture shown last
  // when it is of this view and step; else the overview enlarged, and the
  // picture shown last over it where it covers this view (their pixel over
  // the same place of the image), the unfiltered input where neither does.
  void showPictureBefore();
  struct Shown;
  // `s` over the host's output buffer of the view in force where it
  // reaches; false when its pixels are not of the view's depth.
  bool coverWith(const Shown& s);
  // `s` reaches every pixel of the view in force.
  bool coversTheView(const Shown& s) const;
  // `s` is of the view and step in force.
  bool isTheView(const Shown& s) const;
  // The picture shown last is of the view and step in force.
  bool shownIsTheView() const;
  // ... and of the parameters in force.
  bool showsCurrent() const;
  // The view in force is the whole filter rectangle at its step.
  bool coversWholePhoto() const;
  // The overview rendered again with the parameters in force, behind what
  // the worker has of the preview: when the overview is of other
  // parameters and the view in force is not the whole photo (whose own
  // render is the overview), not asked already. Its input is copied at
  // the overview's rectangle and step, the view then in force again.
  void askOverview();
  // The preview has settled: askOverview from the timer's step
  // kOverviewAfterMs later, unless a render is asked for meanwhile; nothing
  // when the overview is of the parameters in force.
  void overviewSoon();
  // Keeps what the host's output buffer of the view in force holds now as
  // the picture shown.
  void keepShown();
  // The composed tiles' view into the host's output buffer.
  void showFaithful();
  enum class Pending { none, tiles, view };
  // A render of the view in force is pending: the owner is told and its
  // timer collects the worker's renders.
  void beginPending(Pending what);
  // Nothing pending any more (the render came, or there is none to wait
  // for), the timer stopped and the owner told; the worker's preview queue
  // and render in flight left to it (kept tiles stay useful).
  void endPendingLeavingQueue();
  // As endPendingLeavingQueue, with the worker's preview queue cancelled
  // first and its render in flight asked to stop.
  void endPendingCancellingQueue();
  // The pending state's own fields back to nothing; the worker's queue, the
  // timer and the owner are left alone.
  void resetPendingFields();
  // Takes the worker's finished renders; true when one was kept.
  bool collectFinished();

  Owner& owner_;
  EngineAround around_;
  FaithfulView faithful_;                // the final's tiles kept for the view
  std::unique_ptr<RenderWorker> worker_;  // started at its first use
  uint64_t ticket_ = 0;                   // the newest request's
  Pending pending_ = Pending::none;       // what is to come for pendingView_
  host::Rect16 pendingView_{};
  std::vector<uint8_t> pendingKey_;  // the engine parameters it renders with
  int pendingStep_ = 1;
  std::vector<TileBlock> toGather_;  // the block's tiles whose input is still to be copied
  struct Gathering {
    TileBlock tile;
    RenderJob job;  // its input so far
    int rows = 0;   // the tile's rows copied
  };
  std::optional<Gathering> gathering_;  // the tile whose input is being copied, band by band
  bool replaceQueue_ = false;           // the next tile handed over replaces the worker's queue
  int tilesInWorker_ = 0;               // the request's tiles handed over and not come back
  int collectMs_ = 0;                   // the timer's interval in force; 0 when stopped
  std::function<void()> poster_;        // poster()
  std::optional<std::vector<uint8_t>> viewResult_;  // the view rendered alone, once it came
  struct Shown {  // a picture shown
    host::Rect16 view{};
    int step = 1;
    int width = 0, height = 0;     // its pixels (the view within the filter rectangle)
    std::vector<uint8_t> key;      // the engine parameters it was rendered with
    std::vector<uint8_t> pixels;  // packed rows
  };
  std::optional<Shown> shown_;  // the picture shown last, to show again while a render is pending
  std::optional<Shown> overview_;  // the latest of the whole photo
  // The parameters of the overview handed to the worker and not come back.
  std::optional<std::vector<uint8_t>> overviewAsked_;
  struct Before {
    host::Rect16 view{};
    int step = 1;
    std::vector<uint8_t> pixels;  // packed rows
  };
  // The picture before as showPictureBefore made it for another view than
  // the one shown last, put back as it is while that view is in force.
  std::optional<Before> before_;
};

}  // namespace plugin
