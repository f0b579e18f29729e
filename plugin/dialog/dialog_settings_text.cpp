/*
 * Shows a text in a read-only edit: OnInitDialog pushes text into the edit through DoDataExchange,
 * and the copy button selects all of it, copies it and closes through OnOK.
 */
#include "plugin/dialog/dialog_settings_text.h"

#include "plugin/dialog/dialog_resources.h"

namespace plugin {

CDiagParam::CDiagParam(std::string t) : ui::Dialog(kIddSettingsText), text(std::move(t)) { ensureDialogResources(); }

bool CDiagParam::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDiagParam::DoDataExchange(ui::DataExchange& dx) {
  dx.control(kIdcSettingsText, textEdit);
  dx.text(kIdcSettingsText, text);
}

bool CDiagParam::OnCommand(int id) {
  if (id != kIdcCopyAndClose) return ui::Dialog::OnCommand(id);
  textEdit.selectAll();
  textEdit.scrollCaret();
  textEdit.copy();
  OnOK();
  return true;
}

}  // namespace plugin
