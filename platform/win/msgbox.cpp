/*
 * Sends each box to one of three answerers and records the call with its answer: an installed
 * handler first, else a host function exported as kHostMessageBoxSymbol, else printing on standard
 * error. One process-wide State, guarded by a single mutex, holds the handler and the history.
 * messageBox copies the handler under the lock, calls it unlocked, then locks again to append the
 * call, so a handler may itself call these functions without deadlocking.
 */
#include "platform/win/msgbox.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "platform/win/env.h"

namespace win {

namespace {

struct State {
  std::mutex mutex;
  MessageBoxHandler handler;
  std::vector<MessageBoxCall> history;
};

State& state() {
  static State s;
  return s;
}

HostMessageBox hostMessageBox() {
  // Static, so the symbol is looked up once per process.
  static const HostMessageBox host = reinterpret_cast<HostMessageBox>(dlsym(RTLD_DEFAULT, kHostMessageBoxSymbol));
  return host;
}

}  // namespace

int printMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  // The mask picks the button group: type 0x24 (Yes/No with a question icon) gives 0x4 and kIdNo;
  // 0x11 gives 0x1 (OK/Cancel) and kIdOk.
  return (type & kMbButtonsMask) == kMbYesNo ? kIdNo : kIdOk;
}

int messageBox(const std::string& text, const std::string& caption, unsigned type) {
  State& s = state();
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    handler = s.handler;
  }
  const HostMessageBox host = handler ? nullptr : hostMessageBox();
  int answer = handler ? handler(text, caption, type)
               : host  ? host(text.c_str(), caption.c_str(), type)
                       : printMessageBox(text, caption, type);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.history.push_back({caption, text, type, answer});
  return answer;
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::swap(s.handler, handler);
  return handler;
}

std::vector<MessageBoxCall> messageBoxHistory() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.history;
}

void clearMessageBoxHistory() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.history.clear();
}

void outputDebugString(const std::string& text) {
  if (!hasEnv("KL_DEBUG_OUTPUT")) return;
  std::fprintf(stderr, "debug: %s\n", text.c_str());
}

}  // namespace win
