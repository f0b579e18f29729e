/*
 * Runs scripted steps against the layer's windows the way a person would, through Qt events and
 * widget calls. A script comes from setScript, or once from KL_UI_SCRIPT when the first modal run
 * starts, and is split into a queue in the shared Driver. A single-shot timer calls tick, which
 * takes one step, arms the next tick first, then hands the step to runStep. runStep dispatches on
 * the command word: key, menu, message-box, file and grab steps act on the active window, while
 * the rest resolve a PAGE/ID control of the innermost modal dialog. With cancel-when-done, sweep
 * then closes what is still open, one window per tick.
 */
#include "platform/ui/automation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/ui/detail.h"
#include "platform/ui/dialog.h"

namespace ui {

namespace {

// The one script state of the process; steps run front first, and errors collect until
// clearScriptErrors.
struct Driver {
  std::deque<std::string> steps;
  std::vector<std::string> errors;
  ModalHook hook;
  // Set once the environment was looked at or a script was given directly, so KL_UI_SCRIPT is read
  // at most once.
  bool envRead = false;
  // Created on the first schedule and reused, so every step and sweep goes through its one pending
  // timeout.
  QTimer* timer = nullptr;
  // With sweepWhenDone, the window the script started in is its root: once
  // the last step was taken, every window still open over the root, and the
  // root itself, is cancelled, innermost first.
  bool sweepWhenDone = false;
  // Set when cancelling may begin: after the last step was taken, after a covered dialog ended the
  // script, or at once for an empty script.
  bool sweepArmed = false;
  // A QPointer, so it reads null once the root window is destroyed, and sweep then stops.
  QPointer<QWidget> sweepRoot;
};

Driver& driver() {
  static Driver d;
  return d;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Base 10, whole string only, within plus or minus one billion: "-3" gives -3, while "12x" and ""
// fail; out is left untouched on failure.
bool parseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end != 0 || v < -1000000000L || v > 1000000000L) return false;
  out = int(v);
  return true;
}

// Every step a script may take, as the file comment of automation.h lists them.
std::string stepNames() {
  static const char* const steps[] = {"click",   "type", "settext", "select", "slide",  "drag", "focus", "key",
                                      "keydown", "keyup", "choose", "answer", "file", "grab", "wait"};
  std::string names;
  for (const char* step : steps) names += std::string(names.empty() ? "" : ", ") + step;
  return names;
}

// An open modal window wins over the layer's owner window.
QWidget* activeWindowOfLayer() {
  if (QWidget* m = QApplication::activeModalWidget()) return m;
  return detail::ownerWindow();
}

// A window in words for a script's error, on one line: a message box by its
// title and text, a popup menu by its title, any other window by its title.
std::string described(QWidget* w) {
  auto oneLine = [](const QString& s) { return s.simplified().toStdString(); };
  if (auto* box = qobject_cast<QMessageBox*>(w))
    return "the message box \"" + oneLine(box->windowTitle()) + "\" (\"" + oneLine(box->text()) + "\")";
  if (auto* menu = qobject_cast<QMenu*>(w)) return "the popup menu \"" + oneLine(menu->title()) + "\"";
  if (qobject_cast<QFileDialog*>(w)) return "the file dialog \"" + oneLine(w->windowTitle()) + "\"";
  return "the window \"" + oneLine(w->windowTitle()) + "\"";
}

void sweep();
void tick();

// Without an application object nothing is scheduled. Starting the single-shot timer again
// replaces a pending timeout, so at most one tick or sweep is waiting; negative delays become 0.
void schedule(int ms) {
  Driver& d = driver();
  if (!QCoreApplication::instance()) return;
  if (!d.timer) {
    d.timer = new QTimer;  // lives with the application
    d.timer->setSingleShot(true);
    QObject::connect(d.timer, &QTimer::timeout, d.timer, &tick);
  }
  d.timer->start(std::max(0, ms));
}

void tick() {
  Driver& d = driver();
  if (d.steps.empty()) {
    sweep();
    return;
  }
  std::string step = d.steps.front();
  d.steps.pop_front();
  // The next tick is due before this step runs: a step that opens a window
  // runs that window's loop, and the script goes on inside it.
  int delay = 0;
  std::string command = lower(trim(step.substr(0, step.find(' '))));
  // The command is lowercased, so "WAIT 250" works, and substr(4) takes what follows the word; an
  // unparsable delay is recorded and the next step follows at once.
  if (command == "wait" && !parseInt(trim(step.substr(4)), delay)) {
    d.errors.push_back("'" + step + "': wait needs a number of milliseconds");
    delay = 0;
  }
  // Taking the last step arms the sweep, which then runs on the tick after it.
  if (d.steps.empty() && d.sweepWhenDone) d.sweepArmed = true;
  schedule(delay);
  // The delay is already with the timer, so a wait only postpones the next step.
  if (command == "wait") return;
  std::string why;
  // A failure is kept for scriptErrors and also printed, and the script goes on with its next
  // step.
  if (!runStep(step, &why)) {
    d.errors.push_back("'" + step + "': " + why);
    std::fprintf(stderr, "ui script: '%s': %s\n", step.c_str(), why.c_str());
  }
}

void sweep() {
  Driver& d = driver();
  // Unarmed, an empty queue simply leaves the timer idle.
  if (!d.sweepArmed) return;
  // An open popup menu is closed first, and the sweep looks again 10 ms later.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    schedule(10);
    return;
  }
  QWidget* root = d.sweepRoot;
  // Once the root is gone or hidden the sweep is over, and the state is cleared for the next
  // script.
  if (!root || !root->isVisible()) {
    d.sweepArmed = false;
    d.sweepRoot = nullptr;
    return;
  }
  // Whatever is open over the root (a message box, a dialog it opened, a
  // file chooser) goes first; the code that waits for it then carries on
  // as after Cancel, and the next sweep takes the next window down.
  QWidget* open = QApplication::activeModalWidget();
  if (!open) open = root;
  std::fprintf(stderr, "ui script: the script has ended; cancelling %s, still open\n", described(open).c_str());
  // A message box ends with 0, any other dialog with kIdCancel, and other windows are closed. Each
  // sweep cancels one window and comes back 10 ms later, so nested windows unwind innermost first.
  if (auto* dialog = qobject_cast<QDialog*>(open)) dialog->done(qobject_cast<QMessageBox*>(open) ? 0 : kIdCancel);
  else open->close();
  schedule(10);
}

