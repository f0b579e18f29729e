// Dialogs built from numbered templates: the modal run, child pages, the
// handlers a dialog overrides (its message map), data exchange, controls by
// id, timers, anchors for resizing and the window placement.
//
// Life of a dialog object: construction names the template; DoModal (or
// CreateChild for a page) builds the window, attaches nothing, calls
// OnInitDialog, shows the window and runs; when the run ends the window is
// destroyed (OnDestroy first, pages before their owner) while the object
// and its members stay, so values can be read after DoModal returns, and
// DoModal may run again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/paint_surface.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui.h"

class QPainter;
class QWidget;

namespace ui {

class Control;
class DataExchange;

enum class NotifyCode {
  Clicked,        // buttons, radio buttons, check boxes
  EditUpdate,     // an edit's text changed, typed or set
  EditSetFocus,
  EditKillFocus,
  SelChange,      // a combo list or the tab control changed its selection through the user
  ItemChanged,    // a list view item changed its state
  HScroll,        // a horizontal slider moved
  VScroll,        // a vertical slider moved
};

// Scroll codes of slider notifications.
enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};

struct Notify {
  int id = 0;
  NotifyCode code = NotifyCode::Clicked;
  int index = -1;         // SelChange: the new selection; ItemChanged: the item
  bool selected = false;  // ItemChanged: the item's new state includes "selected"
  int scrollCode = 0;     // HScroll, VScroll
  int position = 0;       // HScroll, VScroll: the slider's position at the notification
};

struct KeyMessage {
  bool down = true;
  int key = 0;  // ui::Key
  unsigned modifiers = kModNone;
  bool autoRepeat = false;
};

enum class MouseAction { LeftDown, LeftUp, Move };

struct MouseMessage {
  MouseAction action = MouseAction::Move;
  Point point;  // in the dialog's client coordinates
  bool leftHeld = false;
};

// How a control follows the dialog's growth, in percent of it (ResizableLib's anchors).
struct Anchor {
  int x;
  int y;
};
constexpr Anchor kAnchorTopLeft{0, 0};
constexpr Anchor kAnchorTopCenter{50, 0};
constexpr Anchor kAnchorTopRight{100, 0};
constexpr Anchor kAnchorBottomLeft{0, 100};
constexpr Anchor kAnchorBottomCenter{50, 100};
constexpr Anchor kAnchorBottomRight{100, 100};
constexpr Anchor kAnchorNone{-1, -1};  // bottom-right only: keep the size

// A top-level window's placement: its normal (restored) rectangle, the
// window's inside without the window system's frame, in screen pixels; how
// it is shown, and flags kept for the caller.
enum : int { kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3 };
struct Placement {
  Rect normal;
  int showCommand = kShowNormal;
  int flags = 0;
};

// Drawing into one control's area while its dialog's OnPaintItem runs.
class PaintContext : public host::PaintSurface {
 public:
  PaintContext(QPainter& painter, Rect area) : painter_(painter), area_(area) {}
  Rect area() const { return area_; }  // the control's client area, (0, 0) at its top-left
  // Interleaved 8-bit RGB rows, top-down, rowBytes apart, drawn unscaled at (x, y).
  void drawRgb(int x, int y, int width, int height, const uint8_t* pixels, int64_t rowBytes) override;
  // A bottom-up blue-green-red bitmap stretched onto `dest`.
  void stretchBgrBottomUp(const Rect& dest, int width, int height, const uint8_t* pixels, int64_t stride);
  void polyline(const std::vector<Point>& points, uint32_t rgb, int penWidth);
  void fill(const Rect& r, uint32_t rgb);
  QPainter& painter() { return painter_; }

 private:
  QPainter& painter_;
  Rect area_;
};

class Dialog {
 public:
  explicit Dialog(int resourceId);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int resourceId() const;
  // The template; throws UiError when the number is not registered.
  const DialogTemplate& dialogTemplate() const;

  // Builds and runs the dialog; returns the code given to EndDialog, or
  // kModalFailed after a handler threw (the exception is rethrown here).
  // Throws UiError when the dialog cannot be built.
  int DoModal();
  void EndDialog(int code);
  bool running() const;  // the modal run is on

  // Builds the window as a page inside `container` (a widget of `owner`'s
  // window) and runs OnInitDialog; the page lives until its owner's window goes.
  void CreateChild(Dialog& owner, QWidget* container);
  bool created() const;
  Dialog* ownerDialog() const;
  const std::vector<Dialog*>& pages() const;
  Dialog* findPage(int resourceId) const;
  QWidget* window() const;

  // ---- Handlers -------------------------------------------------------------------
  virtual bool OnInitDialog() { return true; }
  virtual void DoDataExchange(DataExchange&) {}
  virtual void OnOK();      // UpdateData(true), then EndDialog(kIdOk)
  virtual void OnCancel();  // EndDialog(kIdCancel)
  // Commands: button clicks, menu items, accelerators. The default runs a
  // handler registered with onCommand, then 1 -> OnOK and 2 -> OnCancel.
  virtual bool OnCommand(int id);
  // Control notifications; the default turns Clicked into OnCommand.
  virtual bool OnNotify(const Notify& notify);
  virtual void OnTimer(int id) { (void)id; }
  // A post of `id` (poster) has come.
  virtual void OnPosted(int id) { (void)id; }
  virtual void OnSize(int width, int height) {
    (void)width;
    (void)height;
  }
  virtual void OnMouse(const MouseMessage& message) { (void)message; }
  // The dialog's window became the active window or stopped being it.
  virtual void OnActivate(bool active) { (void)active; }
  virtual void OnPaintItem(int id, PaintContext& context) {
    (void)id;
    (void)context;
  }
  // Key messages of the dialog and everything in it, before the control with
  // the focus sees them; true swallows the message. Pages are asked first,
  // then their owner.
  virtual bool PreTranslateMessage(const KeyMessage& message) {
    (void)message;
    return false;
  }
  virtual void OnDestroy() {}

