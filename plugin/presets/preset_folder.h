// Where the installed files are: the machine-wide install path names the
// presets folder, the etc folder and the user's guide.
#pragma once

#include <string>

namespace plugin {

struct InstallFolders {
  std::string presets;  // ends with '/'
  std::string etc;      // ends with '/'
  std::string guide;    // the user's guide file
};

// From the install path P: P + "Presets/" when P ends with '/', else
// P + "/Presets/"; the same for "etc/" and "Docs/UsersGuide.pdf".
InstallFolders installFoldersOf(const std::string& installPath);

enum class InstallPathRead {
  Ok,
  NoKey,    // the dialog shows kInstallKeyMissingText, then also kInstallValueMissingText
  NoValue,  // the dialog shows kInstallValueMissingText
};
constexpr const char* kInstallKeyMissingText = "Error: cannot open registry";
constexpr const char* kInstallValueMissingText = "Error: cannot read regitry";

// The default value of the machine-wide install path key (kInstallPathKey);
// an empty value counts as none.
InstallPathRead readInstallPath(std::string& installPath);

}  // namespace plugin
