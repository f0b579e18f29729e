// Window tests run without a screen: Qt's offscreen platform, chosen before
// any application object exists (this header's static initialiser), with
// one screen of a known size, kOffscreenScreen (its area for windows is all
// of it), in place of the platform's own 800 x 600. The screen is described
// in a file of this program's own, removed when it ends.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/ui.h"

namespace kltest {

inline constexpr ui::Rect kOffscreenScreen{0, 0, 2560, 1600};

// The file that describes the screen; written once for the program.
inline const std::string& offscreenScreenFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/kl-screen-XXXXXX";
    const std::string json = "{\"screens\": [{\"name\": \"test\", \"x\": " + std::to_string(kOffscreenScreen.left) +
                             ", \"y\": " + std::to_string(kOffscreenScreen.top) +
                             ", \"width\": " + std::to_string(kOffscreenScreen.width()) +
                             ", \"height\": " + std::to_string(kOffscreenScreen.height()) +
                             ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n";
    const int fd = mkstemp(name.data());
    const bool written = fd >= 0 && write(fd, json.data(), json.size()) == ssize_t(json.size());
    if (fd >= 0) close(fd);
    if (!written) {
      // Without it every window test would run on another screen.
      std::perror(("offscreen.h: cannot describe the tests' screen in " + name).c_str());
      std::abort();
    }
    return name;
  }();
  return path;
}

inline bool useOffscreenWindows() {
  const std::string& screen = offscreenScreenFile();
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
  [[maybe_unused]] static const int removedAtExit = std::atexit([] { unlink(offscreenScreenFile().c_str()); });
  return true;
}

[[maybe_unused]] static const bool kOffscreenWindows = useOffscreenWindows();

}  // namespace kltest
