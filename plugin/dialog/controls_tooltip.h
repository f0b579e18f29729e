// Popup help of a dialog or tab page: a tooltip pair (the owner and the
// kit's tooltip) and the three helpers that set it up, fill it from a table
// of control and string ids, and destroy it.
#pragma once

#include "platform/ui/tooltip.h"
#include "plugin/dialog/dialog_resources.h"

namespace plugin {

struct TooltipPair {
  ui::Dialog* owner = nullptr;
  ui::ToolTip tip;
};

// The kit's balloon tooltip for the dialog's window, with the blue gradient
// background and the delays of the plug-in's popup help.
void SetupToolTip(TooltipPair& pair, ui::Dialog& dialog);
// Replaces the tools with the table's (each control with the text of its
// string resource); returns count (0 for count <= 0). Without owner nothing
// is added and count is returned.
int AddToolTips(TooltipPair& pair, int count, const ToolEntry* table);
void DestroyToolTip(TooltipPair& pair);

}  // namespace plugin
