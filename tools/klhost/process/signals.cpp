#include "tools/klhost/process/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/klhost/process/run_hooks.h"
#include "tools/klhost/process/signal_state.h"

namespace klhost {

namespace signal_state {
std::atomic<int> terminating{0};
std::atomic<int> awaitingFileChange{0};
std::atomic<pid_t> thread{0};
}  // namespace signal_state

namespace {

// Signals sent from outside whose default action ends the process (with or
// without a core file), taken by the signal thread; the real-time signals,
// SIGRTMIN to SIGRTMAX, too.
constexpr int kSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGXCPU, SIGALRM, SIGVTALRM,
                            SIGPROF,   SIGUSR1, SIGUSR2, SIGPWR,  SIGIO,   SIGSTKFLT};
// Signals of a fault or an abort, taken on the thread they come to: a
// signal the processor raises for one thread cannot wait, blocked, for
// another to take it.
constexpr int kFaults[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int kSlots = 4;

// Lock-free atomics: read and written by the signal thread, the handler and
// the main thread alike.
std::atomic<int> gInterrupted{0};
std::atomic<int> gInterruptEndsAtOnce{0};
std::atomic<int> gProgressLineOpen{0};
// Held while the progress line is written (the engine's threads report
// progress) and, for good, once a signal ends it.
pthread_mutex_t gProgressLine = PTHREAD_MUTEX_INITIALIZER;
using signal_state::terminating;
using signal_state::awaitingFileChange;
// A slot's name is written before it is marked held and unmarked before it
// is reused, so the handler only reads complete names.
char gTemporary[kSlots][NAME_MAX + 1];
int gFolder[kSlots];
volatile sig_atomic_t gHeld[kSlots] = {};
// The signals klhost takes: kSignals and the real-time ones, less those
// ignored or handled by a library at its start.
sigset_t gTaken;
// Held by a FileChangeSection (a commit is one) and, for good, by an end
// from another thread, so neither splits the other. Recursive: the renames
// of a commit are sections inside the commit's.
pthread_mutex_t gFileChanges = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// Never unlocked: the process ends next.
void lockFileChangesForGood() {
  if (pthread_mutex_trylock(&gFileChanges) == 0) return;
  awaitingFileChange = 1;
  pthread_mutex_lock(&gFileChanges);
}

// Ends the process by `sig` at its default action, the way a program ends
// that takes a signal, cleans up and lets it end it: a shell then knows
// the signal ended it (one that took a Ctrl-C stops its loop). `inHandler`:
// in the signal handler, where `sig` is blocked and comes once it returns.
void endBy(int sig, bool inHandler) {
  // Ended as SIGTERM ends it: the default action of SIGQUIT and SIGXCPU
  // would also leave a core file.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
  if (inHandler) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);  // the signal raised on this thread ends it here
  _exit(128 + sig);
}

// A progress line left open ends before the process does, and no thread
// writes to it after. In the handler no lock may be taken: one that is
// held is passed by.
void endProgressLineForGood(bool inHandler) {
  const bool locked = inHandler ? pthread_mutex_trylock(&gProgressLine) == 0 : pthread_mutex_lock(&gProgressLine) == 0;
  (void)locked;  // never unlocked: the process ends next
  if (gProgressLineOpen.exchange(0) == 0) return;
  ssize_t written = write(STDERR_FILENO, "\n", 1);
  (void)written;
}

// A first Ctrl-C where it ends klhost at once. `inHandler`: in the signal
// handler, where no lock may be taken.
void endCancelled(bool inHandler) {
  if (!inHandler) {
    terminating = SIGINT;
    lockFileChangesForGood();
  }
  removeHeldTemporaries();
  endProgressLineForGood(inHandler);
  static const char text[] = "klhost: cancelled; no output written\n";
  ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  (void)written;
  endBy(SIGINT, inHandler);
}

// What a signal does, on the signal thread or in the handler. Only
// async-signal-safe calls in the handler.
void takeSignal(int sig, bool onSignalThread) {
  if (sig == SIGINT && !gInterrupted.exchange(1)) {
    if (gInterruptEndsAtOnce) endCancelled(!onSignalThread);
    return;
  }
  if (onSignalThread) {
    terminating = sig;
    lockFileChangesForGood();  // a commit or a creation going on finishes first
  }
  removeHeldTemporaries();
  endProgressLineForGood(!onSignalThread);
  endBy(sig, !onSignalThread);
}

void onSignal(int sig) { takeSignal(sig, false); }

// The actions the fault signals had before klhost's.
struct sigaction gFaultActions[sizeof kFaults / sizeof kFaults[0]];

// A fault or an abort, on the thread where it happened: the temporaries go,
// and the signal ends the process under the action it had before (the
// default one, or a sanitizer's). A fault of an instruction comes again as
// the handler returns; a signal sent (abort, kill) is sent again, and so is
// a trap (a breakpoint) or a refused system call, after which the thread
// would go on.
void onFault(int sig, siginfo_t* info, void*) {
  removeHeldTemporaries();
  for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i)
    if (kFaults[i] == sig) sigaction(sig, &gFaultActions[i], nullptr);
  // Blocked in the handler: delivered once it returns.
  if (info->si_code <= 0 || sig == SIGTRAP || sig == SIGSYS) raise(sig);
}

