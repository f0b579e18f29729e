#include "plugin/dialog/dialog_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "platform/host/filter.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/request_guard.h"
#include "plugin/core/trace.h"
#include "plugin/dialog/dialog_face.h"
#include "plugin/dialog/dialog_resources.h"
#include "plugin/preview/render_report.h"

namespace plugin {

using host::rectHeight;
using host::rectWidth;

namespace {

ui::Point inside(ui::Point p, const ui::Rect& r) { return ui::Point{p.x - r.left, p.y - r.top}; }

}  // namespace

bool DialogPreview::getProxyRect(ui::Rect& rect) const {
  rect = d_.itemClientRect(kIdcPreview);  // inside the border
  return rect.width() > 3 && rect.height() > 3;
}

double DialogPreview::getFitZoom() {
  ui::Rect p;
  if (!d_.filterRecord || !getProxyRect(p) || !d_.filterRecord->samplingSupport) return 1.0;
  const host::Rect16& f = d_.filterRecord->filterRect;
  return fitZoom(p.width(), p.height(), rectWidth(f), rectHeight(f));
}

void DialogPreview::showZoomState() {
  d_.previewModeText = modeText();
  d_.UpdateButtons();  // ends with the dialog's data exchange
}

void DialogPreview::setZoom(double x) {
  ui::Rect p;
  if (!getProxyRect(p)) {
    traceWriteString("KM Dlg setZoom", "error get proxy");
    return;
  }
  const double oldZoom = d_.zoom;
  const int oldX = d_.panX, oldY = d_.panY;
  const PaintLayout shown = shownLayout(p);
  d_.zoom = snapZoom(x, getFitZoom());
  d_.panX = panKeepingCentre(int(p.width() * 0.5), letterboxOffset(p.width(), shown.width), oldZoom, oldX, d_.zoom);
  d_.panY = panKeepingCentre(int(p.height() * 0.5), letterboxOffset(p.height(), shown.height), oldZoom, oldY, d_.zoom);
  d_.zoomPercent = int(d_.zoom * 100 + 0.25);
  traceWriteDouble("KM Dlg setZoom", d_.zoom);
  showZoomState();
}

PaintLayout DialogPreview::shownLayout(const ui::Rect& p) const {
  if (!d_.filterRecord) return PaintLayout{1, p.width(), p.height()};
  // The view of the zoom and pan in force (the rectangle in force may be
  // the navigator's or a thumbnail's).
  const host::Rect16& fr = d_.filterRecord->filterRect;
  const HostRect f{fr.top, fr.bottom, fr.left, fr.right};
  int panX = d_.panX, panY = d_.panY;
  const ProxyRequest r = proxyRequest(d_.zoom, p.width(), p.height(), f, panX, panY);
  const HostRect in = clipToScaledFilter(r.rect, f, std::min(r.step, kMaxSamplingStep));
  return paintLayout(d_.zoom, p.width(), p.height(), in.width(), in.height());
}

void DialogPreview::SetupFilterRecordForProxy() {
  if (!d_.ready || !d_.filterRecord) return;
  if (d_.proxyBusy) {
    traceWriteString("KM Dlg SetupFilterRecordForProxy", "return due to locked!");
    return;
  }
  const int16_t mode = d_.filterRecord->imageMode;
  if (mode != host::kModeRGBColor && mode != host::kModeRGB48) raiseCode(host::kBadModeErr);
  ui::Rect p;
  if (!getProxyRect(p)) return;
  RequestGuard busy(d_.proxyBusy);
  CMFCPlugInApp& app = theApp();
  HostRect f;
  app.getFilterRect(f.top, f.bottom, f.left, f.right);
  const ProxyRequest r = proxyRequest(d_.zoom, p.width(), p.height(), f, d_.panX, d_.panY);
  app.setAllRect(r.rect.top, r.rect.bottom, r.rect.left, r.rect.right, r.step);
}

namespace {

bool sameRect(const host::Rect16& a, const host::Rect16& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

int64_t pixelBytesOf(const host::FilterRecord& r) { return r.imageMode == host::kModeRGB48 ? 6 : 3; }

// `rows` rows of `rowBytes` bytes from one buffer to another.
void copyRows(const void* from, int64_t fromRowBytes, void* to, int64_t toRowBytes, int64_t rowBytes, int rows) {
  for (int y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(to) + toRowBytes * y, static_cast<const uint8_t*>(from) + fromRowBytes * y,
                size_t(rowBytes));
}
// The rows of a host buffer packed.
void packRows(const void* from, int64_t fromRowBytes, int64_t rowBytes, int rows, std::vector<uint8_t>& to) {
  to.resize(size_t(rowBytes * rows));
  copyRows(from, fromRowBytes, to.data(), rowBytes, rowBytes, rows);
}

// The view in force as the engine is given it (the rectangle in force within
// the filter rectangle): its width, height and packed row bytes.
struct ViewSize {
  int width = 0, height = 0;
  int64_t rowBytes = 0;
};
ViewSize viewSize(const host::FilterRecord& r) {
  ViewSize v;
  v.width = std::min(rectWidth(r.inRect), rectWidth(r.filterRect));
  v.height = std::min(rectHeight(r.inRect), rectHeight(r.filterRect));
  v.rowBytes = int64_t(std::max(v.width, 0)) * pixelBytesOf(r);
  return v;
}

// Both host buffers of the view in force are there and wide enough.
void checkBuffers(const host::FilterRecord& r, const ViewSize& v) {
  if (!r.inData || !r.outData || r.inRowBytes < v.rowBytes || r.outRowBytes < v.rowBytes)
    raiseText("getRectImage-cannot get image!");
}

constexpr int kCollectMs = 10;  // how often the timer looks for finished renders

}  // namespace

DialogPreview::~DialogPreview() { stopRendering(); }

std::string DialogPreview::modeText() const {
  if (pending_) return kRenderingText;
  return d_.zoom < 0.99 ? "Approx." : "Normal";
}

void DialogPreview::showModeText() {
  d_.previewModeText = modeText();
  // Only the label: the data exchange would rewrite a value being typed.
  d_.setItemText(kIdcPreviewMode, d_.previewModeText);
}

// A newer render replaces whatever an older one left pending; the picture
// shown stays until the newer one is complete.
int DialogPreview::render() {
  if (!d_.filterRecord) return 1;
  ++ticket_;
  int result;
  if (d_.zoom >= 0.999999 && renderFinalTiles(result)) return result;
  // The engine runs one render at a time: while the worker has one in
  // flight the view goes to it too, and the dialog does not wait.
  if (worker_ && worker_->busy()) return renderViewDetached();
  endPending(false);
  result = theApp().procInRect(false);
  if (result == 1) keepShown();
  return result;
}

namespace {

std::vector<uint8_t> keyOf(const EngineParams& e) {
  std::vector<uint8_t> key(sizeof e);
  std::memcpy(key.data(), &e, sizeof e);
  return key;
}

}  // namespace

std::vector<uint8_t> DialogPreview::engineKey() const {
  const host::Rect16& f = d_.filterRecord->filterRect;
  return keyOf(computeEngineParams(*theApp().params, std::max(rectWidth(f), rectHeight(f))));
}

RenderWorker& DialogPreview::worker() {
  if (!worker_) {
    CMFCPlugInApp* app = &theApp();
    try {
      worker_ = std::make_unique<RenderWorker>(
          [app](const RenderJob& job, uint8_t* out, const std::function<bool()>& keepGoing) {
            EngineParams e;
            if (job.key.size() != sizeof e) return int(KL_ERR_PARAMS);
            std::memcpy(&e, job.key.data(), sizeof e);
            const int64_t rowBytes = int64_t(job.width) * job.pixelBytes;
            // As the final run does: the output starts as the input.
            std::memcpy(out, job.input.data(), size_t(rowBytes * job.height));
            return app->renderDetached(e, job.pixelBytes == 6, job.input.data(), int32_t(rowBytes), out,
                                       int32_t(rowBytes), job.width, job.height, job.scale, keepGoing);
          });
    } catch (const std::system_error&) {
      raiseText("The preview cannot start its render thread (a limit on threads or memory)");
    }
  }
  return *worker_;
}

// At 100 % and above: the final's tiles under the view. All kept: shown at
// once. Else the missing tiles' pixels go to the worker, and the picture
// before stays (the mode text saying "Rendering...") until the last tile
// has come; the view's own render, which sees nothing past the view, is
// never shown in their place.
bool DialogPreview::renderFinalTiles(int& result) {
  CMFCPlugInApp& app = theApp();
  host::FilterRecord& r = *d_.filterRecord;
  if (!app.params || app.getInDec() != 1) return false;
  const bool wide = r.imageMode == host::kModeRGB48;
  if (!wide && r.imageMode != host::kModeRGBColor) raiseCode(host::kBadModeErr);
  const host::Rect16 view = r.inRect, f = r.filterRect;
  // The whole rectangle in view: its own render is the final run.
  if (sameRect(view, f)) return false;
  const int fw = rectWidth(f), fh = rectHeight(f);
  const EngineParams e = computeEngineParams(*app.params, std::max(fw, fh));
  if (!faithful_.plan(fw, fh, wide, e.edgeArea, keyOf(e), view.left - f.left, view.top - f.top, view.right - f.left,
                      view.bottom - f.top))
    return false;
  if (!faithful_.needsInput()) {
    if (worker_) worker_->cancel(RenderLane::preview);
    endPending(false);
    faithful_.compose();
    showFaithful();
    keepShown();
    result = 1;
    return true;
  }
  // The first missing tile's input now, the others' one per timer tick
  // (gatherNext): each is copied while the host delivers it, and the view
  // is then in force again, as the paint and the navigator read it.
  std::vector<TileBlock> missing = faithful_.missingTiles();
  RenderJob job;
  if (!gatherTile(missing.front(), job)) return false;  // the view renders on its own
  showPictureBefore();
  std::vector<RenderJob> jobs;
  jobs.push_back(std::move(job));
  worker().submit(RenderLane::preview, std::move(jobs));
  beginPending(true);
  toGather_.assign(missing.begin() + 1, missing.end());
  result = 1;
  return true;
}

bool DialogPreview::gatherTile(const TileBlock& tile, RenderJob& job) {
  CMFCPlugInApp& app = theApp();
  host::FilterRecord& r = *d_.filterRecord;
  const host::Rect16 view = r.inRect, f = r.filterRect;
  const bool delivered =
      app.setAllRect(f.top + tile.top, f.top + tile.bottom, f.left + tile.left, f.left + tile.right, 1);
  if (delivered) {
    const int64_t rowBytes = tile.width() * pixelBytesOf(r);
    if (!r.inData || r.inRowBytes < rowBytes || rectWidth(r.inRect) != tile.width() ||
        rectHeight(r.inRect) != tile.height())
      raiseText("getRectImage-cannot get image!");
    job.key = faithful_.key();
    job.column = tile.x.first, job.row = tile.y.first;
    job.ticket = ticket_;
    job.width = tile.width(), job.height = tile.height();
    job.pixelBytes = pixelBytesOf(r);
    packRows(r.inData, r.inRowBytes, rowBytes, tile.height(), job.input);
  }
  if (!app.setAllRect(view.top, view.bottom, view.left, view.right, 1) && delivered)
    raiseText("getRectImage-cannot get image!");
  return delivered;
}

bool DialogPreview::gatherNext() {
  while (!toGather_.empty()) {
    const TileBlock tile = toGather_.front();
    toGather_.erase(toGather_.begin());
    if (faithful_.kept(tile.x.first, tile.y.first)) continue;  // it came meanwhile
    RenderJob job;
    if (!gatherTile(tile, job)) {
      // The host did not deliver it: the picture before stays, without the final.
      showPictureBefore();
      endPending(true);
      return false;
    }
    showPictureBefore();
    worker_->add(RenderLane::preview, std::move(job));
    return true;
  }
  return false;
}

int DialogPreview::renderViewDetached() {
  CMFCPlugInApp& app = theApp();
  const host::FilterRecord& r = *d_.filterRecord;
  if (!app.params) raiseText("No parameter block in CMFCPlugInApp::procInRect");
  const ViewSize v = viewSize(r);
  if (v.width <= 0 || v.height <= 0) {
    worker_->cancel(RenderLane::preview);
    endPending(false);
    return 1;  // nothing to filter, as procInRect
  }
  checkBuffers(r, v);
  RenderJob job;
  job.key = engineKey();
  job.ticket = ticket_;
  job.width = v.width, job.height = v.height;
  job.scale = app.getInDec();
  job.pixelBytes = pixelBytesOf(r);
  packRows(r.inData, r.inRowBytes, v.rowBytes, v.height, job.input);
  showPictureBefore();
  std::vector<RenderJob> jobs;
  jobs.push_back(std::move(job));
  worker_->submit(RenderLane::preview, std::move(jobs));
  beginPending(false);
  return 1;
}

void DialogPreview::showPictureBefore() {
  CMFCPlugInApp& app = theApp();
  const host::FilterRecord& r = *d_.filterRecord;
  const ViewSize v = viewSize(r);
  if (v.width <= 0 || v.height <= 0) return;
  checkBuffers(r, v);
  if (shown_.valid && sameRect(shown_.view, r.inRect) && shown_.step == app.getInDec() &&
      shown_.pixels.size() == size_t(v.rowBytes * v.height)) {
    copyRows(shown_.pixels.data(), v.rowBytes, r.outData, r.outRowBytes, v.rowBytes, v.height);
    return;
  }
  copyRows(r.inData, r.inRowBytes, r.outData, r.outRowBytes, v.rowBytes, v.height);
}

void DialogPreview::keepShown() {
  const host::FilterRecord& r = *d_.filterRecord;
  const ViewSize v = viewSize(r);
  shown_.valid = false;
  if (v.width <= 0 || v.height <= 0 || !r.outData || r.outRowBytes < v.rowBytes) return;
  packRows(r.outData, r.outRowBytes, v.rowBytes, v.height, shown_.pixels);
  shown_.view = r.inRect;
  shown_.step = theApp().getInDec();
  shown_.valid = true;
}

void DialogPreview::showFaithful() {
  const host::FilterRecord& r = *d_.filterRecord;
  if (!r.outData || r.outRowBytes < int64_t(rectWidth(r.inRect)) * pixelBytesOf(r))
    raiseText("getRectImage-cannot get image!");
  faithful_.copyView(static_cast<uint8_t*>(r.outData), r.outRowBytes);
}

void DialogPreview::beginPending(bool tiles) {
  clearPending();
  pending_ = true;
  pendingTiles_ = tiles;
  pendingKey_ = engineKey();
  pendingView_ = d_.filterRecord->inRect;
  pendingStep_ = theApp().getInDec();
  showModeText();
  d_.SetTimer(DialogFace::kPreviewWorkTimer, kCollectMs);
}

void DialogPreview::endPending(bool cancel) {
  if (cancel && worker_) worker_->cancel(RenderLane::preview);
  const bool was = pending_;
  clearPending();
  d_.KillTimer(DialogFace::kPreviewWorkTimer);
  if (was) showModeText();
}

bool DialogPreview::collectFinished() {
  if (!worker_) return false;
  bool kept = false;
  for (RenderDone& done : worker_->takeFinished(RenderLane::preview)) {
    const RenderJob& job = done.job;
    if (job.column >= 0) {
      // A tile is the final's wherever it came from: kept when it belongs
      // to the block and the parameters in force.
      if (done.rendered()) {
        kept |= faithful_.keepTile(job.key, job.column, job.row, job.width, job.height, std::move(done.output));
        continue;
      }
      if (done.stopped() || !pending_ || !pendingTiles_ || job.key != faithful_.key()) continue;
    } else {
      if (job.ticket != ticket_ || !pending_ || pendingTiles_) continue;  // an older request's
      if (done.rendered()) {
        viewResult_ = std::move(done.output);
        viewResultReady_ = true;
        kept = true;
        continue;
      }
      if (done.stopped()) continue;
    }
    // The render in force failed: as a render on the dialog's thread would.
    endPending(true);
    reportRender(done);
  }
  return kept;
}

bool DialogPreview::renderStep() {
  if (!pending_) return false;
  CMFCPlugInApp& app = theApp();
  if (!d_.ready || !d_.filterRecord || !app.params) {
    endPending(true);
    return false;
  }
  const bool kept = collectFinished();
  if (!pending_) return kept;
  if (d_.proxyBusy || d_.procBusy || d_.mouseBusy || app.rectBusy) return kept;  // shown at the next tick
  host::FilterRecord& r = *d_.filterRecord;
  if (!sameRect(r.inRect, pendingView_) || app.getInDec() != pendingStep_) {
    // Another view since: a drag renders again at its release (the tiles
    // that come meanwhile are kept); anything else drops what is pending.
    if (d_.dragMode == 0) endPending(true);
    return kept;
  }
  // Parameters taken into the block since the request: what comes is not theirs.
  if (engineKey() != pendingKey_) {
    endPending(true);
    return kept;
  }
  const ViewSize v = viewSize(r);
  if (pendingTiles_) {
    if (gatherNext()) return true;
    if (!pending_ || faithful_.needsInput()) return kept;
    faithful_.compose();
    showFaithful();
  } else {
    if (!viewResultReady_) return kept;
    checkBuffers(r, v);
    if (viewResult_.size() != size_t(v.rowBytes * v.height)) {
      endPending(true);
      return kept;
    }
    copyRows(viewResult_.data(), v.rowBytes, r.outData, r.outRowBytes, v.rowBytes, v.height);
  }
  keepShown();
  endPending(false);
  displayProxy(false);
  return true;
}

bool DialogPreview::waitForRender(int ms) {
  return worker_ && pending_ && worker_->waitFinished(RenderLane::preview, ms);
}

void DialogPreview::clearPending() {
  pending_ = pendingTiles_ = viewResultReady_ = false;
  viewResult_.clear();
  toGather_.clear();
}

void DialogPreview::stopRendering() {
  if (worker_) worker_->stop();
  clearPending();
}

void DialogPreview::displayProxy(bool erase) {
  d_.invalidateItem(kIdcPreview, erase);
  d_.updateWindow();
}

// ---- Zoom commands ----------------------------------------------------------------------

void DialogPreview::zoomOut() {
  const double fit = getFitZoom();
  if (fit >= d_.zoom) {
    d_.zoom = fit;
    return;
  }
  d_.UpdateAllData(true);
  const double old = d_.zoom;
  if (old >= 2) {
    setZoom(old - 1);
  } else {
    setZoom(old / 1.5);
    if (std::abs(d_.zoom - old) < 0.001) setZoom(old * 0.5);
  }
  SetupFilterRecordForProxy();
  d_.procForProxy();
  displayProxy(true);
}

void DialogPreview::zoomIn() {
  if (d_.zoom >= 3.99) return;
  d_.UpdateAllData(true);
  const double old = d_.zoom;
  if (old >= 0.99999) {
    setZoom(old + 1);
  } else {
    setZoom(old * 1.5);
    if (std::abs(d_.zoom - old) < 0.001) setZoom(old * 2);
  }
  SetupFilterRecordForProxy();
  d_.procForProxy();
  displayProxy(false);
}

void DialogPreview::zoomCommand(int id) {
  switch (id) {
    case kIdcZoomOut:
      zoomOut();
      break;
    case kIdcZoomIn:
      zoomIn();
      break;
    case kIdcZoomFit:
      d_.UpdateAllData(true);
      setZoom(getFitZoom());
      SetupFilterRecordForProxy();
      d_.procForProxy();
      displayProxy(true);
      break;
    case kIdcZoom100:
      if (std::abs(d_.zoom - 1) < 0.001) return;
      d_.UpdateAllData(true);
      setZoom(1);
      SetupFilterRecordForProxy();
      d_.procForProxy();
      displayProxy(true);
      break;
    default:
      break;
  }
}

// ---- Timer and navigator ----------------------------------------------------------------------

void DialogPreview::firstRender() {
  const double fit = getFitZoom();
  if (fit > d_.zoom) d_.zoom = fit;
  d_.zoomPercent = int(d_.zoom * 100 + 0.4);
  // The window may have changed size: the buttons follow the fit zoom.
  showZoomState();
  SetupFilterRecordForProxy();
  d_.procForProxy();
  d_.invalidate(false);
  displayProxy(true);
}

void DialogPreview::setupNavigator() { d_.navigator.setup(); }

// ---- Paint ----------------------------------------------------------------------------------

void DialogPreview::onPaintItem(int id, ui::PaintContext& context) {
  if (id == kIdcPreview)
    paintPreview(context);
  else if (id == kIdcNavigator && d_.ready)
    d_.navigator.paint(context);
}

// Only draws: the buttons and texts are brought up to date where the zoom,
// pan or size change, so a repaint never rewrites what is being typed.
void DialogPreview::paintPreview(ui::PaintContext& context) {
  if (!d_.ready || !d_.filterRecord) return;
  d_.invalidateItem(kIdcNavigator, false);  // its frame follows
  ui::Rect p;
  if (!getProxyRect(p)) return;
  const host::FilterRecord& r = *d_.filterRecord;
  const int iw = rectWidth(r.inRect), ih = rectHeight(r.inRect);
  const PaintLayout layout = paintLayout(d_.zoom, p.width(), p.height(), iw, ih);
  int sampleBytes;
  if (r.imageMode == host::kModeRGBColor)
    sampleBytes = 1;
  else if (r.imageMode == host::kModeRGB48)
    sampleBytes = 2;
  else
    raiseCode(host::kBadModeErr);
  const int pixelBytes = r.inHiPlane - r.outLoPlane + 1;
  if (layout.width <= 0 || layout.height <= 0 || pixelBytes < 3) return;

  // While dragging and while held, the unfiltered input.
  const bool original = d_.lastMouseX >= 0 || d_.holdButton.held;
  const uint8_t* source = static_cast<const uint8_t*>(original ? r.inData : r.outData);
  const int64_t sourceRowBytes = original ? r.inRowBytes : r.outRowBytes;
  if (!source || sourceRowBytes < int64_t(iw) * pixelBytes * sampleBytes) return;

  const int64_t rowBytes = paintRowBytes(pixelBytes, layout.width);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t((layout.height + 1) * rowBytes)]);
  if (!buffer) raiseText("OnPaint()-pixels.baseAddr malloc failed");
  const int rows =
      paintCopy(source, sourceRowBytes, sampleBytes == 2, pixelBytes, ih, d_.zoom, layout, buffer.get(), rowBytes);

