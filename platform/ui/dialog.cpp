// A Dialog's life and messages: construction, commands and notifications,
// data exchange, timers, caption and message boxes. What reaches the
// control objects is dialog_controls.cpp.
#include "platform/ui/dialog.h"

#include <QDialog>
#include <QTimer>
#include <algorithm>

#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"
#include "platform/win/msgbox.h"

namespace ui {

// ---- Dialog -------------------------------------------------------------------------------

Dialog::Dialog(int resourceId) : d_(new Impl(*this, resourceId)) {}

Dialog::~Dialog() {
  // A page takes itself out of its owner's page list, so the owner's destroyWindow and findPage
  // never reach a destroyed object.
  if (d_->owner) {
    auto& p = d_->owner->d_->pages;
    p.erase(std::remove(p.begin(), p.end(), this), p.end());
    QWidget* w = d_->window;
    d_->owner = nullptr;
    d_->destroyWindow();
    delete w;
  } else {
    // A top-level dialog destroyed while its modal run is on ends that run with kIdCancel before
    // the window goes.
    if (d_->running && d_->modalWindow) d_->modalWindow->done(kIdCancel);
    d_->destroyWindow();
  }
  // Dropping the dialog from the modal stack keeps innermostModal from returning a destroyed
  // object.
  auto& stack = detail::modalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
  // Pages that outlive this dialog lose their owner pointer, so their own destructors do not touch
  // its freed page list.
  for (Dialog* page : d_->pages) page->d_->owner = nullptr;
}

int Dialog::resourceId() const { return d_->resourceId; }

// Once the window is built this is the copy build took; before that, the registered template is
// looked up on each call.
const DialogTemplate& Dialog::dialogTemplate() const {
  if (d_->window) return d_->tpl;
  const DialogTemplate* t = findDialogResource(d_->resourceId);
  if (!t) throw UiError("There is no dialog resource " + std::to_string(d_->resourceId));
  return *t;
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

// A failed save exchange leaves the dialog running with its values unsaved.
void Dialog::OnOK() {
  if (UpdateData(true)) EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

// A handler registered with onCommand comes first, so one registered for kIdOk or kIdCancel takes
// the place of OnOK or OnCancel.
bool Dialog::OnCommand(int id) {
  auto it = d_->commands.find(id);
  if (it != d_->commands.end()) {
    // The copy keeps the function alive while it runs even if it calls onCommand for its own id
    // and so destroys the map's entry.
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

// Only DataExchange::Failure becomes false; any other exception from DoDataExchange passes to the
// caller.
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

// One QTimer per id, a child of the window, is made on first use and restarted with the new
// interval on later calls; its callback goes through guarded, so an exception from OnTimer ends
// the modal run.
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

// A stopped timer stays in the map until destroyWindow clears it.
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
