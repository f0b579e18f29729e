// klhost's signals. The first Ctrl-C asks for cancellation: the plug-in sees
// it through the host's abort procedure and klhost checks it again before it
// commits any output. A second Ctrl-C, SIGTERM or SIGHUP removes the
// temporary files klhost holds and ends the program by that signal. A signal
// that was ignored when klhost started (nohup) stays ignored.
#pragma once

#include <signal.h>

namespace klhost {

void installSignalHandlers();
bool interruptRequested();

// Temporary files a terminating signal removes. The path is copied; a slot
// is held until released. Returns -1 when no slot is free or the path is too
// long to keep.
int holdTemporary(const char* path);
void releaseTemporary(int slot);
// Removes every held temporary file; safe in a signal handler.
void removeHeldTemporaries();

// Blocks the three signals on the calling thread while alive, so that a
// check of interruptRequested() and the renames after it are not split.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace klhost
