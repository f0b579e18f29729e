// The dialog's icon (resource 1015): a small painted picture of our own,
// drawn in code so that no image file has to travel with the plug-in.
#pragma once

#include "platform/ui/icon.h"

namespace plugin {

constexpr int kIconMain = 1015;
constexpr int kIconSize = 32;

ui::IconResource dialogIcon();

}  // namespace plugin
