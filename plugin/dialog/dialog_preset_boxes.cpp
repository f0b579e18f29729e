/*
 * Holds the preset save dialog and the link-import dialog. Each one writes its fields into its
 * controls at start. On OK it reads them back and checks them, then either writes the checked
 * value back and ends with OK, or shows a message and stays open.
 */
#include "plugin/dialog/dialog_preset_boxes.h"

#include "platform/win/msgbox.h"
#include "plugin/core/plugin_app.h"
#include "plugin/dialog/dialog_resources.h"

namespace plugin {

CSavePresetDlg::CSavePresetDlg() : ui::Dialog(kIddSavePreset) { ensureDialogResources(); }

bool CSavePresetDlg::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CSavePresetDlg::DoDataExchange(ui::DataExchange& dx) {
  dx.text(kIdcPresetName, presetName);
  // Each maxChars follows its text exchange, so the fields stop at kMaxName and kMaxDescription
  // characters.
  dx.maxChars(kIdcPresetName, presetName, kMaxName);
  dx.text(kIdcPresetDescription, description);
  dx.maxChars(kIdcPresetDescription, description, kMaxDescription);
}

void CSavePresetDlg::OnOK() {
  if (!UpdateData(true)) return;
  const std::string cleaned = cleanPresetName(presetName);
  if (cleaned.empty()) {
    MessageBox(kPresetNameMissingText, kAppName, win::kMbOk);
    return;
  }
  // Only the cleaned name is kept in presetName.
  presetName = cleaned;
  UpdateData(false);
  EndDialog(ui::kIdOk);
}

CDiagImportURL::CDiagImportURL() : ui::Dialog(kIddImportLink) { ensureDialogResources(); }

bool CDiagImportURL::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDiagImportURL::DoDataExchange(ui::DataExchange& dx) { dx.text(kIdcPresetLink, link); }

void CDiagImportURL::OnOK() {
  if (!UpdateData(true)) return;
  PresetLink out;
  if (!checkPresetLink(link, out)) {
    MessageBox(kPresetLinkWrongText, kAppName, win::kMbOk);
    return;
  }
  link = out.link;
  checked = out;
  UpdateData(false);
  EndDialog(ui::kIdOk);
}

}  // namespace plugin
