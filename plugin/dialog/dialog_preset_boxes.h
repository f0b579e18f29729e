// The two small dialogs of the preset commands: CSavePresetDlg (1011) asks
// for a preset name and a description, CDiagImportURL (1023) for the link
// of a preset file. Their OK handlers check what was typed and keep the
// dialog open with a message when it will not do.
#pragma once

#include <string>

#include "platform/ui/dialog.h"
#include "plugin/presets/preset_import.h"

namespace plugin {

class CSavePresetDlg : public ui::Dialog {
 public:
  // The fields' limits: typing stops there.
  static constexpr int kMaxName = 32;
  static constexpr int kMaxDescription = 300;

  CSavePresetDlg();
  std::string presetName;   // edit 1021; after OK the cleaned name
  std::string description;  // edit 1022

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
};

class CDiagImportURL : public ui::Dialog {
 public:
  CDiagImportURL();
  std::string link;    // edit 1096; after OK without blanks
  PresetLink checked;  // after OK: the link and its file name

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
};

}  // namespace plugin
