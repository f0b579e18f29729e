// klhost's signals. The first Ctrl-C asks for cancellation: the plug-in sees
// it through the host's abort procedure and klhost checks it again before it
// commits any output. A second Ctrl-C, SIGTERM, SIGHUP or SIGXCPU (a CPU-time
// limit reached) removes the temporary files klhost holds and ends the
// program by that signal, without a core file. A signal that was ignored
// when klhost started (nohup) stays ignored.
//
// SIGPIPE and SIGXFSZ are ignored: klhost writes only files and standard
// error, so a standard error whose reader went away costs only the messages,
// and a file-size limit makes the write fail (EFBIG) as any write error does.
//
// The signals klhost takes are blocked in every thread from the start
// (threads inherit the block) and taken by one thread of klhost's own, so
// none of them interrupts a thread in the middle of its work, and the
// renames of a commit are never split. Without that thread (none to be had)
// a handler takes them on the main thread instead.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace klhost {

// Before any other thread starts.
void installSignalHandlers();
bool interruptRequested();

// Temporary files a terminating signal removes. The path is copied; a slot
// is held until released. Returns -1 when no slot is free or the path is too
// long to keep. Call both inside a FileChangeSection.
int holdTemporary(const char* path);
void releaseTemporary(int slot);
// Removes every held temporary file; safe in a signal handler.
void removeHeldTemporaries();
// The same for an end from another thread: waits for a FileChangeSection
// going on and lets none begin after it.
void removeHeldTemporariesForGood();

// While alive, a signal that ends klhost waits: a temporary file is created
// and held, or released and removed or renamed, as one step, so none is left
// that the signal did not know of. Sections nest.
class FileChangeSection {
 public:
  FileChangeSection();
  ~FileChangeSection();
  FileChangeSection(const FileChangeSection&) = delete;
  FileChangeSection& operator=(const FileChangeSection&) = delete;

 private:
  sigset_t saved_;
};

// While alive, a first Ctrl-C ends klhost at once (temporaries removed,
// "cancelled", exit 130) rather than being checked between steps: for a
// wait on a FIFO or a pipe, which no check would interrupt.
class InterruptEndsWait {
 public:
  InterruptEndsWait();
  ~InterruptEndsWait();
  InterruptEndsWait(const InterruptEndsWait&) = delete;
  InterruptEndsWait& operator=(const InterruptEndsWait&) = delete;
};

// The commit of the outputs: while alive, a signal that ends klhost waits
// (and a check of interruptRequested() and the renames after it are not
// split). When such a signal came meanwhile, the destructor lets it end
// klhost and does not return.
class CommitSection {
 public:
  CommitSection();
  ~CommitSection();
  CommitSection(const CommitSection&) = delete;
  CommitSection& operator=(const CommitSection&) = delete;

 private:
  sigset_t saved_;
};

// For tests: whether a signal that ends klhost has been taken, whether it
// waits for a FileChangeSection, and whether `sig` waits, blocked, on thread
// `tid`.
bool terminationTaken();
bool terminationAwaitsFileChange();
bool signalHeldOnThread(pid_t tid, int sig);
// The thread that takes the signals (0 without it).
pid_t signalThread();

}  // namespace klhost