  host::PixelMap map{};
  map.version = 1;
  map.bounds = {0, 0, rows, layout.width};
  map.imageMode = host::kModeRGBColor;
  map.rowBytes = int32_t(rowBytes);
  map.colBytes = pixelBytes;
  map.planeBytes = 1;
  map.baseAddr = buffer.get();
  const host::Rect16 part{0, 0, int16_t(rows), int16_t(layout.width)};
  const int32_t row = std::max(0, (p.height() - layout.height) / 2);
  const int32_t col = std::max(0, (p.width() - layout.width) / 2);
  host::PaintSurface* surface = &context;
  if (!r.displayPixels || r.displayPixels(&map, &part, row, col, surface) != 0) raiseText("DisplayPixels no go");
}

// ---- Panning --------------------------------------------------------------------------------

void DialogPreview::onMouse(const ui::MouseMessage& m) {
  if (!d_.ready) return;
  switch (m.action) {
    case ui::MouseAction::LeftDown:
      mouseDown(m.point);
      break;
    case ui::MouseAction::Move:
      // A release that never arrived (another window took the mouse) ends the drag.
      if (!m.leftHeld && d_.dragMode != 0)
        mouseUp();
      else
        mouseMove(m.point);
      break;
    case ui::MouseAction::LeftUp:
      mouseUp();
      break;
  }
}

