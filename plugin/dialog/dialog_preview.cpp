#include "plugin/dialog/dialog_preview.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>

#include "platform/host/filter.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/request_guard.h"
#include "plugin/core/trace.h"
#include "plugin/dialog/dialog_face.h"
#include "plugin/dialog/dialog_resources.h"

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
  const HostRect f = host::hostRectOf(d_.filterRecord->filterRect);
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

DialogPreview::~DialogPreview() { stopRendering(); }

std::string DialogPreview::modeText() const {
  if (render_.pending()) return kRenderingText;
  return d_.zoom < 0.99 ? "Approx." : "Normal";
}

void DialogPreview::showModeText() {
  d_.previewModeText = modeText();
  // Only the label: the data exchange would rewrite a value being typed.
  d_.setItemText(kIdcPreviewMode, d_.previewModeText);
}

int DialogPreview::render() {
  if (!d_.filterRecord) return 1;
  return render_.request(d_.zoom >= 0.999999);
}

void DialogPreview::stopRendering() { render_.stop(); }

// ---- What the render state asks of the dialog ----------------------------------------------

host::FilterRecord* DialogPreview::record() { return d_.filterRecord; }
bool DialogPreview::ready() const { return d_.ready; }
bool DialogPreview::busy() const { return d_.proxyBusy || d_.procBusy || d_.mouseBusy; }
bool DialogPreview::dragging() const { return d_.dragMode != 0; }
std::function<void()> DialogPreview::stepPoster(RenderLane lane) {
  return d_.poster(lane == RenderLane::preview ? DialogFace::kPreviewWorkPost : DialogFace::kThumbnailWorkPost);
}
void DialogPreview::collectEvery(int ms) { d_.SetTimer(DialogFace::kPreviewWorkTimer, ms); }
void DialogPreview::stopCollecting() { d_.KillTimer(DialogFace::kPreviewWorkTimer); }
void DialogPreview::pendingChanged() { showModeText(); }
void DialogPreview::showRendered() { displayProxy(false); }

void DialogPreview::displayProxy(bool erase) {
  d_.invalidateItem(kIdcPreview, erase);
  d_.updateWindow();
}

// ---- Zoom commands ----------------------------------------------------------------------

// The zoom commands' sequence: the controls taken into the block, the zoom
// `choose` sets from the zoom in force, and the view requested, rendered
// and shown.
void DialogPreview::zoomWith(const std::function<void(double)>& choose, bool erase) {
  d_.UpdateAllData(true);
  choose(d_.zoom);
  SetupFilterRecordForProxy();
  d_.procForProxy();
  displayProxy(erase);
}

void DialogPreview::setZoomOr(double zoom, double otherwise) {
  const double old = d_.zoom;
  setZoom(zoom);
  if (std::abs(d_.zoom - old) < 0.001) setZoom(otherwise);
}

void DialogPreview::zoomCommand(int id) {
  switch (id) {
    case kIdcZoomOut: {
      const double fit = getFitZoom();
      if (fit >= d_.zoom) {
        d_.zoom = fit;
        return;
      }
      zoomWith([this](double old) { old >= 2 ? setZoom(old - 1) : setZoomOr(old / 1.5, old * 0.5); }, true);
      break;
    }
    case kIdcZoomIn:
      if (d_.zoom >= 3.99) return;
      zoomWith([this](double old) { old >= 0.99999 ? setZoom(old + 1) : setZoomOr(old * 1.5, old * 2); }, false);
      break;
    case kIdcZoomFit:
      zoomWith([this](double) { setZoom(getFitZoom()); }, true);
      break;
    case kIdcZoom100:
      if (std::abs(d_.zoom - 1) < 0.001) return;
      zoomWith([this](double) { setZoom(1); }, true);
      break;
    default:
      break;
  }
}

// ---- Timer and navigator ----------------------------------------------------------------------

void DialogPreview::raiseToFitZoom() {
  const double fit = getFitZoom();
  if (fit > d_.zoom) d_.zoom = fit;
  d_.zoomPercent = int(d_.zoom * 100 + 0.4);
  // The window may have changed size: the buttons follow the fit zoom.
  showZoomState();
  SetupFilterRecordForProxy();
}

void DialogPreview::firstRender() {
  raiseToFitZoom();
  d_.procForProxy();
  d_.invalidate(false);
  displayProxy(true);
}

// At the zoom and view the start-up's timer will find (the window at its
// restored size), so that the timer puts this picture back.
void DialogPreview::renderBeforeShowing() {
  raiseToFitZoom();
  if (!render_.pendingInForce()) d_.procForProxy();
  render_.finishNow();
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

  // While held, the unfiltered input (a drag shows the picture before, moved).
  const bool original = d_.holdButton.held;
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
  render_.showAgain();  // the picture before, at the view the drag has reached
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
