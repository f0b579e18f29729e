#include "platform/ui/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"
#include "platform/win/msgbox.h"

namespace ui {

namespace {

constexpr const char* kDialogProperty = "kl.ui.dialog";

std::vector<Dialog*>& modalStack() {
  static std::vector<Dialog*> s;
  return s;
}

// Dialogs whose window exists, in the order their windows were built.
std::vector<Dialog*>& liveDialogs() {
  static std::vector<Dialog*> s;
  return s;
}

// A failure of a handler that ran while no modal run was on; the next
// DoModal or processEvents caller gets it.
std::exception_ptr& strayFailure() {
  static std::exception_ptr e;
  return e;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

QFont dialogFont(const DialogTemplate& t) {
  QFont f;
  // The system's dialog fonts are not here; a sans-serif face of the same
  // pixel size (8 points at 96 dots an inch: 11 pixels) keeps the layout.
  f.setFamilies({"Liberation Sans", "Arial", "DejaVu Sans", "Sans Serif"});
  f.setPixelSize(std::max(6, (t.pointSize * 96 + 36) / 72));
  return f;
}

QRect pixelRect(const ControlTemplate& c) {
  return QRect(dluToPixelsX(c.x), dluToPixelsY(c.y), std::max(1, dluToPixelsX(c.width)),
               std::max(1, dluToPixelsY(c.height)));
}

Rect toRect(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

unsigned modifiersOf(Qt::KeyboardModifiers m) {
  unsigned out = kModNone;
  if (m & Qt::ShiftModifier) out |= kModShift;
  if (m & Qt::ControlModifier) out |= kModCtrl;
  if (m & Qt::AltModifier) out |= kModAlt;
  if (m & Qt::KeypadModifier) out |= kModKeypad;
  return out;
}

// The area a Picture control shows: its dialog paints it.
class PictureWidget : public QWidget {
 public:
  PictureWidget(Dialog& d, int id, bool border, QWidget* parent) : QWidget(parent), dialog_(d), id_(id), border_(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    PaintContext context(painter, Rect{0, 0, width(), height()});
    detail::guarded(&dialog_, [&] { dialog_.OnPaintItem(id_, context); });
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

int scrollCodeOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return kScrollLineDown;
    case QAbstractSlider::SliderSingleStepSub:
      return kScrollLineUp;
    case QAbstractSlider::SliderPageStepAdd:
      return kScrollPageDown;
    case QAbstractSlider::SliderPageStepSub:
      return kScrollPageUp;
    case QAbstractSlider::SliderToMinimum:
      return kScrollTop;
    case QAbstractSlider::SliderToMaximum:
      return kScrollBottom;
    default:
      return kScrollThumbTrack;
  }
}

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

void addControl(Dialog::Impl& impl, const ControlTemplate& c, QWidget* parent, QButtonGroup*& radioGroup) {
  QWidget* w = nullptr;
  const int id = c.id;
  Dialog::Impl* p = &impl;
  auto clicked = [p, id] { p->notify(id, NotifyCode::Clicked); };
  const Qt::Alignment align = (c.style & kStyleRight)    ? Qt::AlignRight | Qt::AlignVCenter
                              : (c.style & kStyleCenter) ? Qt::AlignHCenter | Qt::AlignVCenter
                                                         : Qt::AlignLeft | Qt::AlignVCenter;
  if (c.kind != ControlKind::RadioButton) radioGroup = nullptr;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* b = new QPushButton(qs(c.text), parent);
      b->setAutoDefault(impl.modalWindow != nullptr);
      if (c.kind == ControlKind::DefPushButton) b->setDefault(true);
      QObject::connect(b, &QPushButton::clicked, b, clicked);
      w = b;
      break;
    }
    case ControlKind::RadioButton: {
      auto* b = new QRadioButton(qs(c.text), parent);
      b->setAutoExclusive(false);
      if (!radioGroup || (c.style & kStyleGroup)) {
        radioGroup = new QButtonGroup(parent);
        radioGroup->setExclusive(true);
        impl.radioGroups.emplace_back();
      }
      radioGroup->addButton(b);
      if (id > 0) impl.radioGroups.back().push_back(id);
      QObject::connect(b, &QRadioButton::clicked, b, clicked);
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* b = new QCheckBox(qs(c.text), parent);
      QObject::connect(b, &QCheckBox::clicked, b, clicked);
      w = b;
      break;
    }
    case ControlKind::Edit: {
      auto update = [p, id] { p->notify(id, NotifyCode::EditUpdate); };
      if (c.style & kStyleMultiLine) {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(c.style & kStyleReadOnly);
        e->setVerticalScrollBarPolicy((c.style & kStyleVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        e->setPlainText(qs(c.text));
        QObject::connect(e, &QPlainTextEdit::textChanged, e, update);
        w = e;
      } else {
        auto* e = new QLineEdit(qs(c.text), parent);
        e->setReadOnly(c.style & kStyleReadOnly);
        e->setAlignment(align);
        if (c.style & kStyleDigits)
          e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        QObject::connect(e, &QLineEdit::textChanged, e, update);
        w = e;
      }
      break;
    }
    case ControlKind::Label: {
      auto* l = new QLabel(qs(c.text), parent);
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap(true);
      l->setAlignment((align & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
      if (c.style & kStyleBorder) l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      w = l;
      break;
    }
    case ControlKind::Picture:
      w = new PictureWidget(impl.self, id, c.style & kStyleBorder, parent);
      break;
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(qs(c.text), parent);
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      w = g;
      break;
    }
    case ControlKind::ListView: {
      auto* l = new QListWidget(parent);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      l->setSelectionBehavior(QAbstractItemView::SelectRows);
      l->setUniformItemSizes(true);
      // Selection, not the current row: focus alone makes an item current
      // without selecting it, and that is no choice of the user's.
      QObject::connect(l, &QListWidget::itemSelectionChanged, l, [p, id, l] {
        const QList<QListWidgetItem*> chosen = l->selectedItems();
        if (chosen.isEmpty()) return;
        const int row = l->row(chosen.front());
        Notify n;
        n.id = id;
        n.code = NotifyCode::ItemChanged;
        n.index = row;
        n.selected = true;  // one item at a time: the current row is the selected one
        p->notify(n);
      });
      w = l;
      break;
    }
    case ControlKind::TabControl: {
      auto* t = new QTabWidget(parent);
      QObject::connect(t, &QTabWidget::currentChanged, t, [p, id](int index) {
        if (!p->programmaticChange.count(id) && index >= 0) p->notify(id, NotifyCode::SelChange, index);
      });
      w = t;
      break;
    }
    case ControlKind::Slider: {
      const bool vertical = c.style & kStyleVertical;
      auto* s = new QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent);
      // The system's vertical sliders have their minimum at the top.
      if (vertical) s->setInvertedAppearance(true);
      s->setTickPosition((c.style & kStyleNoTicks) ? QSlider::NoTicks : QSlider::TicksBelow);
      s->setRange(0, 100);
      s->setPageStep(20);
      s->setSingleStep(1);
      const NotifyCode code = vertical ? NotifyCode::VScroll : NotifyCode::HScroll;
      QObject::connect(s, &QSlider::actionTriggered, s, [p, id, s, code](int action) {
        Notify n;
        n.id = id;
        n.code = code;
        n.scrollCode = scrollCodeOf(action);
        n.position = s->sliderPosition();
        if (action == QAbstractSlider::SliderMove) p->sliderDragPosition[id] = n.position;
        p->notify(n);
        if (action == QAbstractSlider::SliderMove) return;
        p->sliderEndPending.insert(id);
        if (!p->sliderMouseHeld.count(id) && !p->sliderKeyHeld.count(id))
          QTimer::singleShot(0, s, [p, id] { p->sendSliderEnd(id); });
      });
      QObject::connect(s, &QSlider::sliderReleased, s, [p, id, s, code] {
        Notify n;
        n.id = id;
        n.code = code;
        n.scrollCode = kScrollThumbPosition;
        // Where the thumb was let go, even when a handler moved the slider since.
        auto dragged = p->sliderDragPosition.find(id);
        n.position = dragged != p->sliderDragPosition.end() ? dragged->second : s->sliderPosition();
        p->sliderDragPosition.erase(id);
        p->notify(n);
        p->sliderEndPending.insert(id);
        p->sendSliderEnd(id);
      });
      w = s;
      break;
    }
    case ControlKind::ComboList: {
      auto* b = new QComboBox(parent);
      b->setEditable(false);
      QObject::connect(b, &QComboBox::activated, b, [p, id](int index) { p->notify(id, NotifyCode::SelChange, index); });
      w = b;
      break;
    }
  }
  QRect geometry = pixelRect(c);
  // A drop-down list's template height includes the dropped list.
  if (c.kind == ControlKind::ComboList) geometry.setHeight(std::min(geometry.height(), w->sizeHint().height()));
  // Radio buttons and check boxes here have a larger mark than the system's:
  // they may grow to show their whole text.
  if (c.kind == ControlKind::RadioButton || c.kind == ControlKind::CheckBox)
    geometry.setWidth(std::max(geometry.width(), w->sizeHint().width()));
  w->setGeometry(geometry);
  if (c.style & kStyleDisabled) w->setEnabled(false);
  if (c.style & kStyleHidden) w->hide();
  w->setProperty("kl.ui.id", id);
  w->installEventFilter(impl.events);
  if (c.kind == ControlKind::GroupBox) w->lower();
  if (id > 0 && !impl.items.count(id)) {
    impl.items[id] = w;
    impl.kinds[id] = c.kind;
  }
}

}  // namespace

// ---- detail ---------------------------------------------------------------------------

namespace detail {

Dialog* dialogOfWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kDialogProperty);
    if (v.isValid()) return reinterpret_cast<Dialog*>(v.value<quintptr>());
    if (w->isWindow()) return nullptr;
  }
  return nullptr;
}

Dialog* innermostModal() { return modalStack().empty() ? nullptr : modalStack().back(); }

QWidget* ownerWindow() {
  if (Dialog* d = innermostModal()) return d->window();
  for (auto it = liveDialogs().rbegin(); it != liveDialogs().rend(); ++it)
    if (!(*it)->ownerDialog() && (*it)->window() && (*it)->window()->isVisible()) return (*it)->window();
  return nullptr;
}

void guarded(Dialog* dialog, const std::function<void()>& handler) {
  (void)dialog;
  try {
    handler();
  } catch (...) {
    if (Dialog* run = innermostModal()) {
      Dialog::Impl& impl = run->impl();
      if (!impl.failure) impl.failure = std::current_exception();
      if (impl.modalWindow) impl.modalWindow->done(kModalFailed);
    } else if (!strayFailure()) {
      strayFailure() = std::current_exception();
    }
  }
}

void installKeyRouter() {
  static KeyRouter* router = nullptr;
  if (router) return;
  router = new KeyRouter;  // lives as long as the application (this module is pinned)
  qApp->installEventFilter(router);
}

}  // namespace detail