// The drag goes on from the pan in force, in image pixels (the rectangle's
// sampled corner would round it to the step at every press).
void DialogPreview::startDrag() {
  drag_.start(d_.panX, d_.panY, dragRate(d_.dragMode, d_.zoom, d_.fastPan, d_.navigator.scale));
}

void DialogPreview::mouseDown(ui::Point point) {
  const ui::Rect preview = d_.itemRect(kIdcPreview), navigator = d_.itemRect(kIdcNavigator);
  ui::Point last{-1, -1};
  if (preview.contains(point)) {
    d_.dragMode = 1;
    last = inside(point, preview);
  } else if (navigator.contains(point)) {
    d_.dragMode = 2;
    last = inside(point, navigator);
  } else {
    d_.dragMode = 0;
  }
  d_.lastMouseX = last.x, d_.lastMouseY = last.y;
  if (d_.dragMode == 0) return;
  startDrag();
  displayProxy(false);
}

void DialogPreview::mouseMove(ui::Point point) {
  if (d_.mouseBusy) {
    traceWriteString("KM Dlg OnMouseMove", "locked");
    return;
  }
  RequestGuard busy(d_.mouseBusy);
  const ui::Rect area = d_.itemRect(d_.dragMode == 2 ? kIdcNavigator : kIdcPreview);
  if ((d_.dragMode != 1 && d_.dragMode != 2) || !area.contains(point)) {
    d_.lastMouseX = d_.lastMouseY = -1;
    return;
  }
  const ui::Point at = inside(point, area);
  const int dx = d_.lastMouseX - at.x, dy = d_.lastMouseY - at.y;
  if (d_.lastMouseX < 0 || d_.lastMouseY < 0 || (dx == 0 && dy == 0)) return;
  d_.lastMouseX = at.x, d_.lastMouseY = at.y;
  // A zoom or preference changed during the drag: go on from where it is.
  const DragRate rate = dragRate(d_.dragMode, d_.zoom, d_.fastPan, d_.navigator.scale);
  if (rate != drag_.rate) drag_.start(d_.panX, d_.panY, rate);
  drag_.move(dx, dy);
  d_.panX = drag_.panX();
  d_.panY = drag_.panY();
  SetupFilterRecordForProxy();
  drag_.follow(d_.panX, d_.panY);
  displayProxy(false);
}

void DialogPreview::mouseUp() {
  d_.lastMouseX = d_.lastMouseY = -1;
  d_.setFocusTo(kIdcPreview);
  const int mode = d_.dragMode;
  d_.dragMode = 0;
  if (mode == 1 || mode == 2) {
    d_.procForProxy();
    displayProxy(false);
  }
}

}  // namespace plugin
