#include "plugin/render/preview_render.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/host/host_rect.h"
#include "plugin/core/engine_key.h"
#include "plugin/core/engine_threads.h"
#include "plugin/core/engine_view.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/render/render_report.h"
#include "plugin/render/tile_band.h"

namespace plugin {

using host::rectHeight;
using host::rectWidth;
using host::sameRect;

namespace {

[[noreturn]] void cannotGetImage(const char* cause) { raiseCannotGetImage("preview", cause); }

// Both host buffers of the view in force are there and wide enough.
void checkBuffers(const host::FilterRecord& r, const EngineView& v) {
  if (!r.inData || !r.outData || r.inRowBytes < v.rowBytes() || r.outRowBytes < v.rowBytes())
    cannotGetImage("the view's buffers missing or narrower than the view");
}

// A step the dialog's own work held back runs again this much later.
constexpr int kRetryMs = 10;
// A tile's input is copied in bands (tile_band.h), one a turn of the
// loop. The bands come at once while the worker has fewer than two of the
// request's tiles, so it never waits for the next one, else as the worker
// hands back a tile.
constexpr int kTilesAhead = 2;
// How long finishNow waits for the worker at a time.
constexpr int kFinishWaitMs = 100;
// How long the preview stays settled before the overview renders again
// with the parameters in force: a change, a zoom or a pan soon after never
// waits for it on the worker.
constexpr int kOverviewAfterMs = 300;

}  // namespace

PreviewRender::~PreviewRender() { stop(); }

// A newer render replaces whatever an older one left pending; the picture
// shown stays until the newer one is complete.
int PreviewRender::request(bool stepOne) {
  if (!owner_.record()) return 1;
  ++ticket_;
  int result;
  if (stepOne && requestTiles(result)) return result;
  return requestView();
}

std::vector<uint8_t> PreviewRender::engineKey() const {
  return engineKeyOf(engineParamsForFilter(*theApp().params, owner_.record()->filterRect));
}

RenderWorker& PreviewRender::worker() {
  if (!worker_) {
    CMFCPlugInApp* app = &theApp();
    const std::function<void()> post = poster();
    const std::function<void()> postThumbnails = owner_.stepPoster(RenderLane::thumbnails);
    try {
      // Lives as long as the worker's engine.
      auto threads = std::make_shared<const EngineThreads>(app->engineModule);
      RenderWorker::Engine engine = [app, threads](const RenderJob& job, uint8_t* out,
                                                   const std::function<bool()>& keepGoing) {
        EngineParams e;
        if (!engineParamsOf(job.key, e)) return int(KL_ERR_PARAMS);
        const EngineView v{job.width, job.height, job.pixelBytes};
        const int32_t rowBytes = int32_t(v.rowBytes());
        const uint8_t* in = job.pixels().data();
        v.copy(in, rowBytes, out, rowBytes);  // the output starts as the input
        return app->renderDetached(e, v.pixelBytes == 6, in, rowBytes, out, rowBytes, v.width, v.height,
                                   job.scale, keepGoing);
      };
      if (around_) engine = around_(std::move(engine));
      // Whatever runs around the engine runs on the worker's teams too, and
      // what its threads freed goes back once it returns.
      engine = [threads, engine = std::move(engine)](const RenderJob& job, uint8_t* out,
                                                     const std::function<bool()>& keepGoing) {
        threads->holdTeamsOnThisThread();
        const int result = engine(job, out, keepGoing);
        EngineThreads::returnFreedMemory();
        return result;
      };
      worker_ = std::make_unique<RenderWorker>(
          std::move(engine),
          [post, postThumbnails](RenderLane lane) {
            if (lane == RenderLane::preview) post();
            postThumbnails();
          });
    } catch (const std::system_error&) {
      raiseText("The preview cannot start its render thread (a limit on threads or memory)");
    }
  }
  return *worker_;
}

// At 100 % and above: the final's tiles under the view. All kept: shown at
// once. Else the missing tiles' pixels go to the worker, and the picture
// before stays where it covers the view (the mode text saying
// "Rendering...") until the last tile has come, when the view is put
// together and shown whole; the view's own render, which sees nothing past
// the view, is never shown in their place.
bool PreviewRender::requestTiles(int& result) {
  CMFCPlugInApp& app = theApp();
  host::FilterRecord& r = *owner_.record();
  if (!app.params || app.getInDec() != 1) return false;
  const bool wide = r.imageMode == host::kModeRGB48;
  if (!wide && r.imageMode != host::kModeRGBColor) raiseCode(host::kBadModeErr);
  const host::Rect16 view = r.inRect, f = r.filterRect;
  // The whole rectangle in view: its own render is the final run.
  if (sameRect(view, f)) return false;
  const int fw = rectWidth(f), fh = rectHeight(f);
  const EngineParams e = engineParamsForFilter(*app.params, f);
  if (!faithful_.plan(fw, fh, wide, e.edgeArea, engineKeyOf(e), view.left - f.left, view.top - f.top,
                      view.right - f.left, view.bottom - f.top))
    return false;
  if (!faithful_.needsInput()) {
    // Settled on this picture already (the start-up or size timer asks
    // again): the overview of these parameters on the worker stays, as
    // Fit shows it.
    if (!pending() && overviewAsked_ == faithful_.key())
      endPendingLeavingQueue();
    else
      endPendingCancellingQueue();
    faithful_.compose();
    showFaithful();
    keepShown();
    overviewSoon();
    result = 1;
    return true;
  }
  // The missing tiles' input a band of rows per timer tick (gatherNext),
  // the first band now: each band is copied while the host delivers it,
  // and the view is then in force again, as the paint and the navigator
  // read it. Other parameters: what the worker has is of no use any more;
  // the same: its queue gives way when the first tile goes to it.
  const bool sameKey = worker_ && pendingKey_ == faithful_.key();
  if (worker_ && !sameKey) {
    worker_->cancel(RenderLane::preview);
    overviewAsked_.reset();
  }
  const std::vector<TileBlock> missing = faithful_.missingTiles();
  Gathering first;
  first.tile = missing.front();
  first.rows = tileBandRows(first.tile, 0, pixelBytes());
  if (!gatherRows(first.tile, 0, first.rows, first.job)) return false;  // the view renders on its own
  showPictureBefore();
  beginPending(Pending::tiles);
  replaceQueue_ = true;
  gathering_ = std::move(first);
  toGather_.assign(missing.begin() + 1, missing.end());
  if (gathering_->rows == gathering_->tile.height()) handOver();
  paceGathering();
  result = 1;
  return true;
}

int64_t PreviewRender::pixelBytes() const { return faithful_.wide() ? 6 : 3; }

void PreviewRender::handOver() {
  Gathering& g = *gathering_;
  if (replaceQueue_) {
    replaceQueue_ = false;
    // In place of what the worker still has, the render in flight kept when
    // it is this one.
    std::vector<RenderJob> jobs;
    jobs.push_back(std::move(g.job));
    worker().submit(RenderLane::preview, std::move(jobs));
    overviewAsked_.reset();
  } else {
    worker().add(RenderLane::preview, std::move(g.job));
  }
  gathering_.reset();
  ++tilesInWorker_;
  paceGathering();
}

bool PreviewRender::gatherRows(const TileBlock& tile, int first, int rows, RenderJob& job) {
  const host::FilterRecord& r = *owner_.record();
  const host::Rect16 view = r.inRect;
  if (first == 0) {
    job.key = faithful_.key();
    job.column = tile.x.first, job.row = tile.y.first;
    job.ticket = ticket_;
    job.width = tile.width(), job.height = tile.height();
    job.pixelBytes = pixelBytes();
    job.input.clear();
    job.input.reserve(size_t(int64_t(tile.width()) * pixelBytes() * tile.height()));
  }
  const bool delivered = appendTileRows(r, tile, first, rows, pixelBytes(), job.input, "preview");
  if (!theApp().setAllRect(view.top, view.bottom, view.left, view.right, 1) && delivered)
    cannotGetImage("the view refused after a tile's input (another request running)");
  return delivered;
}

bool PreviewRender::gatherNext() {
  while (gathering_ || !toGather_.empty()) {
    if (!gathering_) {
      gathering_ = Gathering{};
      gathering_->tile = toGather_.front();
      toGather_.erase(toGather_.begin());
    }
    Gathering& g = *gathering_;
    if (faithful_.kept(g.tile.x.first, g.tile.y.first)) {  // it came meanwhile
      gathering_.reset();
      continue;
    }
    const int rows = tileBandRows(g.tile, g.rows, pixelBytes());
    if (!gatherRows(g.tile, g.rows, rows, g.job)) {
      // The host did not deliver it: the picture before stays, without the final.
      showPictureBefore();
      endPendingCancellingQueue();
      return false;
    }
    showPictureBefore();
    g.rows += rows;
    if (g.rows == g.tile.height()) handOver();
    return true;
  }
  return false;
}

int PreviewRender::requestView() {
  CMFCPlugInApp& app = theApp();
  const host::FilterRecord& r = *owner_.record();
  if (!app.params) raiseText("No parameter block in CMFCPlugInApp::procInRect");
  const EngineView v = EngineView::of(r);
  if (v.empty()) {
    endPendingCancellingQueue();
    return 1;  // nothing to filter, as procInRect
  }
  checkBuffers(r, v);
  // The picture shown is this one already (the first picture's timer, a
  // list of thumbnails rebuilt): put back, not rendered again.
  if (!pending() && showsCurrent()) {
    showPictureBefore();
    overviewSoon();
    return 1;
  }
  // The whole photo's picture kept is this view's (Fit again): shown, not
  // rendered again.
  if (overview_ && overview_->key == engineKey() && isTheView(*overview_)) {
    endPendingCancellingQueue();
    v.copy(overview_->pixels.data(), v.rowBytes(), r.outData, r.outRowBytes);
    keepShown();
    return 1;
  }
  RenderJob job;
  job.key = engineKey();
  job.ticket = ticket_;
  job.width = v.width, job.height = v.height;
  job.scale = app.getInDec();
  job.pixelBytes = v.pixelBytes;
  v.pack(r.inData, r.inRowBytes, job.input);
  showPictureBefore();
  std::vector<RenderJob> jobs;
  jobs.push_back(std::move(job));
  worker().submit(RenderLane::preview, std::move(jobs));
  overviewAsked_.reset();
  beginPending(Pending::view);
  return 1;
}

bool PreviewRender::coversWholePhoto() const {
  const host::FilterRecord& r = *owner_.record();
  const host::HostRect f = host::hostRectOf(r.filterRect);
  const host::HostRect whole = host::clipToScaledFilter(f, f, theApp().getInDec());
  return r.inRect.left <= whole.left && r.inRect.top <= whole.top && r.inRect.right >= whole.right &&
         r.inRect.bottom >= whole.bottom;
}

void PreviewRender::overviewSoon() {
  if (overview_ && overview_->key != engineKey() && !coversWholePhoto()) collectEvery(kOverviewAfterMs);
}

void PreviewRender::askOverview() {
  if (!overview_ || coversWholePhoto()) return;
  const std::vector<uint8_t> key = engineKey();
  if (overview_->key == key || overviewAsked_ == key) return;
  CMFCPlugInApp& app = theApp();
  host::FilterRecord& r = *owner_.record();
  const host::Rect16 view = r.inRect, whole = overview_->view;
  const int step = app.getInDec();
  RenderJob job;
  if (app.setAllRect(whole.top, whole.bottom, whole.left, whole.right, overview_->step) && r.inData &&
      sameRect(r.inRect, whole) && app.getInDec() == overview_->step) {
    const EngineView v = EngineView::of(r);
    if (r.inRowBytes >= v.rowBytes() && v.width == overview_->width && v.height == overview_->height) {
      job.width = v.width, job.height = v.height;
      job.pixelBytes = v.pixelBytes;
      v.pack(r.inData, r.inRowBytes, job.input);
    }
  }
  if (!app.setAllRect(view.top, view.bottom, view.left, view.right, step))
    cannotGetImage("the view refused after the whole photo's input (another request running)");
  showPictureBefore();  // the host's output buffer of the view came back as the photo
  if (job.input.empty()) return;
  job.key = key;
  job.overview = true;
  job.ticket = ticket_;
  job.scale = overview_->step;
  worker().add(RenderLane::preview, std::move(job));
  overviewAsked_ = key;
}

void PreviewRender::showPictureBefore() {
  CMFCPlugInApp& app = theApp();
  const host::FilterRecord& r = *owner_.record();
  const EngineView v = EngineView::of(r);
  if (v.empty()) return;
  checkBuffers(r, v);
  const int step = app.getInDec();
  if (shownIsTheView()) {
    v.copy(shown_->pixels.data(), v.rowBytes(), r.outData, r.outRowBytes);
    return;
  }
  if (before_ && sameRect(before_->view, r.inRect) && before_->step == step &&
      before_->pixels.size() == size_t(v.bytes())) {
    v.copy(before_->pixels.data(), v.rowBytes(), r.outData, r.outRowBytes);
    return;
  }
  v.copy(r.inData, r.inRowBytes, r.outData, r.outRowBytes);
  // The whole photo's picture enlarged under all, the picture shown last
  // (nearer the final) over it where it reaches.
  const bool overview = overview_ && !(shown_ && coversTheView(*shown_)) && coverWith(*overview_);
  const bool shown = shown_ && coverWith(*shown_);
  if (!overview && !shown) return;
  // Kept for the view: the bands of a tile's input put it back after each band.
  if (!before_) before_ = Before{};
  before_->view = r.inRect;
  before_->step = step;
  v.pack(r.outData, r.outRowBytes, before_->pixels);
}

bool PreviewRender::coverWith(const Shown& s) {
  const host::FilterRecord& r = *owner_.record();
  const EngineView v = EngineView::of(r);
  const int step = theApp().getInDec();
  if (s.pixels.size() != size_t(int64_t(s.width) * s.height * v.pixelBytes)) return false;
  // Each pixel of the view from the picture's pixel over the same place of
  // the image, where that picture reaches (the rectangles are in sampled
  // pixels of their steps).
  const auto from = [&](int at, int first, int count) {
    const int64_t i = int64_t(at) * step / s.step - first;
    return i >= 0 && i < count ? int(i) : -1;
  };
  std::vector<int> columns(size_t(v.width));
  for (int x = 0; x < v.width; ++x) columns[size_t(x)] = from(r.inRect.left + x, s.view.left, s.width);
  const int64_t rowBytes = int64_t(s.width) * v.pixelBytes;
  for (int y = 0; y < v.height; ++y) {
    const int row = from(r.inRect.top + y, s.view.top, s.height);
    if (row < 0) continue;
    const uint8_t* in = s.pixels.data() + rowBytes * row;
    uint8_t* to = static_cast<uint8_t*>(r.outData) + r.outRowBytes * y;
    for (int x = 0; x < v.width; ++x)
      if (columns[size_t(x)] >= 0)
        std::memcpy(to + v.pixelBytes * x, in + v.pixelBytes * columns[size_t(x)], size_t(v.pixelBytes));
  }
  return true;
}

bool PreviewRender::coversTheView(const Shown& s) const {
  const host::Rect16& v = owner_.record()->inRect;
  const int step = theApp().getInDec();
  const auto inside = [&](int first, int last, int from, int count) {
    return int64_t(first) * step / s.step >= from && int64_t(last) * step / s.step < int64_t(from) + count;
  };
  return v.right > v.left && v.bottom > v.top && inside(v.left, v.right - 1, s.view.left, s.width) &&
         inside(v.top, v.bottom - 1, s.view.top, s.height);
}

bool PreviewRender::isTheView(const Shown& s) const {
  const host::FilterRecord& r = *owner_.record();
  return sameRect(s.view, r.inRect) && s.step == theApp().getInDec() &&
         s.pixels.size() == size_t(EngineView::of(r).bytes());
}

bool PreviewRender::shownIsTheView() const { return shown_ && isTheView(*shown_); }

bool PreviewRender::pendingInForce() const {
  const host::FilterRecord* r = owner_.record();
  return pending() && r && theApp().params && sameRect(pendingView_, r->inRect) &&
         pendingStep_ == theApp().getInDec() && pendingKey_ == engineKey();
}

bool PreviewRender::showsCurrent() const { return shownIsTheView() && shown_->key == engineKey(); }

void PreviewRender::keepShown() {
  const host::FilterRecord& r = *owner_.record();
  const EngineView v = EngineView::of(r);
  before_.reset();  // made from the picture shown before this one
  if (v.empty() || !r.outData || r.outRowBytes < v.rowBytes()) {
    shown_.reset();
    return;
  }
  if (!shown_) shown_ = Shown{};
  v.pack(r.outData, r.outRowBytes, shown_->pixels);
  shown_->view = r.inRect;
  shown_->step = theApp().getInDec();
  shown_->width = v.width, shown_->height = v.height;
  shown_->key = engineKey();
  if (coversWholePhoto()) overview_ = shown_;
}

void PreviewRender::showFaithful() {
  const host::FilterRecord& r = *owner_.record();
  if (!r.outData || r.outRowBytes < EngineView::of(r).rowBytes())
    cannotGetImage("the view's output buffer missing or narrower than the view, for the tiles' picture");
  faithful_.copyView(static_cast<uint8_t*>(r.outData), r.outRowBytes);
}

void PreviewRender::beginPending(Pending what) {
  resetPendingFields();
  pending_ = what;
  pendingKey_ = engineKey();
  pendingView_ = owner_.record()->inRect;
  pendingStep_ = theApp().getInDec();
  owner_.pendingChanged();
}

void PreviewRender::paceGathering() {
  const bool bandsLeft = gathering_ || !toGather_.empty();
  if (bandsLeft && tilesInWorker_ < kTilesAhead) stepSoon();
}

const std::function<void()>& PreviewRender::poster() {
  if (!poster_) poster_ = owner_.stepPoster(RenderLane::preview);
  return poster_;
}

void PreviewRender::collectEvery(int ms) {
  if (ms == collectMs_) return;
  collectMs_ = ms;
  if (ms > 0)
    owner_.collectEvery(ms);
  else
    owner_.stopCollecting();
}

void PreviewRender::endPendingLeavingQueue() {
  const bool was = pending();
  resetPendingFields();
  collectMs_ = 0;
  owner_.stopCollecting();
  if (was) owner_.pendingChanged();
}

void PreviewRender::endPendingCancellingQueue() {
  if (worker_) worker_->cancel(RenderLane::preview);
  overviewAsked_.reset();
  endPendingLeavingQueue();
}

bool PreviewRender::collectFinished() {
  if (!worker_) return false;
  bool kept = false;
  for (RenderDone& done : worker_->takeFinished(RenderLane::preview)) {
    const RenderJob& job = done.job;
    if (job.overview) {
      if (overviewAsked_ == job.key) overviewAsked_.reset();
      // The latest of the whole photo, whatever the parameters since; of
      // the whole photo kept's size (not one of a fit zoom since left).
      if (done.rendered() && overview_ && overview_->step == job.scale && overview_->width == job.width &&
          overview_->height == job.height) {
        overview_->key = job.key;
        overview_->pixels = std::move(done.output);
      }
      continue;
    }
    if (job.column >= 0) {
      if (job.ticket == ticket_ && tilesInWorker_ > 0) --tilesInWorker_;
      // A tile is the final's wherever it came from: kept when it belongs
      // to the block and the parameters in force.
      if (done.rendered()) {
        kept |= faithful_.keepTile(job.key, job.column, job.row, job.width, job.height, std::move(done.output));
        continue;
      }
      if (done.stopped() || pending_ != Pending::tiles || job.key != faithful_.key()) continue;
    } else {
      if (job.ticket != ticket_ || pending_ != Pending::view) continue;  // an older request's
      if (done.rendered()) {
        viewResult_ = std::move(done.output);
        kept = true;
        continue;
      }
      if (done.stopped()) continue;
    }
    // The render in force failed: as a render on the dialog's thread would.
    endPendingCancellingQueue();
    reportRender(done);
  }
  return kept;
}

bool PreviewRender::step() {
  CMFCPlugInApp& app = theApp();
  if (!pending()) {
    collectFinished();  // the overview, rendered behind the view's
    // Settled a while (overviewSoon's timer): the overview, unless the
    // dialog's own work holds it back until the timer's next tick.
    if (collectMs_ == 0 || !owner_.ready() || !owner_.record() || !app.params) return false;
    if (owner_.busy() || app.rectBusy || owner_.dragging()) return false;
    collectEvery(0);
    if (shownIsTheView()) askOverview();
    return false;
  }
  if (!owner_.ready() || !owner_.record() || !app.params) {
    endPendingCancellingQueue();
    return false;
  }
  const bool kept = collectFinished();
  if (!pending()) return kept;
  if (owner_.busy() || app.rectBusy) {
    collectEvery(kRetryMs);  // shown when the dialog's work is done
    return kept;
  }
  collectEvery(0);
  host::FilterRecord& r = *owner_.record();
  if (!sameRect(r.inRect, pendingView_) || app.getInDec() != pendingStep_) {
    // Another view since: a drag renders again at its release (the tiles
    // that come meanwhile are kept, nothing is gathered until then);
    // anything else drops what is pending.
    if (!owner_.dragging()) endPendingCancellingQueue();
    return kept;
  }
  // Parameters taken into the block since the request: what comes is not theirs.
  if (engineKey() != pendingKey_) {
    endPendingCancellingQueue();
    return kept;
  }
  const EngineView v = EngineView::of(r);
  if (pending_ == Pending::tiles) {
    const bool gathered = gatherNext();
    if (!pending()) return kept;
    paceGathering();
    if (gathered) return true;
    if (faithful_.needsInput()) return kept;
    faithful_.compose();
    showFaithful();
  } else {
    if (!viewResult_) return kept;
    checkBuffers(r, v);
    if (viewResult_->size() != size_t(v.bytes())) {
      endPendingCancellingQueue();
      return kept;
    }
    v.copy(viewResult_->data(), v.rowBytes(), r.outData, r.outRowBytes);
  }
  keepShown();
  endPendingLeavingQueue();
  overviewSoon();
  owner_.showRendered();
  return true;
}

void PreviewRender::resetPendingFields() {
  pending_ = Pending::none;
  viewResult_.reset();
  toGather_.clear();
  gathering_.reset();
  replaceQueue_ = false;
  tilesInWorker_ = 0;
}

void PreviewRender::showAgain() {
  if (!owner_.record()) return;
  showPictureBefore();
}

void PreviewRender::finishNow() {
  while (pending()) {
    if (step()) continue;
    if (!pending() || !worker_) return;
    // Idle with nothing to take and nothing gathered: nothing is coming.
    if (!worker_->waitFinished(RenderLane::preview, kFinishWaitMs) && !rendering() && !step()) return;
  }
}

void PreviewRender::stop() {
  if (worker_) worker_->stop();
  overviewAsked_.reset();
  resetPendingFields();
  collectMs_ = 0;  // the dialog's timers stop with it
}

}  // namespace plugin
