#include "tools/klhost/signals.h"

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

namespace klhost {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};
// Signals of a fault or an abort, taken on the thread they come to.
constexpr int kFaults[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSlots = 4;

// Lock-free atomics: read and written by the signal thread, the handler and
// the main thread alike.
std::atomic<int> gInterrupted{0};
std::atomic<int> gWaitEndsOnInterrupt{0};
std::atomic<int> gTerminating{0};
std::atomic<int> gAwaitingFileChange{0};
std::atomic<pid_t> gSignalThread{0};
// A slot's name is written before it is marked held and unmarked before it
// is reused, so the handler only reads complete names.
char gTemporary[kSlots][NAME_MAX + 1];
int gFolder[kSlots];
volatile sig_atomic_t gHeld[kSlots] = {};
// The signals klhost takes: kSignals, less those ignored at its start.
sigset_t gTaken;
// Held by a FileChangeSection (a commit is one) and, for good, by an end
// from another thread, so neither splits the other. Recursive: the renames
// of a commit are sections inside the commit's.
pthread_mutex_t gFileChanges = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// Never unlocked: the process ends next.
void lockFileChangesForGood() {
  if (pthread_mutex_trylock(&gFileChanges) == 0) return;
  gAwaitingFileChange = 1;
  pthread_mutex_lock(&gFileChanges);
}

// `inHandler`: in the signal handler, where no lock may be taken.
[[noreturn]] void endCancelled(bool inHandler) {
  if (!inHandler) {
    gTerminating = SIGINT;
    lockFileChangesForGood();
  }
  removeHeldTemporaries();
  static const char text[] = "klhost: cancelled; no output written\n";
  ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  (void)written;
  _exit(130);
}

// What a signal does, on the signal thread or in the handler. Only
// async-signal-safe calls in the handler.
void takeSignal(int sig, bool onSignalThread) {
  if (sig == SIGINT && !gInterrupted.exchange(1)) {
    if (gWaitEndsOnInterrupt) endCancelled(!onSignalThread);
    return;
  }
  if (onSignalThread) {
    gTerminating = sig;
    lockFileChangesForGood();  // a commit or a creation going on finishes first
  }
  removeHeldTemporaries();
  // Ended as SIGTERM ends it: SIGXCPU's default action would also leave a core file.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (onSignalThread) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  }
  raise(sig);  // in the handler: delivered with the default action once it returns
  if (onSignalThread) _exit(128 + sig);
}

void onSignal(int sig) { takeSignal(sig, false); }

// The actions the fault signals had before klhost's.
struct sigaction gFaultActions[sizeof kFaults / sizeof kFaults[0]];

// A fault or an abort, on the thread where it happened: the temporaries go,
// and the signal ends the process under the action it had before (the
// default one, or a sanitizer's). A fault of an instruction comes again as
// the handler returns; a signal sent (abort, kill) is sent again.
void onFault(int sig, siginfo_t* info, void*) {
  removeHeldTemporaries();
  for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i)
    if (kFaults[i] == sig) sigaction(sig, &gFaultActions[i], nullptr);
  if (info->si_code <= 0) raise(sig);  // blocked in the handler: delivered once it returns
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
  gSignalThread = pid_t(syscall(SYS_gettid));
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

sigset_t allTaken() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

void enterFileChanges(sigset_t* saved) {
  sigset_t set = allTaken();
  pthread_sigmask(SIG_BLOCK, &set, saved);
  pthread_mutex_lock(&gFileChanges);
}

}  // namespace

bool installSignalHandlers(std::string* why, bool failThreadForTest) {
  static bool installed = false;
  if (installed) return true;
  installed = true;
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&gTaken);
  for (int s : kSignals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    sigaddset(&gTaken, s);
    struct sigaction sa {};
    sa.sa_handler = &onSignal;
    sa.sa_flags = SA_RESTART;  // reads and writes carry on; the flag is checked between steps
    sa.sa_mask = allTaken();
    sigaction(s, &sa, nullptr);
  }
  installFaultHandlers();
  // Blocked here, before any other thread starts, so every thread inherits
  // the block.
  pthread_sigmask(SIG_BLOCK, &gTaken, nullptr);
  if (const int error = failThreadForTest ? EAGAIN : startSignalThread()) {
    *why = std::string("cannot start the thread that takes the signals (a limit on threads or memory): ") +
           std::strerror(error);
    return false;
  }
  if (sigismember(&gTaken, SIGXCPU)) leaveASecondBeforeTheKill();
  return true;
}

bool interruptRequested() { return gInterrupted != 0; }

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

FileChangeSection::~FileChangeSection() {
  pthread_mutex_unlock(&gFileChanges);
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

InterruptEndsWait::InterruptEndsWait() {
  gWaitEndsOnInterrupt = 1;
  if (gInterrupted) endCancelled(false);  // the Ctrl-C came just before
}

InterruptEndsWait::~InterruptEndsWait() { gWaitEndsOnInterrupt = 0; }

CommitSection::CommitSection() { enterFileChanges(&saved_); }

CommitSection::~CommitSection() {
  pthread_mutex_unlock(&gFileChanges);
  // The signal thread ends klhost now; returning would race with it.
  while (gTerminating) pause();
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

bool terminationTaken() { return gTerminating != 0; }

bool terminationAwaitsFileChange() { return gAwaitingFileChange != 0; }

pid_t signalThread() { return gSignalThread; }

bool signalHeldOnThread(pid_t tid, int sig) {
  FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/status").c_str(), "r");
  if (!f) return false;
  unsigned long long pending = 0, blocked = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "SigPnd:", 7) == 0) pending = std::strtoull(line + 7, nullptr, 16);
    if (std::strncmp(line, "SigBlk:", 7) == 0) blocked = std::strtoull(line + 7, nullptr, 16);
  }
  std::fclose(f);
  const unsigned long long bit = 1ULL << (sig - 1);
  return (pending & bit) && (blocked & bit);
}

}  // namespace klhost
