// klhost's signals. The first Ctrl-C asks for cancellation: the plug-in sees
// it through the host's abort procedure and klhost checks it again before it
// commits any output. A second Ctrl-C, SIGTERM, SIGHUP or SIGXCPU (a CPU-time
// limit reached) removes the temporary files klhost holds and ends the
// program by that signal, without a core file. A signal that was ignored
// when klhost started (nohup) stays ignored.
//
// A CPU-time limit whose soft and hard values are one (as a plain `ulimit
// -t` sets them) would have the kernel's SIGKILL follow SIGXCPU at once:
// where the hard limit is at least two seconds, klhost lowers the soft one
// by a second at its start, so SIGXCPU comes with a second left to clean up.
// That second is CPU time over all of klhost's threads: with eight engine
// threads busy it is about an eighth of a second of wall time, of which
// removing the temporaries takes well under a millisecond.
//
// A fault or an abort (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL), in klhost
// or in a library of the plug-in (GLib's allocator aborts when memory runs
// out), is taken on the thread where it comes: the handler removes the
// temporary files with calls that are safe there, and the signal then ends
// the process under the action it had before klhost's (a core file where the
// limits ask for one, or a sanitizer's report).
//
// SIGPIPE and SIGXFSZ are ignored: klhost writes only files and standard
// error, so a standard error whose reader went away costs only the messages,
// and a file-size limit makes the write fail (EFBIG) as any write error does.
//
// The signals klhost takes are blocked in every thread from the start
// (threads inherit the block) and taken by one thread of klhost's own, so
// none of them interrupts a thread in the middle of its work, and the
// renames of a commit are never split. When that thread cannot start (a
// limit on threads or memory) klhost does not run: no other thread could
// take the signals without being interrupted in the middle of its work.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace klhost {

// Before any other thread starts. False, with the reason in `why`, when the
// signal thread cannot start; `failThreadForTest` makes it fail so.
bool installSignalHandlers(std::string* why, bool failThreadForTest = false);
bool interruptRequested();

// Temporary files a terminating signal removes: an entry of the folder open
// as `folder`, which stays open while the slot is held. The name is copied;
// a slot is held until released. Returns -1 when no slot is free or the
// name is too long to keep. Call both inside a FileChangeSection.
int holdTemporary(int folder, const char* name);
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
