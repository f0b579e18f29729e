/*
 * Two small modal dialogs for presets: one takes a name and a description, the other a link. Each
 * OnOK pulls the fields and validates them; on failure it shows a message and keeps the dialog
 * open. Otherwise it writes the normalized values back to the controls and its public fields
 * before closing with OK.
 */
#include "plugin/dialog_preset_boxes.h"

#include "platform/win/msgbox.h"
#include "plugin/dialog_resources.h"
#include "plugin/plugin_app.h"

namespace plugin {

namespace {

// The framework's length check of a field: the message, and the dialog stays.
bool withinLength(ui::Dialog& d, int id, const std::string& text, size_t limit) {
  // Example: with limit 5, "abcdef" (6 characters) fails and focus returns to the field that is
  // too long.
  if (text.size() <= limit) return true;
  d.MessageBox("Enter no more than " + std::to_string(limit) + " characters.", kAppName, win::kMbOk);
  d.setFocusTo(id);
  return false;
}

}  // namespace

CSavePresetDlg::CSavePresetDlg() : ui::Dialog(kIddSavePreset) { ensureDialogResources(); }

bool CSavePresetDlg::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CSavePresetDlg::DoDataExchange(ui::DataExchange& dx) {
  dx.text(kIdcPresetName, presetName);
  dx.text(kIdcPresetDescription, description);
}

void CSavePresetDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (!withinLength(*this, kIdcPresetName, presetName, kMaxName) ||
      !withinLength(*this, kIdcPresetDescription, description, kMaxDescription))
    return;
  // Length is checked on the raw text, then the cleaned name replaces it; a name that cleans to
  // empty is refused.
  const std::string cleaned = cleanPresetName(presetName);
  if (cleaned.empty()) {
    MessageBox(kPresetNameMissingText, kAppName, win::kMbOk);
    return;
  }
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
  // The normalized link replaces the typed one; checked keeps the whole parse result for the
  // caller.
  link = out.link;
  checked = out;
  UpdateData(false);
  EndDialog(ui::kIdOk);
}

}  // namespace plugin
