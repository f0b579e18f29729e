// The windows of a dialog and of a page, and the area a Picture control paints.
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"

namespace ui {

namespace {

// The area a Picture control shows: its dialog paints it. A border takes
// the outermost pixel on each side; the client area, which the dialog
// paints from its (0, 0) on and no further, is inside it.
class PictureWidget : public QWidget {
 public:
  PictureWidget(Dialog& d, int id, bool border, QWidget* parent) : QWidget(parent), dialog_(d), id_(id), border_(border) {
    if (border_) setContentsMargins(1, 1, 1, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.save();
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    PaintContext context(painter, Rect{0, 0, client.width(), client.height()});
    detail::guarded(&dialog_, [&] { dialog_.OnPaintItem(id_, context); });
    painter.restore();
    if (border_) {
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawRect(0, 0, width() - 1, height() - 1);
    }
  }

 private:
  Dialog& dialog_;
  int id_;
  bool border_;
};

// What both kinds of window pass on to their dialog.
template <class Base>
class WindowOf : public Base {
 public:
  template <class... A>
  explicit WindowOf(Dialog::Impl* impl, A... a) : Base(a...), impl_(impl) {
    this->setMouseTracking(true);
  }
  void forget() { impl_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    if (!impl_) return;
    impl_->applyAnchors();
    Dialog* d = &impl_->self;
    int w = this->width(), h = this->height();
    detail::guarded(d, [&] { d->OnSize(w, h); });
  }
  void mousePressEvent(QMouseEvent* e) override { mouse(e, MouseAction::LeftDown); }
  void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, MouseAction::LeftUp); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, MouseAction::Move); }
  bool event(QEvent* e) override {
    if (impl_ && (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)) {
      Dialog* d = &impl_->self;
      const bool active = e->type() == QEvent::WindowActivate;
      detail::guarded(d, [&] { d->OnActivate(active); });
    }
    return Base::event(e);
  }
  Dialog::Impl* impl_;

 private:
  void mouse(QMouseEvent* e, MouseAction action) {
    if (!impl_ || (action != MouseAction::Move && e->button() != Qt::LeftButton)) {
      e->ignore();
      return;
    }
    MouseMessage m;
    m.action = action;
    QPoint p = e->position().toPoint();
    m.point = Point{p.x(), p.y()};
    m.leftHeld = (e->buttons() & Qt::LeftButton) != 0;
    Dialog* d = &impl_->self;
    detail::guarded(d, [&] { d->OnMouse(m); });
    e->accept();
  }
};

class DialogWindow : public WindowOf<QDialog> {
 public:
  DialogWindow(Dialog::Impl* impl, QWidget* parent) : WindowOf<QDialog>(impl, parent) {}
  // Escape, the close box and reject() all become the Cancel command.
  void reject() override {
    if (!impl_) {
      QDialog::reject();
      return;
    }
    Dialog* d = &impl_->self;
    detail::guarded(d, [&] { d->OnCommand(kIdCancel); });
  }
};

using PageWindow = WindowOf<QWidget>;

}  // namespace

namespace detail {

QWidget* newPictureWidget(Dialog& dialog, int id, bool border, QWidget* parent) {
  return new PictureWidget(dialog, id, border, parent);
}

QDialog* newDialogWindow(Dialog::Impl* impl, QWidget* parent) { return new DialogWindow(impl, parent); }

QWidget* newPageWindow(Dialog::Impl* impl, QWidget* container) { return new PageWindow(impl, container); }

void forgetWindow(QWidget* w) {
  if (auto* dw = dynamic_cast<DialogWindow*>(w)) dw->forget();
  if (auto* pw = dynamic_cast<PageWindow*>(w)) pw->forget();
}

}  // namespace detail

}  // namespace ui
