// What the benchmarks of the real dialog share: the clock they time with,
// a turn of the event loop, and settings of their own.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/application.h"

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// One turn of the event loop and a breath; its length in milliseconds.
inline double turnOfTheLoop() {
  const Clock::time_point turn = Clock::now();
  ui::processEvents();
  const double took = msSince(turn);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return took;
}

// A temporary folder made the home of the user's and the machine's
// settings, the dialog offscreen unless a window system is asked for.
inline std::string benchSettingsFolder() {
  char pattern[] = "/tmp/klbench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("KL_MACHINE_SETTINGS_DIR", dir.c_str(), 1);
  return dir;
}