// On the main thread a fault of an overflowing stack still finds room for
// the handler, unless a sanitizer gave it a stack of its own.
void giveTheHandlerAStack() {
  static char room[size_t(64) << 10];
  stack_t current {};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t alternate {};
  alternate.ss_sp = room;
  alternate.ss_size = sizeof room;
  sigaltstack(&alternate, nullptr);
}

void installFaultHandlers() {
  giveTheHandlerAStack();
  for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i) {
    if (sigaction(kFaults[i], nullptr, &gFaultActions[i]) != 0 || gFaultActions[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_sigaction = &onFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(kFaults[i], &sa, nullptr);
  }
}

void* takeSignals(void*) {
  signal_state::thread = pid_t(syscall(SYS_gettid));
  for (;;) {
    int sig = 0;
    if (sigwait(&gTaken, &sig) == 0) takeSignal(sig, true);
  }
  return nullptr;
}

// The thread that takes the signals; an error number when it cannot start.
int startSignalThread() {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr)) return error;
  pthread_attr_setstacksize(&attr, size_t(64) << 10);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attr, &takeSignals, nullptr);
  pthread_attr_destroy(&attr);
  return error;
}

// The soft CPU-time limit a second below a hard one it equals.
void leaveASecondBeforeTheKill() {
  struct rlimit cpu {};
  if (getrlimit(RLIMIT_CPU, &cpu) != 0 || cpu.rlim_max == RLIM_INFINITY || cpu.rlim_cur != cpu.rlim_max ||
      cpu.rlim_max < 2)
    return;
  cpu.rlim_cur = cpu.rlim_max - 1;
  setrlimit(RLIMIT_CPU, &cpu);
}

// Every signal klhost may take, taken or not.
sigset_t allTaken() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
  return set;
}

// A signal klhost takes: at its default action when klhost starts (one that
// is ignored, or that a library handles, is left to it).
void take(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
  sigaddset(&gTaken, sig);
  struct sigaction sa {};
  sa.sa_handler = &onSignal;
  sa.sa_flags = SA_RESTART;  // reads and writes carry on; the flag is checked between steps
  sa.sa_mask = allTaken();
  sigaction(sig, &sa, nullptr);
}

// The sections this thread is inside (they nest).
thread_local int tFileChangeDepth = 0;

void enterFileChanges(sigset_t* saved) {
  sigset_t set = allTaken();
  pthread_sigmask(SIG_BLOCK, &set, saved);
  pthread_mutex_lock(&gFileChanges);
  ++tFileChangeDepth;
}

// Leaving the outermost section lets a signal that came meanwhile end
// klhost: the signal thread ends it now, and returning would race with it
// (the run would go on to say a failure of its own, or finish).
void leaveFileChanges(const sigset_t& saved) {
  pthread_mutex_unlock(&gFileChanges);
  if (--tFileChangeDepth == 0)
    while (terminating) pause();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

bool installSignalHandlers(std::string* why) {
  static bool installed = false;
  if (installed) return true;
  installed = true;
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&gTaken);
  for (int s : kSignals) take(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) take(s);
  installFaultHandlers();
  // Blocked here, before any other thread starts, so every thread inherits
  // the block.
  pthread_sigmask(SIG_BLOCK, &gTaken, nullptr);
  if (const int error = runHooks().noSignalThread ? EAGAIN : startSignalThread()) {
    *why = std::string("cannot start the thread that takes the signals (a limit on threads or memory): ") +
           std::strerror(error);
    return false;
  }
  if (sigismember(&gTaken, SIGXCPU)) leaveASecondBeforeTheKill();
  return true;
}

bool interruptRequested() { return gInterrupted != 0; }

void showProgressLine(const std::string& text) {
  pthread_mutex_lock(&gProgressLine);
  const std::string line = "\r" + text;
  ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  (void)written;
  gProgressLineOpen = 1;
  pthread_mutex_unlock(&gProgressLine);
}

void endProgressLine() {
  pthread_mutex_lock(&gProgressLine);
  if (gProgressLineOpen.exchange(0)) {
    ssize_t written = write(STDERR_FILENO, "\n", 1);
    (void)written;
  }
  pthread_mutex_unlock(&gProgressLine);
}

int holdTemporary(int folder, const char* name) {
  if (std::strlen(name) > NAME_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (gHeld[i]) continue;
    std::strcpy(gTemporary[i], name);
    gFolder[i] = folder;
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
    if (gHeld[i]) unlinkat(gFolder[i], gTemporary[i], 0);
}

void removeHeldTemporariesForGood() {
  lockFileChangesForGood();
  removeHeldTemporaries();
}

FileChangeSection::FileChangeSection() { enterFileChanges(&saved_); }

FileChangeSection::~FileChangeSection() { leaveFileChanges(saved_); }

InterruptEndsAtOnce::InterruptEndsAtOnce() {
  gInterruptEndsAtOnce = 1;
  if (gInterrupted) endCancelled(false);  // the Ctrl-C came just before
}

void endByInterrupt() {
  endBy(SIGINT, false);
  _exit(128 + SIGINT);  // not reached: endBy ends the process
}

InterruptEndsAtOnce::~InterruptEndsAtOnce() { gInterruptEndsAtOnce = 0; }

CommitSection::CommitSection() { enterFileChanges(&saved_); }

CommitSection::~CommitSection() { leaveFileChanges(saved_); }

}  // namespace klhost
