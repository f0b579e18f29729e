/*
 * Every change to `held` goes through set, which shows the preview again; the mouse, the space bar
 * and release all use it.
 */
#include "plugin/dialog/dialog_hold.h"

namespace plugin {

void CUpDownButton::set(bool on) {
  held = on;
  if (showPreview) showPreview();
}

void CUpDownButton::OnLeftDown() { set(true); }

void CUpDownButton::OnLeftUp() { set(false); }

void CUpDownButton::release() {
  if (held) set(false);
}

bool CUpDownButton::onSpaceBar(const ui::KeyMessage& m) {
  if (m.key != ui::kKeySpace || (m.modifiers & ~ui::kModKeypad) != ui::kModNone) return false;
  // Auto-repeats still return true, so they are swallowed without changing `held`.
  if (!m.autoRepeat) set(m.down);
  return true;
}

}  // namespace plugin