  void onCommand(int id, std::function<void()> handler);

  // The data exchange in one direction; false when a value could not be taken.
  bool UpdateData(bool save);

  // ---- Controls by id (null, false, empty or zero when the id is not there) ----------
  QWidget* item(int id) const;
  bool hasItem(int id) const;
  ControlKind itemKind(int id) const;
  void enableItem(int id, bool enable);
  bool itemEnabled(int id) const;
  void showItem(int id, bool show);
  bool itemVisible(int id) const;
  void setItemText(int id, const std::string& text);
  std::string itemText(int id) const;
  void checkItem(int id, int state);
  int itemChecked(int id) const;
  // Checks `id` and clears the other radio buttons from first to last (template order).
  void checkRadioButton(int first, int last, int id);
  Rect itemRect(int id) const;  // in the dialog's client coordinates
  // The area inside the control's frame or border, (0, 0, width, height):
  // what a Picture control paints into.
  Rect itemClientRect(int id) const;
  Rect itemScreenRect(int id) const;
  Rect clientRect() const;
  Point clientToScreen(Point p) const;
  void invalidateItem(int id, bool erase);
  void invalidate(bool erase);
  void updateWindow();  // paints what is invalid now
  // While one is held, a control's redrawNow paints at the loop's next
  // turn, as an invalidated area does: controls changed many times over
  // (and put back) in one command are painted once, not at each change.
  class HeldRepaints {
   public:
    explicit HeldRepaints(Dialog& dialog);
    ~HeldRepaints();
    HeldRepaints(const HeldRepaints&) = delete;
    HeldRepaints& operator=(const HeldRepaints&) = delete;

   private:
    Dialog& dialog_;
  };
  bool repaintsHeld() const;
  void setFocusTo(int id);
  int focusedItem() const;  // 0 when the focus is elsewhere
  Control* controlOf(int id) const;

  // ---- Timers, layout, placement -----------------------------------------------------
  // A repeating timer; setting an id again restarts it. 0 when the window is
  // not built or ms is not positive, else the id.
  int SetTimer(int id, int ms);
  bool KillTimer(int id);
  bool timerRunning(int id) const;
  // What any thread may call for OnPosted(id) to run on the dialog's thread
  // at a later turn of its loop, after the events already waiting there.
  // Calls before it runs make one; calls while the window is not built, and
  // those still waiting when it goes, are dropped. The function stays safe
  // to call after the dialog is gone (it does nothing then).
  std::function<void()> poster(int id);

  void AddAnchor(int id, Anchor topLeft, Anchor bottomRight = kAnchorNone);
  std::optional<Placement> GetWindowPlacement() const;
  // Applied before the window shows, the controls are laid out at once for
  // the size the window opens at: the normal rectangle's, or for a maximised
  // one the area of the screen under the rectangle's centre (less the frame,
  // as windowAreas), so the dialog can render for that size before it shows.
  bool SetWindowPlacement(const Placement& placement);
  // Where a top-level window's inside may lie: each screen's area for
  // windows (screenAreas) less the frame the window system draws around this
  // window, as far as that is known before it shows (the primary screen
  // first). Empty for a page, a window not built, or no screens.
  std::vector<Rect> windowAreas();
  // The least size a top-level window takes (its template's); 0 x 0 for a
  // page or a window not built.
  Size minimumSize() const;
  void setCaption(const std::string& caption);
  std::string caption() const;

  // A message box owned by this dialog's window (platform/win's box, shown
  // as a real one while the window is up).
  int MessageBox(const std::string& text, const std::string& caption, unsigned type);

  // The layer's own state of the dialog (dialog_impl.h); for the layer's files.
  struct Impl;
  Impl& impl() const { return *d_; }

 private:
  friend class Control;
  friend class DataExchange;
  std::unique_ptr<Impl> d_;
};

// One direction of the exchange between a dialog's controls and its members.
class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
  bool saving() const { return save_; }
  Dialog& dialog() const { return dialog_; }

  // Attaches the control object to the id the first time (both directions).
  void control(int id, Control& control);
  void text(int id, std::string& value);
  void integer(int id, int& value);
  // Six significant digits shown; a text that is not a number fails.
  void real(int id, float& value);
  void real(int id, double& value);
  // The index of the checked radio button of the group that starts at firstId, -1 for none.
  void radio(int firstId, int& index);
  void check(int id, int& state);
  void comboIndex(int id, int& index);
  // The length limit of a text field: showing sets it on a one-line edit,
  // so typing stops there; saving fails a longer text (a multi-line edit,
  // or a text a program set) with a message.
  void maxChars(int id, const std::string& value, int limit);

  struct Failure {};

 private:
  [[noreturn]] void fail(int id, const std::string& message);
  Dialog& dialog_;
  bool save_;
};

}  // namespace ui
