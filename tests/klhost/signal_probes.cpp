/*
 * Answers the probes by reading klhost's signal_state flags directly, and for a thread by parsing
 * the pending and blocked masks in its /proc status file.
 */
#include "tests/klhost/signal_probes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/klhost/process/signal_state.h"

namespace klhost {

bool terminationTaken() { return signal_state::terminating != 0; }

bool terminationAwaitsFileChange() { return signal_state::awaitingFileChange != 0; }

pid_t signalThread() { return signal_state::thread; }

bool signalHeldOnThread(pid_t tid, int sig) {
  FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/status").c_str(), "r");
  // A thread that has ended, or a system without /proc, reads as holding nothing.
  if (!f) return false;
  unsigned long long pending = 0, blocked = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "SigPnd:", 7) == 0) pending = std::strtoull(line + 7, nullptr, 16);
    if (std::strncmp(line, "SigBlk:", 7) == 0) blocked = std::strtoull(line + 7, nullptr, 16);
  }
  std::fclose(f);
  // Signal n is bit n-1 of the hex masks: SIGINT, 2, is bit 1.
  const unsigned long long bit = 1ULL << (sig - 1);
  return (pending & bit) && (blocked & bit);
}

}  // namespace klhost