bool windowShown() {
  for (Dialog* d : liveDialogs())
    if (d->window() && d->window()->isVisible()) return true;
  return false;
}

// ---- Impl -------------------------------------------------------------------------------

void Dialog::Impl::build(QWidget* container) {
  const DialogTemplate* t = findDialogResource(resourceId);
  if (!t) throw UiError("There is no dialog resource " + std::to_string(resourceId));
  tpl = *t;
  const bool child = container != nullptr;
  if (child != bool(tpl.style & kDialogChild))
    throw UiError("Dialog resource " + std::to_string(resourceId) +
                  (child ? " is not a page and cannot be shown inside another window"
                         : " is a page and can only be shown inside another window"));
  events = nullptr;
  if (child) {
    window = new PageWindow(this, container);
    modalWindow = nullptr;
  } else {
    auto* dw = new DialogWindow(this, detail::ownerWindow());
    dw->setModal(true);
    dw->setWindowTitle(qs(tpl.caption));
    modalWindow = dw;
    window = dw;
  }
  events = new WidgetEvents(*this);
  events->setParent(window);
  window->setProperty(kDialogProperty, QVariant::fromValue(quintptr(&self)));
  window->setFont(dialogFont(tpl));
  const QSize size(dluToPixelsX(tpl.width), dluToPixelsY(tpl.height));
  window->resize(size);
  if (modalWindow) {
    if (tpl.style & kDialogResizable) {
      modalWindow->setSizeGripEnabled(true);
      modalWindow->setMinimumSize(size);
    } else {
      modalWindow->setFixedSize(size);
    }
  }
  QButtonGroup* radioGroup = nullptr;
  for (const ControlTemplate& c : tpl.controls) addControl(*this, c, window, radioGroup);
  anchorBase = size;
  liveDialogs().push_back(&self);
}

