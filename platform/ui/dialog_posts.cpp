// Posts to a dialog from other threads (Dialog::poster): a queued call on
// the dialog's window, made under the post box's mutex so that the window
// cannot go meanwhile (the dialog's thread takes the mutex to cut the box
// off before it destroys the window), and delivered only while the box
// still names that window (a top-level window closed during its run is
// deleted later, and could still be sent what waits for it).
#include <QMetaObject>
#include <memory>

#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"

namespace ui {

namespace {

void deliver(const std::shared_ptr<PostBox>& box, QObject* window, int id) {
  Dialog* dialog;
  {
    const std::lock_guard<std::mutex> lock(box->mutex);
    if (box->window != window || box->waiting.erase(id) == 0) return;
    dialog = box->dialog;
  }
  // A post made while OnPosted runs comes again.
  detail::guarded(dialog, [&] { dialog->OnPosted(id); });
}

}  // namespace

void Dialog::Impl::postTo(QObject* target) {
  const std::lock_guard<std::mutex> lock(posts->mutex);
  posts->dialog = target ? &self : nullptr;
  posts->window = target;
  posts->waiting.clear();
}

std::function<void()> Dialog::poster(int id) {
  return [box = d_->posts, id] {
    const std::lock_guard<std::mutex> lock(box->mutex);
    QObject* window = box->window;
    if (!window || !box->waiting.insert(id).second) return;
    QMetaObject::invokeMethod(window, [box, window, id] { deliver(box, window, id); }, Qt::QueuedConnection);
  };
}

}  // namespace ui
