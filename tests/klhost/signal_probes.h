// Probes of klhost's signal handling for the test build's hooks: what the
// signal thread is doing and what waits on a thread, seen from outside, so
// the shipped klhost holds no code of the tests.
#pragma once

#include <sys/types.h>

namespace klhost {

// Whether a signal that ends klhost has been taken, and whether it waits
// for a FileChangeSection (or a commit) to end.
bool terminationTaken();
bool terminationAwaitsFileChange();
// Whether `sig` waits, blocked, on thread `tid` of the process.
bool signalHeldOnThread(pid_t tid, int sig);
// The thread that takes the signals (0 without it).
pid_t signalThread();

}  // namespace klhost
