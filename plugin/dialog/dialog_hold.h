// CUpDownButton, "View Original Image" (1016): while it is held down, and
// while the space bar is, the preview shows the unfiltered input. The one
// `held` flag serves both; the dialog's pages reach it through the dialog
// (MyMFCDialog::holdButton) and hand their space-bar keys to onSpaceBar.
#pragma once

#include <functional>

#include "platform/ui/controls.h"

namespace plugin {

class CUpDownButton : public ui::Button {
 public:
  bool held = false;
  // Shows the preview again after `held` changed; set by the dialog's start-up.
  std::function<void()> showPreview;

  // The space bar without modifiers: down holds, up lets go, and the
  // preview is shown again; auto-repeated presses change nothing. True when
  // the key was the space bar (it is then swallowed).
  bool onSpaceBar(const ui::KeyMessage& message);
  // Lets go without a release (the dialog lost the focus, the run ended).
  void release();

 protected:
  void OnLeftDown() override;
  void OnLeftUp() override;
  void OnCaptureLost() override { release(); }

 private:
  void set(bool on);
};

}  // namespace plugin
