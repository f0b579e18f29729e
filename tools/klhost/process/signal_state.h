// What the signal thread is doing, as signals.cpp keeps it: read there, in
// the signal handlers and by the test build's probes, which watch a signal
// being taken without a hook in the shipped code.
#pragma once

#include <sys/types.h>

#include <atomic>

namespace klhost::signal_state {

// The signal that ends klhost once taken; 0 until then.
extern std::atomic<int> terminating;
// Set while that end waits for a FileChangeSection or a commit to finish.
extern std::atomic<int> awaitingFileChange;
// The thread that takes the signals; 0 until it runs.
extern std::atomic<pid_t> thread;

}  // namespace klhost::signal_state
