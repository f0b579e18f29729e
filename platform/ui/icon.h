// Window icons: pictures registered by number, as the other resources are,
// and set on a dialog's window as its big and small icon.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/dialog.h"

namespace ui {

struct IconResource {
  int id = 0;
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // width x height, top row first, 0xAARRGGBB
};

// Registering a number again replaces the icon; one whose pixel count does
// not match its size is not registered.
void addIconResource(IconResource icon);
const IconResource* findIconResource(int id);

// False when the dialog has no window or the icon is not registered.
bool setDialogIcon(Dialog& dialog, int iconId);

}  // namespace ui
