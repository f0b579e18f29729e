// How dialogs open and run: the modal stack, the live dialogs, handler
// failures, DoModal and EndDialog, and pages created inside another window.
#include <QDialog>
#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"

namespace ui {

namespace detail {

// Dialogs whose DoModal is inside exec, the innermost last; guarded() sends a handler's failure to
// the last one.
std::vector<Dialog*>& modalStack() {
  static std::vector<Dialog*> s;
  return s;
}

// Read here from the back, so later entries are tried first as owners.
std::vector<Dialog*>& liveDialogs() {
  static std::vector<Dialog*> s;
  return s;
}

// The first handler failure that came while no modal run was going; the next DoModal rethrows it
// before building anything.
std::exception_ptr& strayFailure() {
  static std::exception_ptr e;
  return e;
}

// The property holds the Dialog's address as an integer; the walk stops at the first window, so a
// widget never finds a dialog beyond its own top-level window.
Dialog* dialogOfWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kDialogProperty);
    if (v.isValid()) return reinterpret_cast<Dialog*>(v.value<quintptr>());
    if (w->isWindow()) return nullptr;
  }
  return nullptr;
}

Dialog* innermostModal() { return modalStack().empty() ? nullptr : modalStack().back(); }

// Without a modal run, the last visible live dialog that is not a page owns new boxes; nullptr
// when none is shown.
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
    // Only the first failure of a run is kept; ending the window with kModalFailed makes exec
    // return so DoModal can rethrow it.
    if (Dialog* run = innermostModal()) {
      Dialog::Impl& impl = run->impl();
      if (!impl.failure) impl.failure = std::current_exception();
      if (impl.modalWindow) impl.modalWindow->done(kModalFailed);
    } else if (!strayFailure()) {
      strayFailure() = std::current_exception();
    }
  }
}

}  // namespace detail

using detail::modalStack;
using detail::liveDialogs;
using detail::strayFailure;

bool windowShown() {
  for (Dialog* d : liveDialogs())
    if (d->window() && d->window()->isVisible()) return true;
  return false;
}

int Dialog::DoModal() {
  ensureApplication();
  if (d_->window) throw UiError("Dialog " + std::to_string(d_->resourceId) + " is already open");
  if (std::exception_ptr stray = strayFailure()) {
    strayFailure() = nullptr;
    std::rethrow_exception(stray);
  }
  // From here the Cleanup guard destroys the window on every way out, including a throw from
  // OnInitDialog or a rethrown failure.
  d_->build(nullptr);
  struct Cleanup {
    Impl& impl;
    ~Cleanup() { impl.destroyWindow(); }
  } cleanup{*d_};
  // EndDialog called from OnInitDialog records its code here; the dialog then returns it without
  // ever being shown.
  d_->endedBeforeRun.reset();
  d_->failure = nullptr;
  OnInitDialog();
  if (d_->endedBeforeRun) return *d_->endedBeforeRun;
  if (d_->placementBeforeShow && d_->placementBeforeShow->showCommand == kShowMaximized)
    d_->modalWindow->setWindowState(Qt::WindowMaximized);
  d_->placementBeforeShow.reset();
  // Pushed before exec so failures inside the run reach this dialog, and removed by value
  // afterwards, not popped.
  modalStack().push_back(this);
  d_->running = true;
  detail::modalRunStarted(*this);
  int code = d_->modalWindow->exec();
  d_->running = false;
  auto& stack = modalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  // Rethrown only after the stack is restored, so an outer run is the innermost again.
  if (std::exception_ptr failure = d_->failure) {
    d_->failure = nullptr;
    std::rethrow_exception(failure);
  }
  return code;
}

void Dialog::EndDialog(int code) {
  // Before the run starts the code is kept for DoModal to return; during it, done() ends exec with
  // it.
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
  // Registered with the owner before building; on failure the page is taken out again, its window
  // destroyed and deleted, and the exception passed on.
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
  // Shown only once OnInitDialog has returned without throwing.
  d_->window->show();
}

}  // namespace ui
