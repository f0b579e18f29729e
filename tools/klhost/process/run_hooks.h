// Points of a run where klhost's test build acts: a signal delivered, an
// allocation failure met, a step failed, the output's folder moved, the
// memory the machine allows. The shipped klhost sets none of them, and
// nothing in its environment can.
// They are the one door for tests into klhost: the code they act in reads
// them through runHooks(), and no function of klhost takes a test's
// parameter of its own.
#pragma once

#include <cstdint>
#include <functional>

namespace klhost {

struct RunHooks {
  std::function<void()> inOutputCreate;           // inside the section that creates an output's temporary
  std::function<void()> inRead;                   // at the first check of the decode
  std::function<void()> beforeFilter;             // when the filter is about to run
  std::function<void(long call)> atProgress;      // at each progress call of the filter, from 1
  std::function<void(long call)> atRequest;       // at each request of the plug-in for pixels, from 1
  std::function<void()> atFirstDisplay;           // when the dialog first shows
  std::function<void()> afterFilter;              // when the filter has returned
  std::function<void(long check)> atEncodeCheck;  // at each cancel check of the encode, from 1 (on any of its threads)
  // Before a PNG strip is deflated, with the number of strips other threads
  // deflate meanwhile: true fails its memory (on any of the encode's threads)
  std::function<bool(unsigned others)> encodeMemoryFails;
  std::function<void()> afterEncode;              // when the output is encoded, before it is written
  std::function<void()> inCommit;                 // between two renames of the outputs into place
  int failPutAt = -1;                             // the descriptor put that fails, from 0; -1: none
  bool noSignalThread = false;                    // the signal thread fails to start
  uint64_t memoryAllowance = 0;                   // the memory the process may have, in bytes; 0: the machine's
};

inline void runHook(const std::function<void()>& hook) {
  if (hook) hook();
}

// The hooks of the run going on: none outside a run, and none in the
// shipped klhost.
const RunHooks& runHooks();

// While alive, `hooks` (which must outlive it) are the run's.
class RunHooksInForce {
 public:
  explicit RunHooksInForce(const RunHooks& hooks);
  ~RunHooksInForce();
  RunHooksInForce(const RunHooksInForce&) = delete;
  RunHooksInForce& operator=(const RunHooksInForce&) = delete;
};

}  // namespace klhost
