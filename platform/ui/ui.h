// The window framework layer: dialogs built from numbered templates,
// controls addressed by id, data exchange with plain members, timers, popup
// menus, accelerators, tooltips and message boxes, on Qt 6 Widgets.
//
// Conventions, stated once for every file of the layer:
// * Resources (dialog templates, menus, accelerator tables, strings) are
//   registered by number (resources.h) and built on demand; a dialog is
//   constructed with the number of its template.
// * Template coordinates are dialog units of an 8-point dialog font:
//   x * 6 / 4 and y * 13 / 8 pixels (dluToPixelsX/Y). Rectangles of the
//   running windows are pixels, in the coordinates the function names.
// * A control is addressed by its dialog and its id. Id 1 is OK and id 2
//   Cancel; a click on any button is the command of its id.
// * Control notifications go first to the control object attached to the id
//   (the "reflected" handler); when it does not take them they reach the
//   dialog's OnNotify, whose default turns clicks into OnCommand. Scroll
//   notifications of sliders go the other way round: the dialog first, and
//   the slider's own handler when the dialog lets them pass.
// * Everything runs on the thread that owns the application object; there
//   is exactly one application object per process (application.h).
// * A handler that throws ends the innermost modal run; DoModal rethrows the
//   exception to its caller. No exception ever passes through Qt.
// * Failures of the layer itself (no display, a missing resource) throw
//   UiError with a text a person can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace ui {

struct UiError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Command ids every dialog knows, and the end code of a failed modal run.
enum : int { kIdOk = 1, kIdCancel = 2, kModalFailed = -1 };

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int width = 0;
  int height = 0;
};

// left/top inclusive, right/bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

inline int dluToPixelsX(int x) { return x * 6 / 4; }
inline int dluToPixelsY(int y) { return y * 13 / 8; }

// Keys of accelerators and key messages: the printable ASCII keys by their
// upper-case character, the others as below (the values Qt uses).
enum Key : int {
  kKeySpace = ' ',
  kKeyPlus = '+',
  kKeyMinus = '-',
  kKeyEqual = '=',
  kKeyEscape = 0x01000000,
  kKeyTab = 0x01000001,
  kKeyBackspace = 0x01000003,
  kKeyReturn = 0x01000004,
  kKeyEnter = 0x01000005,
  kKeyDelete = 0x01000007,
  kKeyHome = 0x01000010,
  kKeyEnd = 0x01000011,
  kKeyLeft = 0x01000012,
  kKeyUp = 0x01000013,
  kKeyRight = 0x01000014,
  kKeyDown = 0x01000015,
  kKeyPageUp = 0x01000016,
  kKeyPageDown = 0x01000017,
};

// kModKeypad marks keys of the numeric keypad, which are other keys than
// those of the main block (keypad '-' is no accelerator for '-').
enum Modifier : unsigned { kModNone = 0, kModShift = 1, kModCtrl = 2, kModAlt = 4, kModKeypad = 8 };

}  // namespace ui
