/*
 * Opens targets with the desktop's handler and starts detached programs, keeping all shared state
 * (the installed handler, the request history and the started children not yet reaped) in one
 * function-local static guarded by one mutex. shellOpen records the target in the history first,
 * then calls an installed handler outside the lock, so the handler can call back into these
 * functions without deadlocking. Without a handler it goes through xdg-open under the lock. Each
 * start first reaps children that have ended with a non-blocking waitpid, so ended openers are
 * collected at a later request.
 */
#include "platform/win/shell_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <mutex>

#include "platform/win/env.h"

extern char** environ;

namespace win {

namespace {

struct State {
  std::mutex mutex;
  ShellOpenHandler handler;
  std::vector<std::string> history;
  std::vector<pid_t> children;  // started openers not yet reaped
};

State& state() {
  // Built on first use; C++ makes that initialization happen once even when threads race to it.
  static State s;
  return s;
}

// The opener may run as long as the browser it starts; it is reaped at a
// later request once it has ended, never waited for.
void reapEnded(std::vector<pid_t>& children) {
  for (size_t i = 0; i < children.size();) {
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the child still runs, and only that result
    // keeps the entry.
    const pid_t r = ::waitpid(children[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
    } else {
      // Any other result (the child reaped, or waitpid failing) drops the entry by moving the last
      // one into its place, so i is not advanced and the moved entry is checked next.
      children[i] = children.back();
      children.pop_back();
    }
  }
}

bool spawnDetached(const std::vector<std::string>& args, std::vector<pid_t>& children) {
  reapEnded(children);
  // Ended children are reaped even when the request is refused.
  if (args.empty() || args[0].empty()) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The child's standard input is reopened on /dev/null; the result of adding that action is not
  // checked.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  // posix_spawnp takes non-const pointers; they point into args, which outlives the call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The opener starts with no signal blocked, whatever the calling thread
  // blocks (a host may keep its signals for a thread of its own).
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // posix_spawnp looks argv[0] up in PATH when it has no slash and hands the child this process's
  // environment.
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  children.push_back(pid);
  return true;
}

bool openWithDesktop(const std::string& target, std::vector<pid_t>& children) {
  const bool display = getEnv("DISPLAY").value_or("") != "" || getEnv("WAYLAND_DISPLAY").value_or("") != "";
  // A target starting with '-' would be read by xdg-open as an option, so it is only printed, like
  // a request made with no display.
  if (!display || target.empty() || target[0] == '-') {
    reapEnded(children);
    std::fprintf(stderr, "Open: %s\n", target.c_str());
    std::fflush(stderr);
    return false;
  }
  return spawnDetached({"xdg-open", target}, children);
}

}  // namespace

bool shellOpen(const std::string& target) {
  State& s = state();
  ShellOpenHandler handler;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.history.push_back(target);
    handler = s.handler;
  }
  // The copied handler runs without the lock held.
  if (handler) return handler(target);
  std::lock_guard<std::mutex> lock(s.mutex);
  return openWithDesktop(target, s.children);
}

ShellOpenHandler setShellOpenHandler(ShellOpenHandler handler) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The swap leaves the previous handler in the parameter, which is what the caller gets back.
  std::swap(s.handler, handler);
  return handler;
}

bool spawnProgram(const std::vector<std::string>& argv) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return spawnDetached(argv, s.children);
}

std::vector<std::string> shellOpenHistory() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.history;
}

void clearShellOpenHistory() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.history.clear();
}

}  // namespace win
