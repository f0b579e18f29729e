// CDiagParam, the dialog that shows the settings text (resource 1012,
// "Parameter Setting") so the user can copy it and share a look.
#pragma once

#include <string>

#include "platform/ui/controls.h"

namespace plugin {

class CDiagParam : public ui::Dialog {
 public:
  explicit CDiagParam(std::string text);

  ui::Edit textEdit;  // edit 1084
  std::string text;   // exchanged with edit 1084

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id) override;
};

}  // namespace plugin
