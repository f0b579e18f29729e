// Building a dialog's window and its controls from the template, and taking them down.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"

namespace ui {

using detail::kDialogProperty;
using detail::liveDialogs;
using detail::strayFailure;

namespace {

// Adding 36, half of 72, rounds to the nearest pixel: 9 points give (864 + 36) / 72 = 12; anything
// under 6 pixels becomes 6.
QFont dialogFont(const DialogTemplate& t) {
  QFont f;
  // The system's dialog fonts are not here; a sans-serif face of the same
  // pixel size (8 points at 96 dots an inch: 11 pixels) keeps the layout.
  f.setFamilies({"Liberation Sans", "Arial", "DejaVu Sans", "Sans Serif"});
  f.setPixelSize(std::max(6, (t.pointSize * 96 + 36) / 72));
  return f;
}

// Width and height are at least one pixel, so a template control of zero size still gets a widget
// with a positive geometry.
QRect pixelRect(const ControlTemplate& c) {
  return QRect(dluToPixelsX(c.x), dluToPixelsY(c.y), std::max(1, dluToPixelsX(c.width)),
               std::max(1, dluToPixelsY(c.height)));
}

// Qt's add actions move towards the maximum and so map to the down codes; a drag step (SliderMove)
// and any other action report kScrollThumbTrack.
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

// Builds one widget for a template control, connects its signals to Impl::notify, applies geometry
// and style, and registers the id; radioGroup carries the open radio group from one call to the
// next.
void addControl(Dialog::Impl& impl, const ControlTemplate& c, QWidget* parent, QButtonGroup*& radioGroup) {
  QWidget* w = nullptr;
  const int id = c.id;
  Dialog::Impl* p = &impl;
  auto clicked = [p, id] { p->notify(id, NotifyCode::Clicked); };
  const Qt::Alignment align = (c.style & kStyleRight)    ? Qt::AlignRight | Qt::AlignVCenter
                              : (c.style & kStyleCenter) ? Qt::AlignHCenter | Qt::AlignVCenter
                                                         : Qt::AlignLeft | Qt::AlignVCenter;
  // Any control other than a radio button closes the open group, so radio buttons after it start a
  // new one.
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
      // Qt's auto-exclusion would join every radio button with the same parent; the button groups
      // below follow the template's groups instead.
      b->setAutoExclusive(false);
      // A group starts at the first radio button or at one styled kStyleGroup, with a parallel id
      // list in radioGroups: radio, radio, check box, radio gives two groups, of two buttons and
      // of one.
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
      // Both kinds send EditUpdate on textChanged, which Qt emits for text the program sets as
      // well as typed text.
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
      w = detail::newPictureWidget(impl.self, id, c.style & kStyleBorder, parent);
      break;
    case ControlKind::GroupBox: {
      auto* g = new QGroupBox(qs(c.text), parent);
      // Mouse events pass through the group box, and lowering it below its siblings keeps the
      // controls inside it drawn and clickable above it.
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
        // No notification when nothing is selected or while the program itself changes this list's
        // selection, as programmaticChange holding its id marks.
        if (chosen.isEmpty() || p->programmaticChange.count(id)) return;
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
        // An index of -1, as when no tab is left, is not reported.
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
      // A new slider runs from 0 to 100 with a page of 20 and a line of 1 until the program
      // changes them.
      s->setRange(0, 100);
      s->setPageStep(20);
      s->setSingleStep(1);
      const NotifyCode code = vertical ? NotifyCode::VScroll : NotifyCode::HScroll;
      // Each action reports the position it leaves. A drag step records that position and stops
      // there; any other action marks an end as pending and, unless the mouse or a key still holds
      // the slider, queues sendSliderEnd for the next turn of the loop, dropped with the slider if
      // it goes first.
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
      // Releasing the thumb reports kScrollThumbPosition and then calls sendSliderEnd at once,
      // without waiting for the loop.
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
      // Qt emits activated only for a choice the user makes, so setCurSel's changes send nothing.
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
  // The id property and the event filter let the layer map a widget back to its id and see its
  // events; the filter object is a child of the window.
  w->setProperty("kl.ui.id", id);
  w->installEventFilter(impl.events);
  if (c.kind == ControlKind::GroupBox) w->lower();
  // Only the first control with a given positive id is reachable by id; a later duplicate keeps
  // its widget but gets no entry, and ids of zero or less are never registered.
  if (id > 0 && !impl.items.count(id)) {
    impl.items[id] = w;
    impl.kinds[id] = c.kind;
  }
}

}  // namespace

// Builds the window as a page when container is given, else as a modal top-level window; throws
// UiError when the template is missing or its child style disagrees with the container.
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
    window = detail::newPageWindow(this, container);
    modalWindow = nullptr;
  } else {
    QDialog* dw = detail::newDialogWindow(this, detail::ownerWindow());
    dw->setModal(true);
    dw->setWindowTitle(qs(tpl.caption));
    modalWindow = dw;
    window = dw;
  }
  events = detail::newWidgetEvents(*this);
  events->setParent(window);
  // The Dialog's address, kept on the window as an integer, lets code that holds only a widget
  // find its dialog.
  window->setProperty(kDialogProperty, QVariant::fromValue(quintptr(&self)));
  window->setFont(dialogFont(tpl));
  const QSize size(dluToPixelsX(tpl.width), dluToPixelsY(tpl.height));
  window->resize(size);
  // A resizable window cannot shrink below its template size; any other is fixed at that size.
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
  // Posts are delivered only once the window exists and is registered; destroyWindow turns them
  // off first.
  postTo(window);
}

// Returns at once when nothing is built, so a second call does nothing. Pages go first, the last
// built first, then OnDestroy runs while this dialog's widgets still exist.
void Dialog::Impl::destroyWindow() {
  if (!window && !modalWindow) return;
  postTo(nullptr);  // what another thread posts while the dialog closes is for no one
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) (*it)->impl().destroyWindow();
  try {
    self.OnDestroy();
  } catch (...) {
    // An exception from OnDestroy is kept only when no failure is recorded yet, so the earliest
    // one is kept.
    if (!failure && !strayFailure()) strayFailure() = std::current_exception();
  }
  // Attached control objects are detached, so attached() turns false and DataExchange::control can
  // attach them at the next run.
  for (auto& [id, c] : controls) c->dialog_ = nullptr;
  controls.clear();
  // Stopping the timers keeps them from firing before their parent, the window, is deleted.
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
  // Clearing the property first keeps the window, while it waits for deletion, from being taken
  // for this dialog.
  w->setProperty(kDialogProperty, QVariant());
  detail::forgetWindow(w);
  // A page's window goes with its owner's; a top-level one goes here, or
  // later when a run of it is still on the stack.
  if (!owner) {
    if (running)
      w->deleteLater();
    else
      delete w;
  }
}

}  // namespace ui
