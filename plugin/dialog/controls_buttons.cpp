#include "plugin/dialog/controls_buttons.h"

#include "platform/ui/menu.h"
#include "platform/ui/resources.h"

namespace plugin {

bool CMenuButton::AttachMenu(int menuId) {
  menuId_ = 0;
  const ui::MenuTemplate* m = ui::findMenuResource(menuId);
  if (!m || m->items.empty() || m->items.front().popup.empty()) return false;
  menuId_ = menuId;
  return true;
}

bool CMenuButton::OnClicked() {
  if (menuId_ && dialog()) {
    const ui::Rect r = screenRect();
    ui::trackPopupMenu(menuId_, ui::Point{r.left, r.bottom}, *dialog());
  }
  return true;  // the click is the button's own: it is no command of the dialog
}

void CListCtrlNoHS::onAttached() {
  ui::ListView::onAttached();
  setHorizontalScrollBar(false);
}

}  // namespace plugin
