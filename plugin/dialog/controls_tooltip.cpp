/*
 * Sets up, fills and tears down a dialog's balloon tooltip. AddToolTips adds tools only after
 * SetupToolTip has set the owner, and DestroyToolTip clears the owner again.
 */
#include "plugin/dialog/controls_tooltip.h"

#include "platform/ui/resources.h"

namespace plugin {

void SetupToolTip(TooltipPair& pair, ui::Dialog& dialog) {
  pair.owner = &dialog;
  pair.tip.create(dialog, ui::kToolTipBalloon);
  pair.tip.setEffect(13, 5, 0xAAD5FF, 0x8CC6FF, 0x2291FF);  // (170,213,255), (140,198,255), (34,145,255)
  pair.tip.setDelay(ui::kToolTipDelayAutoPop, 10000);
  pair.tip.setDelay(ui::kToolTipDelayFadeOut, 30);
  pair.tip.setDelay(ui::kToolTipDelayInitial, 750);
}

int AddToolTips(TooltipPair& pair, int count, const ToolEntry* table) {
  if (count <= 0) return 0;
  if (!pair.owner || !table) return count;
  // Clearing the tools first makes a repeated call replace the set instead of adding duplicates.
  pair.tip.removeAllTools();
  for (int i = 0; i < count; ++i) pair.tip.addTool(table[i].controlId, ui::loadString(table[i].stringId));
  return count;
}

void DestroyToolTip(TooltipPair& pair) {
  pair.tip.destroy();
  pair.owner = nullptr;
}

}  // namespace plugin
