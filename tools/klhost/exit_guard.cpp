#include "tools/klhost/exit_guard.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "tools/klhost/host_run.h"
#include "tools/klhost/signals.h"

namespace klhost {

namespace {

std::atomic<int> gGuards{0};
// The handler's line, made beforehand: memory may be short when it runs.
// Two buffers, so a step that changes never shows the handler half a line.
char gText[2][PATH_MAX + 256];
std::atomic<const char*> gShown{nullptr};
// Set by the handler's first call.
std::atomic<bool> gRan{false};

void onExit() {
  if (gRan.exchange(true) || gGuards.load() == 0) return;
  removeHeldTemporariesForGood();
  if (const char* text = gShown.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
  }
  _exit(kExitFailed);
}

}  // namespace

std::string unexpectedExitText(const std::string& file, const std::string& task) {
  return "klhost: " + (file.empty() ? "" : file + ": ") + "not enough memory (or a limit on processes) to " + task +
         "; a library of the plug-in ended the program, no output written\n";
}

ExitGuard::ExitGuard(const std::string& file, const std::string& task) {
  static const bool registered = std::atexit(&onExit) == 0;
  (void)registered;
  setStep(file, task);
  ++gGuards;
}

ExitGuard::~ExitGuard() { --gGuards; }

void ExitGuard::registerAgain() { (void)std::atexit(&onExit); }

void ExitGuard::setStep(const std::string& file, const std::string& task) {
  char* next = gShown.load() == gText[0] ? gText[1] : gText[0];
  std::string text = unexpectedExitText(file, task);
  if (text.size() >= sizeof gText[0]) text = unexpectedExitText("", task);  // a path too long to quote
  std::memcpy(next, text.c_str(), text.size() + 1);
  gShown = next;
}

}  // namespace klhost
