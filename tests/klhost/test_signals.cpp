/*
 * Carries out klhost's test signals on the real process: each helper sends or provokes a signal
 * and, where it returns, polls through testAwait until a probe (interruptRequested,
 * terminationTaken, signalHeldOnThread, terminationAwaitsFileChange) reports that the signal has
 * reached the expected point. testOtherThread reads /proc/self/task to pick a thread for a
 * thread-directed SIGTERM. testTerminateInFileChangeThenFail pins both threads to one core and
 * sets their scheduling before it throws, which decides which thread runs first once the section
 * ends.
 */
#include "tests/klhost/test_signals.h"

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <thread>

#include "tests/klhost/signal_probes.h"
#include "tools/klhost/process/signals.h"

namespace klhost {

namespace {

// A thread of the process other than the calling one and the signal
// thread; 0 when there is none.
pid_t testOtherThread() {
  // The kernel thread id, the form the /proc/self/task entries take; getpid() would give the
  // process id instead.
  const pid_t self = pid_t(syscall(SYS_gettid));
  pid_t found = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      // The "." and ".." entries parse to 0 through atoi and are dropped by the t > 0 test.
      const pid_t t = pid_t(std::atoi(e->d_name));
      // Only the first other thread found is kept; if opendir fails, 0 comes back, as it does with
      // no other thread.
      if (t > 0 && t != self && t != signalThread() && !found) found = t;
    }
    closedir(d);
  }
  return found;
}

// Waits (up to two seconds) until `taken` holds.
template <class Taken>
void testAwait(Taken taken) {
  // 200 polls 10 ms apart; on timeout it returns quietly, so the caller goes on either way.
  for (int i = 0; i < 200 && !taken(); ++i) usleep(10000);
}

}  // namespace

void testSignalProcess(int sig, bool group) {
  // A pid of 0 sends the signal to every process in the caller's process group, not just this one.
  kill(group ? 0 : getpid(), sig);
  if (sig == SIGINT) {
    struct sigaction now {};
    // The null new action only reads the current disposition. An ignored SIGINT is never seen, so
    // waiting for it would only spend the two seconds.
    if (sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) testAwait([] { return interruptRequested(); });
    return;
  }
  // Any other signal is meant to end the process here; the loop keeps a handled signal whose
  // handler returns from letting the caller go on.
  for (;;) pause();
}

void testHold(int seconds) {
  timespec left{seconds, 0};
  // An interrupted nanosleep writes the time still left into `left`, so each retry sleeps only the
  // remainder and the total stays `seconds`.
  while (nanosleep(&left, &left) != 0) {
  }
}

void testTerminateInCommit(long how) {
  if (how == 1) {
    kill(getpid(), SIGTERM);
    testAwait([] { return terminationTaken(); });
  }
  // With `how` 2 and no other thread, worker is 0, nothing is sent and the call returns at once.
  const pid_t worker = how == 2 ? testOtherThread() : 0;
  // tgkill aims at one thread; the wait then checks that the signal is held on that thread rather
  // than taken.
  if (worker > 0 && syscall(SYS_tgkill, getpid(), worker, SIGTERM) == 0)
    testAwait([worker] { return signalHeldOnThread(worker, SIGTERM); });
}

void testTerminateInFileChange() {
  kill(getpid(), SIGTERM);
  testAwait([] { return terminationAwaitsFileChange(); });
}

void testTerminateInFileChangeThenFail() {
  // Both this thread and the signal thread are pinned to the core this thread is on, so they
  // compete for one processor.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  sched_setaffinity(signalThread(), sizeof one, &one);
  struct sched_param idle {}, first {};
  // SCHED_IDLE: this thread runs only when nothing else on the core can. Neither call's result is
  // checked, so without the right to change scheduling the test goes on under normal scheduling.
  sched_setscheduler(0, SCHED_IDLE, &idle);
  first.sched_priority = 1;
  sched_setscheduler(signalThread(), SCHED_FIFO, &first);  // where allowed
  testTerminateInFileChange();
  // Thrown only after the signal thread waits for the section, so the section ends by this
  // exception.
  throw std::bad_alloc();
}

void testBurnProcessorTime() {
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // volatile keeps the compiler from removing the loop.
  volatile unsigned long spin = 0;
  do {
    for (int i = 0; i < 1000000; ++i) spin = spin + 1;
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while (now.tv_sec - start.tv_sec < 30);
}

void testFault(int sig) {
  struct rlimit noCore {0, 0};
  // A core-file limit of 0, so the signal leaves no core file.
  setrlimit(RLIMIT_CORE, &noCore);
  if (sig == SIGABRT) std::abort();
  if (sig == SIGSEGV) {
    // A page that may not be written: a fault, not a null pointer a sanitizer would stop at.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If mmap fails, nothing is written and the signal is raised below instead.
    if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
  }
  if (sig == SIGILL) __builtin_trap();
#if defined(__x86_64__) || defined(__i386__)
  if (sig == SIGTRAP) __asm__ volatile("int3");  // a breakpoint: the thread would go on after it
#elif defined(__aarch64__)
  if (sig == SIGTRAP) __asm__ volatile("brk #0");
#endif
  // Reached for signals without a case of their own, for SIGTRAP on other architectures, and after
  // any fault above that returns.
  raise(sig);
}

void testExitFromAnotherThread() {
  // Detached, so the caller neither joins nor waits; std::exit runs on that thread while the
  // caller goes on.
  std::thread([] { std::exit(1); }).detach();
}

}  // namespace klhost