// A modal window over the dialog (a message box, a file dialog) takes
// every click a person makes into the dialog, and an open popup menu takes
// the first (a click beside the menu only closes it): a step for one of the
// dialog's controls cannot be done, and the script's later steps were
// written for a state that is not there, so the script ends; with
// cancelWhenDone the windows still open are then cancelled as when a
// script is used up (the menu first, as if closed without a choice).
bool coveredByAnotherWindow(const Dialog& top, std::string* why) {
  // A popup counts before a modal window; the dialog itself being the active modal window is no
  // cover.
  QWidget* covering = QApplication::activePopupWidget();
  if (!covering) covering = QApplication::activeModalWidget();
  if (!covering || covering == top.window()) return false;
  *why = described(covering) + " is open over the dialog; the script ends here";
  Driver& d = driver();
  // Dropping the remaining steps ends the script; the sweep, when wanted, is armed to close what
  // is open.
  d.steps.clear();
  if (d.sweepWhenDone) d.sweepArmed = true;
  return true;
}

// "PAGE/ID" or "ID" of the innermost modal dialog.
bool resolve(const std::string& spec, Dialog*& dialog, int& id, std::string* why) {
  Dialog* top = detail::innermostModal();
  if (!top) {
    *why = "no dialog is open";
    return false;
  }
  if (coveredByAnotherWindow(*top, why)) return false;
  size_t slash = spec.find('/');
  dialog = top;
  if (slash != std::string::npos) {
    int page;
    if (!parseInt(spec.substr(0, slash), page)) {
      *why = "'" + spec + "' is not PAGE/ID";
      return false;
    }
    // Pages are searched depth first through nested pages with a stack, and the first page with
    // the resource id wins; the top dialog's own id is never matched here.
    std::vector<Dialog*> todo = top->pages();
    dialog = nullptr;
    while (!todo.empty() && !dialog) {
      Dialog* p = todo.back();
      todo.pop_back();
      if (p->resourceId() == page) dialog = p;
      for (Dialog* q : p->pages()) todo.push_back(q);
    }
    if (!dialog) {
      *why = "the dialog has no page " + std::to_string(page);
      return false;
    }
  }
  // For "3/1004" control 1004 is looked up on page 3; for "1004" it is looked up on the top dialog
  // itself.
  if (!parseInt(spec.substr(slash == std::string::npos ? 0 : slash + 1), id)) {
    *why = "'" + spec + "' is not a control id";
    return false;
  }
  if (!dialog->item(id)) {
    *why = "dialog " + std::to_string(dialog->resourceId()) + " has no control " + std::to_string(id);
    return false;
  }
  return true;
}

