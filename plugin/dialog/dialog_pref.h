// CDialgPref, the preference dialog (resource 1021, "Preference"): popup
// help and faster panning as check boxes, and the stored skin number that
// no control shows.
#pragma once

#include "platform/ui/dialog.h"

namespace plugin {

class CDialgPref : public ui::Dialog {
 public:
  CDialgPref();

  int skin = 1;
  int popupHelp = 1;  // check box 1020
  int fastPan = 0;    // check box 1024

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
};

}  // namespace plugin