void Dialog::Impl::destroyWindow() {
  if (!window && !modalWindow) return;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) (*it)->impl().destroyWindow();
  try {
    self.OnDestroy();
  } catch (...) {
    if (!failure && !strayFailure()) strayFailure() = std::current_exception();
  }
  for (auto& [id, c] : controls) c->dialog_ = nullptr;
  controls.clear();
  for (auto& [id, timer] : timers) timer->stop();
  timers.clear();
  items.clear();
  kinds.clear();
  radioGroups.clear();
  anchors.clear();
  sliderEndPending.clear();
  sliderMouseHeld.clear();
  sliderKeyHeld.clear();
  sliderDragPosition.clear();
  buttonsHeld.clear();
  programmaticChange.clear();
  placementBeforeShow.reset();
  auto& live = liveDialogs();
  live.erase(std::remove(live.begin(), live.end(), &self), live.end());
  QWidget* w = window;
  window = nullptr;
  modalWindow = nullptr;
  events = nullptr;
  if (!w) return;
  w->setProperty(kDialogProperty, QVariant());
  if (auto* dw = dynamic_cast<DialogWindow*>(w)) dw->forget();
  if (auto* pw = dynamic_cast<PageWindow*>(w)) pw->forget();
  // A page's window goes with its owner's; a top-level one goes here, or
  // later when a run of it is still on the stack.
  if (!owner) {
    if (running)
      w->deleteLater();
    else
      delete w;
  }
}

