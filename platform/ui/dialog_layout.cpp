// Where a dialog and its controls are: anchors, rectangles, window placement.
#include <QDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/frame_extents.h"

namespace ui {

namespace {

Rect toRect(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// The frame the window system draws around a top-level window (as a
// maximised one's when `maximised`, for a window not shown yet), as far as
// it is known now: the native window is made for it (a hidden window has
// none until then); before it shows, a window manager that tells a frame on
// being asked is asked, else the window system's own idea holds (none when
// it learns the frame only as the window maps).
QMargins frameOf(QWidget* window, bool maximised = false) {
  window->winId();
  if (const std::optional<QMargins> told = frameExtentsBeforeMapping(window, maximised)) return *told;
  const QWindow* native = window->windowHandle();
  return native ? native->frameMargins() : QMargins();
}

// The inside of a window maximised on the screen under the centre of
// `normal` (the primary screen when none is).
QSize maximisedSize(QWidget* window, const QRect& normal) {
  QScreen* screen = QGuiApplication::screenAt(normal.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return normal.size();
  return screen->availableGeometry().marginsRemoved(frameOf(window, true)).size();
}

}  // namespace

void Dialog::Impl::applyAnchors() {
  if (window) applyAnchors(window->size());
}

void Dialog::Impl::applyAnchors(const QSize& size) {
  if (!window || anchors.empty()) return;
  const int dx = size.width() - anchorBase.width(), dy = size.height() - anchorBase.height();
  for (const AnchorEntry& a : anchors) {
    QWidget* w = widget(a.id);
    if (!w) continue;
    const QRect& r = a.initial;
    const int left = r.left() + dx * a.topLeft.x / 100, top = r.top() + dy * a.topLeft.y / 100;
    int width = r.width(), height = r.height();
    if (a.bottomRight.x >= 0) {
      width = r.left() + r.width() + dx * a.bottomRight.x / 100 - left;
      height = r.top() + r.height() + dy * a.bottomRight.y / 100 - top;
    }
    w->setGeometry(left, top, std::max(0, width), std::max(0, height));
  }
}

Rect Dialog::itemRect(int id) const {
  QWidget* w = item(id);
  if (!w || !d_->window) return Rect{};
  QPoint origin = w->mapTo(d_->window, QPoint(0, 0));
  return toRect(QRect(origin, w->size()));
}

Rect Dialog::itemClientRect(int id) const {
  QWidget* w = item(id);
  if (!w) return Rect{};
  const QRect inside = w->contentsRect();
  return Rect{0, 0, inside.width(), inside.height()};
}

Rect Dialog::itemScreenRect(int id) const {
  QWidget* w = item(id);
  if (!w) return Rect{};
  return toRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

Rect Dialog::clientRect() const {
  if (!d_->window) return Rect{};
  return Rect{0, 0, d_->window->width(), d_->window->height()};
}

Point Dialog::clientToScreen(Point p) const {
  if (!d_->window) return p;
  QPoint g = d_->window->mapToGlobal(QPoint(p.x, p.y));
  return Point{g.x(), g.y()};
}

void Dialog::AddAnchor(int id, Anchor topLeft, Anchor bottomRight) {
  QWidget* w = item(id);
  if (!w || !d_->window || topLeft.x < 0) return;
  // Anchors count the growth from the size the dialog had when they were set.
  if (d_->anchors.empty()) d_->anchorBase = d_->window->size();
  d_->anchors.push_back({id, topLeft, bottomRight, w->geometry()});
}

std::optional<Placement> Dialog::GetWindowPlacement() const {
  if (!d_->modalWindow) return std::nullopt;
  if (d_->placementBeforeShow) return d_->placementBeforeShow;
  QWidget* w = d_->modalWindow;
  Placement p;
  const QRect normal = w->isMaximized() || w->isMinimized() ? w->normalGeometry() : w->geometry();
  p.normal = toRect(normal.isValid() ? normal : w->geometry());
  p.showCommand = w->isMaximized() ? kShowMaximized : w->isMinimized() ? kShowMinimized : kShowNormal;
  return p;
}

bool Dialog::SetWindowPlacement(const Placement& placement) {
  if (!d_->modalWindow) return false;
  const Rect& r = placement.normal;
  QWidget* w = d_->modalWindow;
  if (r.width() <= 0 || r.height() <= 0) return false;
  const QSize minimum = w->minimumSize();
  w->setGeometry(r.left, r.top, std::max(r.width(), minimum.width()), std::max(r.height(), minimum.height()));
  if (!w->isVisible()) {
    // A hidden window hears of its new size only as it shows: its controls
    // take their places now, so the dialog sees their sizes before it shows.
    // A maximised one keeps its normal rectangle (to be restored to) and is
    // laid out for the size it opens at.
    d_->applyAnchors(placement.showCommand == kShowMaximized
                         ? maximisedSize(w, w->geometry()).expandedTo(minimum)
                         : w->size());
    Placement kept = placement;
    kept.normal = toRect(w->geometry());
    d_->placementBeforeShow = kept;
  } else if (placement.showCommand == kShowMaximized) {
    w->showMaximized();
  } else if (placement.showCommand == kShowMinimized) {
    w->showMinimized();
  } else {
    w->showNormal();
  }
  return true;
}

std::vector<Rect> Dialog::windowAreas() {
  if (!d_->modalWindow) return {};
  return areasInsideFrame(screenAreas(), frameOf(d_->modalWindow));
}

Size Dialog::minimumSize() const {
  if (!d_->modalWindow) return Size{};
  const QSize m = d_->modalWindow->minimumSize();
  return Size{m.width(), m.height()};
}

}  // namespace ui
