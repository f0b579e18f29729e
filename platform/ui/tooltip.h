// The tooltip kit: popup help for the controls of one dialog, with a
// coloured background and its own delays. A tool is a control of the owner
// dialog and the text shown while the mouse rests on it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/dialog.h"

namespace ui {

enum : unsigned { kToolTipBalloon = 1 };
enum : int { kToolTipDelayAutoPop = 2, kToolTipDelayInitial = 3, kToolTipDelayFadeOut = 5 };

class ToolTip {
 public:
  ToolTip();
  ~ToolTip();
  ToolTip(const ToolTip&) = delete;
  ToolTip& operator=(const ToolTip&) = delete;

  // For the controls of `owner`'s window; false when it has none.
  bool create(Dialog& owner, unsigned options);
  void destroy();
  bool created() const { return owner_ != nullptr; }
  unsigned options() const { return options_; }

  // A background effect with three colours (0xRRGGBB), top to bottom.
  void setEffect(int effect, int granularity, uint32_t first, uint32_t second, uint32_t third);
  int effect() const { return effect_; }
  void setDelay(int kind, int ms);
  int delay(int kind) const;

  // False when the tooltip is not created or the owner has no such control.
  bool addTool(int controlId, const std::string& text);
  void removeAllTools();
  int toolCount() const { return int(tools_.size()); }
  // Empty when the control has no tool.
  std::string toolText(int controlId) const;
  // Shows the tip of a control as resting the mouse on it does (tests).
  bool showTool(int controlId);

  class Events;

 private:
  Dialog* owner_ = nullptr;
  unsigned options_ = 0;
  int effect_ = 0;
  int granularity_ = 0;
  uint32_t colours_[3] = {0xFFFFE1, 0xFFFFE1, 0xFFFFE1};
  std::map<int, int> delays_;
  std::map<int, std::string> tools_;
  std::unique_ptr<Events> events_;
};

}  // namespace ui