void Dialog::Impl::notify(const Notify& n) {
  detail::guarded(&self, [&] {
    Control* c = control(n.id);
    if (n.code == NotifyCode::HScroll || n.code == NotifyCode::VScroll) {
      if (!self.OnNotify(n) && c) c->OnReflect(n);
      return;
    }
    if (c && c->OnReflect(n)) return;
    self.OnNotify(n);
  });
}

void Dialog::Impl::sendSliderEnd(int id) {
  if (!sliderEndPending.erase(id)) return;
  auto* s = qobject_cast<QSlider*>(widget(id));
  if (!s) return;
  Notify n;
  n.id = id;
  n.code = s->orientation() == Qt::Vertical ? NotifyCode::VScroll : NotifyCode::HScroll;
  n.scrollCode = kScrollEnd;
  n.position = s->sliderPosition();
  notify(n);
}

bool Dialog::Impl::typedIntoEdit(int id, const std::u32string& text) {
  Edit* edit = dynamic_cast<Edit*>(control(id));
  if (!edit) return true;
  bool accepted = true;
  detail::guarded(&self, [&] {
    for (char32_t ch : text) {
      if (ch < 0x20 || ch == 0x7F) continue;  // control keys always pass
      if (!edit->OnChar(ch)) accepted = false;
    }
    if (!accepted) edit->OnBadInput();
  });
  return accepted;
}

void Dialog::Impl::mouseOnButton(int id, bool down) {
  if (down)
    buttonsHeld.insert(id);
  else
    buttonsHeld.erase(id);
  Button* button = dynamic_cast<Button*>(control(id));
  if (!button) return;
  detail::guarded(&self, [&] {
    if (down)
      button->OnLeftDown();
    else
      button->OnLeftUp();
  });
}

void Dialog::Impl::buttonCaptureLost(int id) {
  if (!buttonsHeld.erase(id)) return;
  Button* button = dynamic_cast<Button*>(control(id));
  if (!button) return;
  detail::guarded(&self, [&] { button->OnCaptureLost(); });
}

