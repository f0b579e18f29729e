#include "tools/klhost/signals.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>

namespace klhost {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSlots = 4;

volatile sig_atomic_t gInterrupted = 0;
// A slot's path is written before it is marked held and unmarked before it
// is reused, so the handler only reads complete paths.
char gTemporary[kSlots][PATH_MAX];
volatile sig_atomic_t gHeld[kSlots] = {};

void onSignal(int sig) {
  if (sig == SIGINT && !gInterrupted) {
    gInterrupted = 1;
    return;
  }
  removeHeldTemporaries();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered with the default action once this handler returns
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void installSignalHandlers() {
  gInterrupted = 0;
  for (int s : kSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = &onSignal;
    sa.sa_flags = SA_RESTART;  // reads and writes carry on; the flag is checked between steps
    sa.sa_mask = handledSignals();
    sigaction(s, &sa, nullptr);
  }
}

bool interruptRequested() { return gInterrupted != 0; }

int holdTemporary(const char* path) {
  if (std::strlen(path) >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (gHeld[i]) continue;
    std::strcpy(gTemporary[i], path);
    gHeld[i] = 1;
    return i;
  }
  return -1;
}

void releaseTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) gHeld[slot] = 0;
}

void removeHeldTemporaries() {
  for (int i = 0; i < kSlots; ++i)
    if (gHeld[i]) unlink(gTemporary[i]);
}

SignalBlock::SignalBlock() {
  sigset_t set = handledSignals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalBlock::~SignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace klhost
