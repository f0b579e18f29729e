// The inside of a Dialog: its window, the widgets by id and what the layer
// keeps for them, and what the dialog's own files (dialog*.cpp) share.
// Shared by the layer's sources; not for its users.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Two-way on purpose: this is the private half of Dialog (its nested Impl),
// which dialog.cpp and the other dialog*.cpp files include back.
#include "platform/ui/dialog.h"

class QDialog;
class QTimer;
class QObject;
class QWidget;

namespace ui {

// What the posters of a dialog (Dialog::poster) share with it, from any
// thread: the window their posts go to while it is built, and the posts on
// their way (dialog_posts.cpp).
struct PostBox {
  std::mutex mutex;
  Dialog* dialog = nullptr;
  QObject* window = nullptr;  // null while the dialog has no window
  std::set<int> waiting;      // ids posted and not yet delivered
};

struct Dialog::Impl {
  explicit Impl(Dialog& s, int id) : self(s), resourceId(id), posts(std::make_shared<PostBox>()) {}

  Dialog& self;
  int resourceId;
  DialogTemplate tpl;  // copied when the window is built
  QPointer<QWidget> window;
  QDialog* modalWindow = nullptr;  // the window as a dialog, for top-level dialogs
  QObject* events = nullptr;       // the event filter of this window's widgets
  int repaintHolds = 0;            // Dialog::HeldRepaints in force

  std::map<int, QWidget*> items;
  std::map<int, ControlKind> kinds;
  std::map<int, Control*> controls;
  std::vector<std::vector<int>> radioGroups;  // ids in template order
  std::map<int, QTimer*> timers;
  std::shared_ptr<PostBox> posts;
  std::map<int, std::function<void()>> commands;

  struct AnchorEntry {
    int id;
    Anchor topLeft;
    Anchor bottomRight;
    QRect initial;
  };
  std::vector<AnchorEntry> anchors;
  QSize anchorBase;

  Dialog* owner = nullptr;
  std::vector<Dialog*> pages;

  bool running = false;
  std::optional<int> endedBeforeRun;
  std::exception_ptr failure;
  std::optional<Placement> placementBeforeShow;

  // Sliders: a user action whose end-of-scroll is still to come, and what
  // holds it back (a mouse button or a key held on the slider).
  std::set<int> sliderEndPending;
  std::set<int> sliderMouseHeld;
  std::set<int> sliderKeyHeld;
  std::map<int, int> sliderDragPosition;  // where the thumb was dragged last
  std::set<int> programmaticChange;  // tab and list changes made by the program

  // ---- Used across the layer's files ----
  void build(QWidget* container);
  void destroyWindow();
  // The posts go to the window now built, or (null) are dropped from now on.
  void postTo(QObject* target);
  // Delivers a control notification in the order the layer's conventions give.
  void notify(const Notify& n);
  void notify(int id, NotifyCode code, int index = -1) {
    Notify n;
    n.id = id;
    n.code = code;
    n.index = index;
    notify(n);
  }
  void sendSliderEnd(int id);
  // Typed text for the edit object attached to id; false when a key was dropped.
  bool typedIntoEdit(int id, const std::u32string& text);
  // The left mouse button went down or up over the button attached to id.
  void mouseOnButton(int id, bool down);
  // The button attached to id lost a press it was holding.
  void buttonCaptureLost(int id);
  std::set<int> buttonsHeld;  // pressed by the mouse, not yet released
  void applyAnchors();
  void applyAnchors(const QSize& size);  // as for a window of that size
  Control* control(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
  }
  QWidget* widget(int id) const {
    auto it = items.find(id);
    return it == items.end() ? nullptr : it->second;
  }
};

// A UTF-8 text of ours as Qt's.
inline QString qs(const std::string& s) { return QString::fromStdString(s); }

namespace detail {

// The property of a dialog's window that holds its Dialog.
inline constexpr const char* kDialogProperty = "kl.ui.dialog";

// The dialogs running modally, the innermost last (dialog_run.cpp).
std::vector<Dialog*>& modalStack();
// Dialogs whose window exists, in the order their windows were built.
std::vector<Dialog*>& liveDialogs();
// A failure of a handler that ran while no modal run was on; the next
// DoModal or processEvents caller gets it.
std::exception_ptr& strayFailure();

// The windows a dialog is built from (dialog_windows.cpp): the area a Picture
// control shows, the window of a top-level dialog and that of a page.
QWidget* newPictureWidget(Dialog& dialog, int id, bool border, QWidget* parent);
QDialog* newDialogWindow(Dialog::Impl* impl, QWidget* parent);
QWidget* newPageWindow(Dialog::Impl* impl, QWidget* container);
// Cuts a window built above off from its dialog, which is going away.
void forgetWindow(QWidget* window);

// The event filter of a dialog's widgets (dialog_events.cpp).
QObject* newWidgetEvents(Dialog::Impl& impl);

}  // namespace detail

}  // namespace ui
