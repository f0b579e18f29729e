#include "tools/klhost/exit_guard.h"

#include <dlfcn.h>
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

void onExit(void*) {
  if (gRan.exchange(true) || gGuards.load() == 0) return;
  removeHeldTemporariesForGood();
  if (const char* text = gShown.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
  }
  _exit(kExitFailed);
}

using AtExit = int (*)(void (*)(void*), void*, void*);

// The C library's registration (or a sanitizer's in front of it).
AtExit nextAtExit() {
  static const AtExit next = reinterpret_cast<AtExit>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  return next;
}

// Not tied to a library (no handle): unloading one never runs it.
void registerHandler() {
  (void)nextAtExit()(&onExit, nullptr, nullptr);
}

}  // namespace

std::string unexpectedExitText(const std::string& file, const std::string& task) {
  return "klhost: " + (file.empty() ? "" : file + ": ") + "not enough memory (or a limit on processes) to " + task +
         "; a library of the plug-in ended the program, no output written\n";
}

ExitGuard::ExitGuard(const std::string& file, const std::string& task) {
  static const bool registered = (registerHandler(), true);
  (void)registered;
  setStep(file, task);
  ++gGuards;
}

ExitGuard::~ExitGuard() { --gGuards; }

void ExitGuard::setStep(const std::string& file, const std::string& task) {
  char* next = gShown.load() == gText[0] ? gText[1] : gText[0];
  std::string text = unexpectedExitText(file, task);
  if (text.size() >= sizeof gText[0]) text = unexpectedExitText("", task);  // a path too long to quote
  std::memcpy(next, text.c_str(), text.size() + 1);
  gShown = next;
}

}  // namespace klhost

// Every exit handler of the program and of the libraries it loads comes
// here (the compiler's registrations of static objects, atexit): while a
// guard lives, the guard's handler goes after it, so it runs first.
extern "C" __attribute__((visibility("default"))) int __cxa_atexit(void (*handler)(void*), void* argument,
                                                                  void* library) noexcept {
  const int result = klhost::nextAtExit()(handler, argument, library);
  if (result == 0 && handler != &klhost::onExit && klhost::gGuards.load() > 0) klhost::registerHandler();
  return result;
}
