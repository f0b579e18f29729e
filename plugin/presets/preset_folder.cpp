/*
 * Finds the installed folders from the machine-wide install path held in the settings store.
 */
#include "plugin/presets/preset_folder.h"

#include "platform/win/settings_store.h"
#include "plugin/core/product_info.h"

namespace plugin {

InstallFolders installFoldersOf(const std::string& installPath) {
  // "C:/K" and "C:/K/" both give C:/K/Presets/.
  const std::string base = !installPath.empty() && installPath.back() == '/' ? installPath : installPath + "/";
  return {base + "Presets/", base + "etc/", base + "Docs/" + "UsersGuide.pdf"};
}

InstallPathRead readInstallPath(std::string& installPath) {
  using win::SettingsHive;
  if (!win::settingsKeyExists(SettingsHive::LocalMachine, kInstallPathKey)) return InstallPathRead::NoKey;
  auto value = win::settingsReadString(SettingsHive::LocalMachine, kInstallPathKey, "");
  // A failed read and an empty value both give NoValue; installPath is written only on Ok.
  if (!value || value->empty()) return InstallPathRead::NoValue;
  installPath = *value;
  return InstallPathRead::Ok;
}

}  // namespace plugin
