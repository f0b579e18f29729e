// Small control classes of the main dialog: CMenuButton, a push button that
// pops up a menu below itself, and CListCtrlNoHS, a list view that never
// shows a horizontal scroll bar.
#pragma once

#include "platform/ui/controls.h"

namespace plugin {

class CMenuButton : public ui::Button {
 public:
  // Any menu attached before is dropped; false (and no menu) when the
  // plug-in has no menu resource with this id.
  bool AttachMenu(int menuId);
  int menuId() const { return menuId_; }

 protected:
  // Tracks the first popup of the menu at the button's bottom-left corner,
  // owned by the button's dialog, which then gets the chosen command.
  bool OnClicked() override;

 private:
  int menuId_ = 0;
};

class CListCtrlNoHS : public ui::ListView {
 protected:
  void onAttached() override;
};

}  // namespace plugin
