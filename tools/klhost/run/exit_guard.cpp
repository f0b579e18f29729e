#include "tools/klhost/run/exit_guard.h"

#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "tools/klhost/process/address_space.h"
#include "tools/klhost/process/quoted.h"
#include "tools/klhost/process/signals.h"
#include "tools/klhost/run/exit_codes.h"

namespace klhost {

namespace {

std::atomic<int> gGuards{0};
// A thread that could not be created for want of memory or under a limit
// on processes (EAGAIN, ENOMEM) while a guard lives: what the OpenMP
// runtime ends the program for.
std::atomic<bool> gThreadsRanShort{false};

// The handler's lines, made beforehand (memory may be short when it runs),
// each cut where the exit status goes: one for an exit after a thread could
// not start, one for any other. Two sets, so a step that changes never
// shows the handler half a line.
struct Line {
  char before[PATH_MAX + 256];
  char after[64];
};
struct Lines {
  Line threadsRanShort, other;
};
Lines gLines[2];
std::atomic<const Lines*> gShown{nullptr};
// Set by the handler's first call.
std::atomic<bool> gRan{false};

void writeText(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Async-signal-safe: no allocation, no locale.
void writeStatus(int status) {
  char digits[16];
  char* p = digits + sizeof digits;
  *--p = '\0';
  unsigned value = status < 0 ? 0u - unsigned(status) : unsigned(status);
  do *--p = char('0' + value % 10); while (value /= 10);
  if (status < 0) *--p = '-';
  writeText(p);
}

// Run by exit with its status; the first call ends the process while a
// guard lives.
void onExit(int status, void*) {
  if (gRan.exchange(true) || gGuards.load() == 0) return;
  removeHeldTemporariesForGood();
  if (const Lines* lines = gShown.load()) {
    const Line& line = gThreadsRanShort ? lines->threadsRanShort : lines->other;
    writeText(line.before);
    writeStatus(status);
    writeText(line.after);
  }
  _exit(kExitFailed);
}

// The definition of `name` that this program's own replaces: a
// sanitizer's (which passes the call on to the C library) or else the C
// library's. A shared sanitizer runtime (GCC's libasan) comes before the C
// library, so the next definition past the program is its own. A static
// one (clang's) is part of the program and defines the name weakly, so
// this program's replaces it there: its interceptor is found by the name
// the runtime exports it under, __interceptor_NAME (clang 14's) or
// ___interceptor_NAME (later ones'). A runtime that names it otherwise is
// passed by: the C library's is found, and the sanitizer does not see the
// call (for pthread_create, not the thread).
void* nextDefinition(const char* name) {
  for (const char* prefix : {"__interceptor_", "___interceptor_"})
    if (void* sanitizer = dlsym(RTLD_DEFAULT, (std::string(prefix) + name).c_str())) return sanitizer;
  return dlsym(RTLD_NEXT, name);
}

using AtExit = int (*)(void (*)(void*), void*, void*);

AtExit nextAtExit() {
  static const AtExit next = reinterpret_cast<AtExit>(nextDefinition("__cxa_atexit"));
  return next;
}

// With on_exit, which passes the handler the exit status, and tied to no
// library: unloading one never runs it.
void registerHandler() { (void)on_exit(&onExit, nullptr); }

// The handler's line around the exit status. Under an address-space limit
// (`addressLimit`, 0: none) a thread's stack is what runs short first.
std::pair<std::string, std::string> textAroundTheStatus(const std::string& file, const std::string& task,
                                                         bool threadsRanShort, uint64_t addressLimit) {
  const std::string where = "klhost: " + (file.empty() ? "" : printable(file) + ": ");
  const std::string ended = "a library of the plug-in ended the program (exit status ";
  const std::string after = "), no output written\n";
  if (threadsRanShort && addressLimit)
    return {where + "the address-space limit (ulimit -v) of " + gibText(addressLimit) +
                " GiB (or a limit on processes) leaves no room to start a thread to " + task + "; " + ended,
            after};
  if (threadsRanShort)
    return {where + "not enough memory (or a limit on processes) to start a thread to " + task + "; " + ended, after};
  return {where + "cannot " + task + ": " + ended, after};
}

void copyLine(Line& line, const std::string& file, const std::string& task, bool threadsRanShort) {
  const uint64_t limit = addressSpaceLimit();
  std::pair<std::string, std::string> text = textAroundTheStatus(file, task, threadsRanShort, limit);
  if (text.first.size() >= sizeof line.before) text = textAroundTheStatus("", task, threadsRanShort, limit);  // a path too long to quote
  std::memcpy(line.before, text.first.c_str(), text.first.size() + 1);
  std::memcpy(line.after, text.second.c_str(), text.second.size() + 1);
}

}  // namespace

std::string unexpectedExitText(const std::string& file, const std::string& task, int status, bool threadsRanShort,
                               uint64_t addressLimit) {
  const std::pair<std::string, std::string> text = textAroundTheStatus(file, task, threadsRanShort, addressLimit);
  return text.first + std::to_string(status) + text.second;
}

ExitGuard::ExitGuard(const std::string& file, const std::string& task) {
  static const bool registered = (registerHandler(), true);
  (void)registered;
  setStep(file, task);
  if (gGuards++ == 0) gThreadsRanShort = false;
}

ExitGuard::~ExitGuard() { --gGuards; }

void ExitGuard::setStep(const std::string& file, const std::string& task) {
  Lines* next = gShown.load() == &gLines[0] ? &gLines[1] : &gLines[0];
  copyLine(next->threadsRanShort, file, task, true);
  copyLine(next->other, file, task, false);
  gShown = next;
}

}  // namespace klhost

// Every exit handler of the program and of the libraries it loads comes
// here (the compiler's registrations of static objects, atexit): while a
// guard lives, the guard's handler goes after it, so it runs first.
extern "C" __attribute__((visibility("default"))) int __cxa_atexit(void (*handler)(void*), void* argument,
                                                                  void* library) noexcept {
  const int result = klhost::nextAtExit()(handler, argument, library);
  if (result == 0 && klhost::gGuards.load() > 0) klhost::registerHandler();
  return result;
}

// Every thread of the program and of its libraries starts here: a creation
// that fails for want of memory or under a limit on processes is noted, so
// an exit that follows it (the OpenMP runtime's) is said with its cause.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                    void* (*start)(void*), void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(klhost::nextDefinition("pthread_create"));
  const int error = next(thread, attributes, start, argument);
  if ((error == EAGAIN || error == ENOMEM) && klhost::gGuards.load() > 0) klhost::gThreadsRanShort = true;
  return error;
}
