// Popup menus from menu resources, and accelerator tables.
#pragma once

#include "platform/ui/dialog.h"

namespace ui {

// Shows the popup of the first item of menu resource `menuId` with its
// top-left corner at `screen`; the chosen item's command then goes to
// owner.OnCommand. Returns the command, 0 when the menu was closed without
// a choice. Throws UiError for a menu that is not registered or has no popup.
int trackPopupMenu(int menuId, Point screen, Dialog& owner);

// The command of accelerator table `tableId` for a key-down message, or 0
// (key-up messages and unknown tables give 0).
int translateAccelerator(int tableId, const KeyMessage& message);

}  // namespace ui
