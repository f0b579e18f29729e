#include "tools/klhost/exit_guard.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tools/klhost/host_run.h"
#include "tools/klhost/signals.h"

namespace klhost {

const char kUnexpectedExitMessage[] = "klhost: a library of the plug-in ended the program during the run; no output written\n";

namespace {

std::atomic<int> gGuards{0};

void onExit() {
  if (gGuards.load() == 0) return;
  removeHeldTemporaries();
  ssize_t ignored = ::write(STDERR_FILENO, kUnexpectedExitMessage, std::strlen(kUnexpectedExitMessage));
  (void)ignored;
  _exit(kExitFailed);
}

}  // namespace

ExitGuard::ExitGuard() {
  static const bool registered = std::atexit(&onExit) == 0;
  (void)registered;
  ++gGuards;
}

ExitGuard::~ExitGuard() { --gGuards; }

}  // namespace klhost
