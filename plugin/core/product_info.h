// The plug-in's version and the addresses and settings keys that several
// services share (settings text, preset files, update check, placement).
#pragma once

#include <string>

namespace plugin {

constexpr int kVersionMajorNumber = 2;
constexpr int kVersionMinorNumber = 0;
constexpr int kVersionRevisionNumber = 3;

// "2.0.3", as the preset files and the trace write it.
inline std::string versionText() {
  return std::to_string(kVersionMajorNumber) + "." + std::to_string(kVersionMinorNumber) + "." +
         std::to_string(kVersionRevisionNumber);
}

// The maker's web server. The product's information page is the second
// line of the settings text; the update file sits on the same server.
constexpr const char* kProductWebPage = "http://www.kelvanestudio.example/kelvanedravel2/";
constexpr const char* kUpdateServerHost = "www.kelvanestudio.example";
constexpr const char* kUpdateFilePath = "/updates/kelvanedravel2.txt";

// Settings store keys: the product key of the current user (preferences,
// placement, update server), and the machine-wide one of the install path.
constexpr const char* kProductKey = "SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2";
constexpr const char* kInstallPathKey = "SOFTWARE\\Kelvane Studio\\Kelvane Dravel 2\\InstallPath";
// Value under kProductKey naming the update server's host (kUpdateServerHost
// when absent).
constexpr const char* kUpdateServerValue = "UpdateServer";

}  // namespace plugin
