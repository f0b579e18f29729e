#include "platform/win/shell_open.h"

#include <fcntl.h>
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
  static State s;
  return s;
}

// The opener may run as long as the browser it starts; it is reaped at a
// later request once it has ended, never waited for.
void reapEnded(std::vector<pid_t>& children) {
  for (size_t i = 0; i < children.size();) {
    int status = 0;
    const pid_t r = ::waitpid(children[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
    } else {
      children[i] = children.back();
      children.pop_back();
    }
  }
}

bool openWithDesktop(const std::string& target, std::vector<pid_t>& children) {
  reapEnded(children);
  const bool display = getEnv("DISPLAY").value_or("") != "" || getEnv("WAYLAND_DISPLAY").value_or("") != "";
  if (!display || target.empty() || target[0] == '-') {
    std::fprintf(stderr, "Open: %s\n", target.c_str());
    std::fflush(stderr);
    return false;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  children.push_back(pid);
  return true;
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
  if (handler) return handler(target);
  std::lock_guard<std::mutex> lock(s.mutex);
  return openWithDesktop(target, s.children);
}

ShellOpenHandler setShellOpenHandler(ShellOpenHandler handler) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::swap(s.handler, handler);
  return handler;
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
