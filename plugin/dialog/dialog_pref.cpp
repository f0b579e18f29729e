/*
 * Preference dialog whose two check boxes exchange with popupHelp and fastPan; OnInitDialog writes
 * the fields into the controls first.
 */
#include "plugin/dialog/dialog_pref.h"

#include "plugin/dialog/dialog_resources.h"

namespace plugin {

CDialgPref::CDialgPref() : ui::Dialog(kIddPreference) { ensureDialogResources(); }

bool CDialgPref::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialgPref::DoDataExchange(ui::DataExchange& dx) {
  dx.check(kIdcPrefPopupHelp, popupHelp);
  dx.check(kIdcPrefFastPan, fastPan);
}

}  // namespace plugin