bool usable(QWidget* w, std::string* why) {
  if (!w->isVisible()) {
    *why = "the control is not shown";
    return false;
  }
  if (!w->isEnabled()) {
    *why = "the control is disabled";
    return false;
  }
  return true;
}

struct KeyStroke {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

// Splits on '+', and every part but the last must be ctrl, alt or shift, case-insensitively:
// "ctrl++" gives Ctrl with the plus key, and "shift+a" gives Shift with key A.
bool parseKeys(const std::string& spec, KeyStroke& out, std::string* why) {
  std::string s = lower(trim(spec));
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t plus = s.find('+', start);
    // A '+' at the end is the plus key itself.
    if (plus == std::string::npos || plus + 1 == s.size()) {
      parts.push_back(s.substr(start));
      break;
    }
    parts.push_back(s.substr(start, plus - start));
    start = plus + 1;
  }
  out = KeyStroke();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "ctrl")
      out.modifiers |= Qt::ControlModifier;
    else if (parts[i] == "alt")
      out.modifiers |= Qt::AltModifier;
    else if (parts[i] == "shift")
      out.modifiers |= Qt::ShiftModifier;
    else {
      *why = "unknown modifier '" + parts[i] + "'";
      return false;
    }
  }
  const std::string& k = parts.back();
  static const std::pair<const char*, int> named[] = {
      {"space", Qt::Key_Space},     {"minus", Qt::Key_Minus},   {"plus", Qt::Key_Plus},
      {"equal", Qt::Key_Equal},     {"return", Qt::Key_Return}, {"enter", Qt::Key_Enter},
      {"escape", Qt::Key_Escape},   {"tab", Qt::Key_Tab},       {"backspace", Qt::Key_Backspace},
      {"delete", Qt::Key_Delete},   {"home", Qt::Key_Home},     {"end", Qt::Key_End},
      {"left", Qt::Key_Left},       {"right", Qt::Key_Right},   {"up", Qt::Key_Up},
      {"down", Qt::Key_Down},       {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},
  };
  for (const auto& [name, key] : named)
    if (k == name) out.key = key;
  // A single printable character becomes its uppercase code, which is Qt's key code for letters
  // and ASCII symbols.
  if (!out.key && k.size() == 1 && std::isprint(static_cast<unsigned char>(k[0]))) {
    out.key = std::toupper(static_cast<unsigned char>(k[0]));
  }
  if (!out.key) {
    *why = "unknown key '" + k + "'";
    return false;
  }
  // Text goes with the event only without Ctrl or Alt, so "ctrl+a" arrives as a shortcut rather
  // than a typed character.
  const bool plain = !(out.modifiers & (Qt::ControlModifier | Qt::AltModifier));
  if (plain) {
    if (out.key == Qt::Key_Space) out.text = " ";
    else if (out.key == Qt::Key_Return || out.key == Qt::Key_Enter) out.text = "\r";
    else if (out.key == Qt::Key_Escape) out.text = QString(QChar(0x1B));
    else if (out.key < 0x80) out.text = QString(QChar(k[0]));
  }
  return true;
}