void Dialog::Impl::applyAnchors() {
  if (!window || anchors.empty()) return;
  const int dx = window->width() - anchorBase.width(), dy = window->height() - anchorBase.height();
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

// ---- Dialog -------------------------------------------------------------------------------

Dialog::Dialog(int resourceId) : d_(new Impl(*this, resourceId)) {}

Dialog::~Dialog() {
  if (d_->owner) {
    auto& p = d_->owner->d_->pages;
    p.erase(std::remove(p.begin(), p.end(), this), p.end());
    QWidget* w = d_->window;
    d_->owner = nullptr;
    d_->destroyWindow();
    delete w;
  } else {
    if (d_->running && d_->modalWindow) d_->modalWindow->done(kIdCancel);
    d_->destroyWindow();
  }
  auto& stack = modalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  for (Dialog* page : d_->pages) page->d_->owner = nullptr;
}

int Dialog::resourceId() const { return d_->resourceId; }

const DialogTemplate& Dialog::dialogTemplate() const {
  if (d_->window) return d_->tpl;
  const DialogTemplate* t = findDialogResource(d_->resourceId);
  if (!t) throw UiError("There is no dialog resource " + std::to_string(d_->resourceId));
  return *t;
}

int Dialog::DoModal() {
  ensureApplication();
  if (d_->window) throw UiError("Dialog " + std::to_string(d_->resourceId) + " is already open");
  if (std::exception_ptr stray = strayFailure()) {
    strayFailure() = nullptr;
    std::rethrow_exception(stray);
  }
  d_->build(nullptr);
  struct Cleanup {
    Impl& impl;
    ~Cleanup() { impl.destroyWindow(); }
  } cleanup{*d_};
  d_->endedBeforeRun.reset();
  d_->failure = nullptr;
  OnInitDialog();
  if (d_->endedBeforeRun) return *d_->endedBeforeRun;
  if (d_->placementBeforeShow && d_->placementBeforeShow->showCommand == kShowMaximized)
    d_->modalWindow->setWindowState(Qt::WindowMaximized);
  d_->placementBeforeShow.reset();
  modalStack().push_back(this);
  d_->running = true;
  detail::modalRunStarted(*this);
  int code = d_->modalWindow->exec();
  d_->running = false;
  auto& stack = modalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  if (std::exception_ptr failure = d_->failure) {
    d_->failure = nullptr;
    std::rethrow_exception(failure);
  }
  return code;
}

void Dialog::EndDialog(int code) {
  if (!d_->modalWindow) return;  // pages and closed dialogs have no run to end
  if (d_->running)
    d_->modalWindow->done(code);
  else
    d_->endedBeforeRun = code;
}

bool Dialog::running() const { return d_->running; }

void Dialog::CreateChild(Dialog& owner, QWidget* container) {
  if (d_->window) throw UiError("Page " + std::to_string(d_->resourceId) + " is already built");
  if (!container || !owner.d_->window) throw UiError("Page " + std::to_string(d_->resourceId) + " has no window to live in");
  d_->owner = &owner;
  owner.d_->pages.push_back(this);
  try {
    d_->build(container);
    OnInitDialog();
  } catch (...) {
    auto& p = owner.d_->pages;
    p.erase(std::remove(p.begin(), p.end(), this), p.end());
    QWidget* w = d_->window;
    d_->owner = nullptr;
    d_->destroyWindow();
    delete w;
    throw;
  }
  d_->window->show();
}

bool Dialog::created() const { return d_->window != nullptr; }
Dialog* Dialog::ownerDialog() const { return d_->owner; }
const std::vector<Dialog*>& Dialog::pages() const { return d_->pages; }

Dialog* Dialog::findPage(int resourceId) const {
  for (Dialog* p : d_->pages)
    if (p->resourceId() == resourceId) return p;
  return nullptr;
}

QWidget* Dialog::window() const { return d_->window; }

void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

bool Dialog::OnCommand(int id) {
  auto it = d_->commands.find(id);
  if (it != d_->commands.end()) {
    std::function<void()> handler = it->second;  // may replace itself
    handler();
    return true;
  }
  if (id == kIdOk) {
    OnOK();
    return true;
  }
  if (id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

bool Dialog::OnNotify(const Notify& notify) {
  if (notify.code == NotifyCode::Clicked) return OnCommand(notify.id);
  return false;
}

void Dialog::onCommand(int id, std::function<void()> handler) { d_->commands[id] = std::move(handler); }

bool Dialog::UpdateData(bool save) {
  if (!d_->window) return false;
  DataExchange dx(*this, save);
  try {
    DoDataExchange(dx);
  } catch (const DataExchange::Failure&) {
    return false;
  }
  return true;
}

QWidget* Dialog::item(int id) const { return d_->widget(id); }
bool Dialog::hasItem(int id) const { return d_->widget(id) != nullptr; }

ControlKind Dialog::itemKind(int id) const {
  auto it = d_->kinds.find(id);
  return it == d_->kinds.end() ? ControlKind::Label : it->second;
}

void Dialog::enableItem(int id, bool enable) {
  if (QWidget* w = item(id)) w->setEnabled(enable);
}

bool Dialog::itemEnabled(int id) const {
  QWidget* w = item(id);
  return w && w->isEnabled();
}

void Dialog::showItem(int id, bool show) {
  if (QWidget* w = item(id)) w->setVisible(show);
}

bool Dialog::itemVisible(int id) const {
  QWidget* w = item(id);
  return w && !w->isHidden();
}

void Dialog::setItemText(int id, const std::string& text) {
  QWidget* w = item(id);
  if (!w) return;
  const QString t = qs(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
    e->setCursorPosition(0);  // the system puts the caret at the start of a set text
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    QString plain = t;
    plain.replace("\r\n", "\n");
    m->setPlainText(plain);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  }
}

std::string Dialog::itemText(int id) const {
  QWidget* w = item(id);
  if (!w) return std::string();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  return std::string();
}

void Dialog::checkItem(int id, int state) {
  auto* b = qobject_cast<QAbstractButton*>(item(id));
  if (!b || !b->isCheckable()) return;
  if (auto* c = qobject_cast<QCheckBox*>(b)) {
    c->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    return;
  }
  // An exclusive group cannot uncheck its checked button by itself.
  QButtonGroup* group = b->group();
  if (group && !state) group->setExclusive(false);
  b->setChecked(state != 0);
  if (group && !state) group->setExclusive(true);
}

int Dialog::itemChecked(int id) const {
  auto* b = qobject_cast<QAbstractButton*>(item(id));
  if (!b) return 0;
  if (auto* c = qobject_cast<QCheckBox*>(b)) return c->checkState() == Qt::PartiallyChecked ? 2 : c->isChecked() ? 1 : 0;
  return b->isChecked() ? 1 : 0;
}

void Dialog::checkRadioButton(int first, int last, int id) {
  bool inside = false;
  for (const ControlTemplate& c : d_->tpl.controls) {
    if (c.id == first) inside = true;
    if (inside && c.kind == ControlKind::RadioButton && c.id != id) checkItem(c.id, 0);
    if (c.id == last) break;
  }
  checkItem(id, 1);
}

Rect Dialog::itemRect(int id) const {
  QWidget* w = item(id);
  if (!w || !d_->window) return Rect{};
  QPoint origin = w->mapTo(d_->window, QPoint(0, 0));
  return toRect(QRect(origin, w->size()));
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

void Dialog::invalidateItem(int id, bool erase) {
  (void)erase;  // Qt paints the background of every update
  if (QWidget* w = item(id)) w->update();
}

void Dialog::invalidate(bool erase) {
  (void)erase;
  if (d_->window) d_->window->update();
}

void Dialog::updateWindow() {
  if (d_->window) d_->window->repaint();
}

void Dialog::setFocusTo(int id) {
  if (QWidget* w = item(id)) w->setFocus(Qt::OtherFocusReason);
}

int Dialog::focusedItem() const {
  QWidget* f = QApplication::focusWidget();
  for (const auto& [id, w] : d_->items)
    if (w == f) return id;
  return 0;
}

Control* Dialog::controlOf(int id) const { return d_->control(id); }

int Dialog::SetTimer(int id, int ms) {
  if (!d_->window || ms <= 0) return 0;
  QTimer*& t = d_->timers[id];
  if (!t) {
    t = new QTimer(d_->window);
    Dialog* self = this;
    QObject::connect(t, &QTimer::timeout, t, [self, id] { detail::guarded(self, [&] { self->OnTimer(id); }); });
  }
  t->start(ms);
  return id;
}

bool Dialog::KillTimer(int id) {
  auto it = d_->timers.find(id);
  if (it == d_->timers.end() || !it->second->isActive()) return false;
  it->second->stop();
  return true;
}

bool Dialog::timerRunning(int id) const {
  auto it = d_->timers.find(id);
  return it != d_->timers.end() && it->second->isActive();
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

void Dialog::setCaption(const std::string& caption) {
  if (d_->window) d_->window->setWindowTitle(qs(caption));
}

std::string Dialog::caption() const {
  if (d_->window) return d_->window->windowTitle().toStdString();
  const DialogTemplate* t = findDialogResource(d_->resourceId);
  return t ? t->caption : std::string();
}

int Dialog::MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  return win::messageBox(text, caption, type);
}

}  // namespace ui
