// What a Dialog hands to the control objects attached to its widgets:
// notifications, typed text, mouse presses on buttons and lost captures.
// Apart from dialog.cpp, so the dialog's own life needs no control class.
#include <QSlider>

#include "platform/ui/controls.h"
#include "platform/ui/detail.h"
#include "platform/ui/dialog_impl.h"

namespace ui {

void Dialog::Impl::notify(const Notify& n) {
  detail::guarded(&self, [&] {
    Control* c = control(n.id);
    if (n.code == NotifyCode::HScroll || n.code == NotifyCode::VScroll) {
      if (!self.OnNotify(n) && c) c->OnReflect(n);
      return;
    }
    if (c && c->OnReflect(n)) return;
    self.OnNotify(n);
  });
}

void Dialog::Impl::sendSliderEnd(int id) {
  if (!sliderEndPending.erase(id)) return;
  auto* s = qobject_cast<QSlider*>(widget(id));
  if (!s) return;
  Notify n;
  n.id = id;
  n.code = s->orientation() == Qt::Vertical ? NotifyCode::VScroll : NotifyCode::HScroll;
  n.scrollCode = kScrollEnd;
  n.position = s->sliderPosition();
  notify(n);
}

bool Dialog::Impl::typedIntoEdit(int id, const std::u32string& text) {
  Edit* edit = dynamic_cast<Edit*>(control(id));
  if (!edit) return true;
  bool accepted = true;
  detail::guarded(&self, [&] {
    for (char32_t ch : text) {
      if (ch < 0x20 || ch == 0x7F) continue;  // control keys always pass
      if (!edit->OnChar(ch)) accepted = false;
    }
    if (!accepted) edit->OnBadInput();
  });
  return accepted;
}

void Dialog::Impl::mouseOnButton(int id, bool down) {
  if (down)
    buttonsHeld.insert(id);
  else
    buttonsHeld.erase(id);
  Button* button = dynamic_cast<Button*>(control(id));
  if (!button) return;
  detail::guarded(&self, [&] {
    if (down)
      button->OnLeftDown();
    else
      button->OnLeftUp();
  });
}

void Dialog::Impl::buttonCaptureLost(int id) {
  if (!buttonsHeld.erase(id)) return;
  Button* button = dynamic_cast<Button*>(control(id));
  if (!button) return;
  detail::guarded(&self, [&] { button->OnCaptureLost(); });
}

}  // namespace ui
