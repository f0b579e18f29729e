// Driving the windows of the layer without a person: tests, and runs of the
// host stand-in that must end by themselves. A script is a list of steps,
// separated by ';' or new lines, that run one after another inside the
// event loop of whatever window is open, as a person would act:
//
//   click ID            click a button (it must be shown and enabled)
//   type ID TEXT        focus an edit, select its text and type TEXT key by key
//   settext ID TEXT     set a control's text as a program does
//   select ID INDEX     choose an entry of a combo list, a tab or a list item
//   slide ID ACTION     a slider action: lineup, linedown, pageup, pagedown, home, end
//   drag ID POS         drag a slider's thumb to POS and let go
//   focus ID            give a control the focus
//   key KEYS            press and release keys at the focus, e.g. ctrl+1, ctrl+alt+r, space, minus
//   keydown KEYS / keyup KEYS
//   choose COMMAND      pick the item of the open popup menu with that command
//   answer ID           answer the open message box (1 OK, 2 Cancel, 6 Yes, 7 No)
//   file PATH           pick PATH in the open file dialog or folder chooser; "file" alone cancels it
//   grab PATH           save a picture of the active window as a PNG file
//   wait MS             let the windows run for MS milliseconds
//
// ID is a control id of the innermost modal dialog, or PAGE/ID for a control
// of one of its pages (by the page's resource number). A step that cannot
// be done is recorded as an error and the rest of the script goes on, with
// one exception: a step for a control while another modal window (a message
// box, a file dialog) or a popup menu is open over the dialog fails naming
// that window and ends the script, as a person's click would not reach the
// dialog either (beside an open menu it only closes the menu).
// Keys go to the focus, which such a window holds, and "grab" takes it.
//
// The environment variable KL_UI_SCRIPT, when set, gives the script of the
// first modal run of the process. Such a script has no program around it
// to close what it leaves open: when it is used up, every window still open
// over the window it started in, and that window itself, is cancelled
// (innermost first; a message box as if closed without a button), so a run
// never waits for a person who is not there; so is a script that a covered
// dialog ended. A script without steps cancels at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

class Dialog;

// Replaces the steps still to run; they start at the next modal run (or
// right away when one is on). With cancelWhenDone, the windows the script
// leaves open are cancelled as with KL_UI_SCRIPT.
void setScript(const std::string& script, bool cancelWhenDone = false);
// Steps not yet run.
int scriptStepsLeft();
std::vector<std::string> scriptErrors();
void clearScriptErrors();

// Called inside the modal loop once every modal run has started (after the
// window is shown); returns the old hook.
using ModalHook = std::function<void(Dialog& dialog)>;
ModalHook setModalHook(ModalHook hook);

// Runs one step now; false (and *error) when it cannot be done.
bool runStep(const std::string& step, std::string* error = nullptr);

// Saves a picture of a window (QWidget::grab) as a PNG file.
bool grabToFile(const Dialog& dialog, const std::string& path, std::string* error = nullptr);

}  // namespace ui
