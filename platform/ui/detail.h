// What the files of the layer share among themselves; not for its users.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace ui {

class Dialog;

namespace detail {

// The Dialog a widget belongs to (the innermost one: a page before its
// owner), or null.
Dialog* dialogOfWidget(const QWidget* widget);
// The innermost dialog running modally, or null.
Dialog* innermostModal();
// The window a new top-level window (a box, a menu) should belong to: the
// active modal window of the layer, else any shown dialog, else null.
QWidget* ownerWindow();

// Runs a handler that Qt called: an exception ends the innermost modal run
// of `dialog` (or of the layer) and is kept for its DoModal to rethrow.
void guarded(Dialog* dialog, const std::function<void()>& handler);

// Installs the real message boxes (msgbox_qt.cpp); called once.
void installMessageBoxes();
// Installs the key routing that gives dialogs their PreTranslateMessage; called once.
void installKeyRouter();
// The property of a file dialog that holds the path a script step chose
// (automation.cpp sets it, file_dialog.cpp reads it back).
constexpr char kScriptedChoice[] = "kl.ui.scriptedChoice";

// Starts the script driver and the modal hook for a modal run that has just begun.
void modalRunStarted(Dialog& dialog);

}  // namespace detail
}  // namespace ui
