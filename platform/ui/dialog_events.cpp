// How the widgets' events and the keys reach a dialog: the event filter of its
// widgets and the key router in front of every widget.
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSlider>

#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"

namespace ui {

namespace {

unsigned modifiersOf(Qt::KeyboardModifiers m) {
  unsigned out = kModNone;
  if (m & Qt::ShiftModifier) out |= kModShift;
  if (m & Qt::ControlModifier) out |= kModCtrl;
  if (m & Qt::AltModifier) out |= kModAlt;
  if (m & Qt::KeypadModifier) out |= kModKeypad;
  return out;
}

// The widgets' events that the layer turns into notifications and hooks.
class WidgetEvents : public QObject {
 public:
  explicit WidgetEvents(Dialog::Impl& impl) : impl_(impl) {}

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    QWidget* w = qobject_cast<QWidget*>(object);
    if (!w) return false;
    int id = w->property("kl.ui.id").toInt();
    if (id == 0) return false;
    auto kind = impl_.kinds.find(id);
    if (kind == impl_.kinds.end() || impl_.widget(id) != w) return false;
    switch (kind->second) {
      case ControlKind::Edit:
        return editEvent(id, event);
      case ControlKind::Slider:
        sliderEvent(id, static_cast<QSlider*>(w), event);
        return false;
      case ControlKind::PushButton:
      case ControlKind::DefPushButton:
      case ControlKind::RadioButton:
      case ControlKind::CheckBox:
        buttonEvent(id, event);
        return false;
      default:
        return false;
    }
  }

 private:
  bool editEvent(int id, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::PopupFocusReason) return false;  // a menu does not take the focus away
      impl_.notify(id, event->type() == QEvent::FocusIn ? NotifyCode::EditSetFocus : NotifyCode::EditKillFocus);
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const QList<uint> chars = static_cast<QKeyEvent*>(event)->text().toUcs4();
    return !impl_.typedIntoEdit(id, std::u32string(chars.begin(), chars.end()));
  }

  void sliderEvent(int id, QSlider* slider, QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        impl_.sliderMouseHeld.insert(id);
        break;
      case QEvent::MouseButtonRelease:
        impl_.sliderMouseHeld.erase(id);
        // A drag ends through sliderReleased, which sends its own end.
        if (!slider->isSliderDown()) impl_.sendSliderEnd(id);
        break;
      case QEvent::KeyPress:
        impl_.sliderKeyHeld.insert(id);
        break;
      case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
          impl_.sliderKeyHeld.erase(id);
          impl_.sendSliderEnd(id);
        }
        break;
      case QEvent::FocusOut:
        impl_.sliderKeyHeld.erase(id);
        break;
      default:
        break;
    }
  }

  void buttonEvent(int id, QEvent* event) {
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
      if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return;
      impl_.buttonCaptureLost(id);
      return;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) return;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return;
    impl_.mouseOnButton(id, event->type() == QEvent::MouseButtonPress);
  }

  Dialog::Impl& impl_;
};

// Routes key messages to the PreTranslateMessage of the dialogs around the
// widget that has the focus, before the widget sees them.
class KeyRouter : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    QWidget* w = qobject_cast<QWidget*>(object);
    if (!w) return false;
    // Once per key, at its first receiver: the focus widget, or the window
    // when nothing in it has the focus.
    QWidget* target = QApplication::focusWidget();
    if (!target) target = w->window()->focusWidget();
    if (!target) target = w->window();
    if (w != target) return false;
    Dialog* dialog = detail::dialogOfWidget(w);
    if (!dialog) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    KeyMessage m;
    m.down = event->type() == QEvent::KeyPress;
    m.key = key->key();
    m.modifiers = modifiersOf(key->modifiers());
    m.autoRepeat = key->isAutoRepeat();
    bool eaten = false;
    for (Dialog* d = dialog; d && !eaten; d = d->ownerDialog()) detail::guarded(d, [&] { eaten = d->PreTranslateMessage(m); });
    if (eaten) return true;
    // Enter and Escape inside a page are the page's own OK and Cancel: they
    // never reach the dialog around it.
    const bool dialogKey = m.key == kKeyReturn || m.key == kKeyEnter || m.key == kKeyEscape;
    if (dialogKey && (m.modifiers & ~kModKeypad) == kModNone && dialog->ownerDialog() && !qobject_cast<QPlainTextEdit*>(w)) {
      if (m.down) detail::guarded(dialog, [&] { dialog->OnCommand(m.key == kKeyEscape ? kIdCancel : kIdOk); });
      return true;
    }
    return false;
  }
};

}  // namespace

namespace detail {

QObject* newWidgetEvents(Dialog::Impl& impl) { return new WidgetEvents(impl); }

void installKeyRouter() {
  static KeyRouter* router = nullptr;
  if (router) return;
  router = new KeyRouter;  // lives as long as the application (this module is pinned)
  qApp->installEventFilter(router);
}

}  // namespace detail

}  // namespace ui