// Falls back from the focused widget to the active window's focus widget and then to that window
// itself; returns null when no window is there.
QWidget* keyTarget() {
  if (QWidget* f = QApplication::focusWidget()) return f;
  QWidget* w = activeWindowOfLayer();
  return w && w->focusWidget() ? w->focusWidget() : w;
}

void sendKey(QWidget* to, const KeyStroke& k, bool down) {
  // sendEvent delivers at once, so the target's handler has run when this returns.
  QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, k.key, k.modifiers, k.text);
  QApplication::sendEvent(to, &e);
}

// A person's click into a control makes its window the active one, so the
// focus moves at once (a window shown a moment ago may not be active yet).
void focusAsAPersonDoes(QWidget* w) {
  QWidget* top = w->window();
  if (top && !top->isActiveWindow()) QApplication::setActiveWindow(top);
  w->setFocus(Qt::OtherFocusReason);
}

bool typeInto(QWidget* w, const std::string& text, std::string* why) {
  if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) {
    *why = "the control is not an edit";
    return false;
  }
  focusAsAPersonDoes(w);
  // Selecting everything first makes the typed text replace the content.
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->selectAll();
  for (char32_t ch : QString::fromStdString(text).toUcs4()) {
    QString s = QString::fromUcs4(&ch, 1);
    // Each code point goes as a press and a release; beyond ASCII the key is Key_unknown and only
    // the text carries the character.
    int key = ch < 0x80 ? std::toupper(int(ch)) : Qt::Key_unknown;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, s);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, s);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  }
  return true;
}

}  // namespace

void setScript(const std::string& script, bool cancelWhenDone) {
  Driver& d = driver();
  d.envRead = true;  // a script given here replaces the environment's
  d.steps.clear();
  d.sweepWhenDone = cancelWhenDone;
  d.sweepArmed = false;
  Dialog* open = detail::innermostModal();
  // The root is the innermost modal window at this moment; when none is open, modalRunStarted
  // takes the next dialog that runs.
  d.sweepRoot = cancelWhenDone && open ? open->window() : nullptr;
  std::string step;
  // Steps end at ';' or a newline, and the appended newline ends the last one. Empty pieces and
  // pieces starting with '#' are dropped, so "click 1; # note; wait 50" gives two steps.
  for (char c : script + "\n") {
    if (c == ';' || c == '\n') {
      std::string t = trim(step);
      if (!t.empty() && t[0] != '#') d.steps.push_back(t);
      step.clear();
    } else {
      step.push_back(c);
    }
  }
  // A pending tick of an earlier script is dropped.
  if (d.timer) d.timer->stop();
  // A script without steps leaves nothing to wait for: with cancelWhenDone
  // its window is cancelled at once.
  if (d.steps.empty() && cancelWhenDone) d.sweepArmed = true;
  // Without an open dialog nothing runs yet; modalRunStarted starts the script when a dialog's
  // loop begins.
  if ((!d.steps.empty() || d.sweepArmed) && open) schedule(0);
}

int scriptStepsLeft() { return int(driver().steps.size()); }
std::vector<std::string> scriptErrors() { return driver().errors; }
void clearScriptErrors() { driver().errors.clear(); }

ModalHook setModalHook(ModalHook hook) {
  // Returns the hook that was installed before.
  std::swap(driver().hook, hook);
  return hook;
}

