// Window tests run without a screen: Qt's offscreen platform, chosen before
// any application object exists (this header's static initialiser).
#pragma once

#include <cstdlib>

namespace kltest {

inline bool useOffscreenWindows() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

[[maybe_unused]] static const bool kOffscreenWindows = useOffscreenWindows();

}  // namespace kltest