namespace detail {

void modalRunStarted(Dialog& dialog) {
  Driver& d = driver();
  if (!d.envRead) {
    d.envRead = true;
    if (const char* s = std::getenv("KL_UI_SCRIPT")) setScript(s, true);
  }
  // A script given before any dialog ran takes its root from the first dialog that does.
  if (d.sweepWhenDone && !d.sweepRoot) d.sweepRoot = dialog.window();
  if (!d.steps.empty() || d.sweepArmed) schedule(0);
  if (d.hook) {
    Dialog* target = &dialog;
    // The hook runs from inside the dialog's loop once it is running. With the window as context,
    // the call is dropped if the window is destroyed first. The hook is read again when the call
    // fires, so the one installed latest is the one that runs.
    QTimer::singleShot(0, dialog.window(), [target] {
      ModalHook h = driver().hook;
      if (h) detail::guarded(target, [&] { h(*target); });
    });
  }
}

}  // namespace detail

bool runStep(const std::string& stepText, std::string* error) {
  std::string dummy;
  // error may be null; the reason then goes to a local string.
  std::string* why = error ? error : &dummy;
  const std::string step = trim(stepText);
  const size_t space = step.find(' ');
  const std::string command = lower(step.substr(0, space));
  const std::string rest = space == std::string::npos ? std::string() : trim(step.substr(space + 1));
  const std::string firstArg = rest.substr(0, rest.find(' '));
  // Everything after the first argument, with its inner spaces kept, used as typed text, a select
  // index or a slider action.
  const std::string afterFirst = rest.find(' ') == std::string::npos ? std::string() : rest.substr(rest.find(' ') + 1);
  if (!QCoreApplication::instance()) {
    *why = "there is no application object";
    return false;
  }
  // Nothing to do here; tick keeps the delay.
  if (command == "wait") return true;
  if (command == "key" || command == "keydown" || command == "keyup") {
    KeyStroke k;
    if (!parseKeys(rest, k, why)) return false;
    QWidget* to = keyTarget();
    if (!to) {
      *why = "no window has the focus";
      return false;
    }
    // A key press can close and destroy its target (Escape on a dialog), so the release goes only
    // to a target that still exists.
    QPointer<QWidget> guard(to);
    if (command != "keyup") sendKey(to, k, true);
    if (command != "keydown" && guard) sendKey(guard, k, false);
    return true;
  }
  if (command == "choose") {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    int cmd;
    if (!menu) {
      *why = "no popup menu is open";
      return false;
    }
    if (!parseInt(rest, cmd)) {
      *why = "choose needs a command number";
      return false;
    }
    for (QAction* a : menu->actions()) {
      if (a->data().toInt() == cmd && !a->isSeparator()) {
        if (!a->isEnabled()) {
          *why = "the menu item is disabled";
          return false;
        }
        // Making the item active and pressing Return triggers it as a person's choice would.
        menu->setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
        return true;
      }
    }
    *why = "the open menu has no command " + rest;
    return false;
  }
  if (command == "answer") {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    int id;
    if (!box) {
      *why = "no message box is open";
      return false;
    }
    if (!parseInt(rest, id)) {
      *why = "answer needs a button id";
      return false;
    }
    for (QAbstractButton* b : box->buttons())
      if (b->property("kl.ui.id").toInt() == id) {
        b->click();
        return true;
      }
    *why = "the message box has no button " + rest;
    return false;
  }
  if (command == "file") {
    auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!box) {
      *why = "no file dialog is open";
      return false;
    }
    // An empty file name cancels the file dialog.
    if (rest.empty()) {
      box->reject();
      return true;
    }
    const QFileInfo chosen(QString::fromStdString(rest));
    const bool folder = box->fileMode() == QFileDialog::Directory;
    // The path must exist, and must be a folder exactly when the dialog picks folders.
    if (!chosen.exists() || chosen.isDir() != folder) {
      *why = "'" + rest + "' is no existing " + (folder ? "folder" : "file");
      return false;
    }
    // The choice is handed over as it stands: the dialog's own selection
    // follows its view, which loads the folder's entries in the background.
    box->setProperty(detail::kScriptedChoice, chosen.absoluteFilePath());
    static_cast<QDialog*>(box)->done(QDialog::Accepted);
    return true;
  }
  if (command == "grab") {
    QWidget* w = activeWindowOfLayer();
    if (!w || rest.empty()) {
      *why = w ? "grab needs a file name" : "no window is open";
      return false;
    }
    if (!w->grab().save(QString::fromStdString(rest), "PNG")) {
      *why = "cannot write " + rest;
      return false;
    }
    return true;
  }

  Dialog* dialog = nullptr;
  int id = 0;
  static const char* const withControl[] = {"click", "type", "settext", "select", "slide", "drag", "focus"};
  bool known = false;
  // Steps not handled above need a control; any other word is an unknown step.
  for (const char* c : withControl) known = known || command == c;
  if (!known) {
    *why = "unknown step '" + command + "'; the steps are " + stepNames();
    return false;
  }
  if (!resolve(firstArg, dialog, id, why)) return false;
  QWidget* w = dialog->item(id);
  // settext comes before the visibility and enabled checks, so hidden or disabled controls can be
  // filled too.
  if (command == "settext") {
    dialog->setItemText(id, afterFirst);
    return true;
  }
  if (!usable(w, why)) return false;
  if (command == "click") {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b) {
      *why = "the control is not a button";
      return false;
    }
    b->click();
    return true;
  }
  if (command == "type") return typeInto(w, afterFirst, why);
  if (command == "focus") {
    focusAsAPersonDoes(w);
    return true;
  }
  if (command == "select") {
    int index;
    if (!parseInt(afterFirst, index)) {
      *why = "select needs an index";
      return false;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      if (index < 0 || index >= c->count()) {
        *why = "the list has no entry " + afterFirst;
        return false;
      }
      c->setCurrentIndex(index);
      // Emitting activated as well gives the combo's listeners the signal a user's pick would.
      emit c->activated(index);
      return true;
    }
    if (auto* t = qobject_cast<QTabWidget*>(w)) {
      if (index < 0 || index >= t->count()) {
        *why = "there is no tab " + afterFirst;
        return false;
      }
      t->setCurrentIndex(index);
      return true;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
      if (index < 0 || index >= l->count()) {
        *why = "the list has no item " + afterFirst;
        return false;
      }
      l->setCurrentRow(index);
      return true;
    }
    *why = "the control has nothing to select";
    return false;
  }
  auto* s = qobject_cast<QSlider*>(w);
  if (!s) {
    *why = "the control is not a slider";
    return false;
  }
  if (command == "drag") {
    int position;
    if (!parseInt(afterFirst, position)) {
      *why = "drag needs a position";
      return false;
    }
    // Holding the slider down around the move makes it count as a drag by the user rather than a
    // plain value change.
    s->setSliderDown(true);
    s->setSliderPosition(position);
    s->setSliderDown(false);
    return true;
  }
  static const std::pair<const char*, QAbstractSlider::SliderAction> actions[] = {
      {"lineup", QAbstractSlider::SliderSingleStepSub}, {"linedown", QAbstractSlider::SliderSingleStepAdd},
      {"pageup", QAbstractSlider::SliderPageStepSub},   {"pagedown", QAbstractSlider::SliderPageStepAdd},
      {"home", QAbstractSlider::SliderToMinimum},       {"end", QAbstractSlider::SliderToMaximum},
  };
  // Remaining steps (slide) name an action case-insensitively, so "slide 1010 pagedown" triggers
  // SliderPageStepAdd.
  for (const auto& [name, action] : actions)
    if (lower(afterFirst) == name) {
      s->triggerAction(action);
      return true;
    }
  *why = "unknown slider action '" + afterFirst + "'";
  return false;
}

// Saves the given dialog's window as a PNG, unlike the grab step, which takes the active window.
bool grabToFile(const Dialog& dialog, const std::string& path, std::string* error) {
  QWidget* w = dialog.window();
  if (!w) {
    if (error) *error = "the dialog has no window";
    return false;
  }
  if (!w->grab().save(QString::fromStdString(path), "PNG")) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ui
