// klhost's signals. The first Ctrl-C asks for cancellation: klhost checks it
// between its steps (inside the decode and the encode too) and again before
// it commits any output; while the plug-in runs (its dialog and the filter)
// and while klhost waits on a FIFO, it ends klhost at once, as nothing of
// that work is kept on a cancel. Either way klhost cleans up, says so, and
// then ends by SIGINT at its default action, as a program that takes a
// Ctrl-C should: a shell, make or xargs that waits for it sees the Ctrl-C
// end it (a loop stops; the shell shows 130), where an exit with 130 would
// tell them the program handled the Ctrl-C and they go on. A second Ctrl-C, and every other signal
// whose default action ends the process and that comes from outside
// (SIGTERM, SIGHUP, SIGQUIT, SIGXCPU for a CPU-time limit reached, SIGALRM,
// SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGPWR, SIGSTKFLT, SIGIO and the
// real-time signals), removes the temporary files klhost holds and ends the
// program by that signal, without a core file. A signal that was ignored
// when klhost started (nohup), or that a library already handles then,
// is left as it was.
//
// A CPU-time limit whose soft and hard values are one (as a plain `ulimit
// -t` sets them) would have the kernel's SIGKILL follow SIGXCPU at once:
// where the hard limit is at least two seconds, klhost lowers the soft one
// by a second at its start, so SIGXCPU comes with a second left to clean up.
// That second is CPU time over all of klhost's threads: with eight engine
// threads busy it is about an eighth of a second of wall time, of which
// removing the temporaries takes well under a millisecond.
//
// A fault or an abort (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS), in klhost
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

#include <string>

namespace klhost {

// Before any other thread starts. False, with the reason in `why`, when the
// signal thread cannot start.
bool installSignalHandlers(std::string* why);
bool interruptRequested();
// Ends klhost by SIGINT once a Ctrl-C cancelled the run and its outputs
// are gone and the message said (see above).
[[noreturn]] void endByInterrupt();

// The progress line on standard error ("\r" and `text`), from any thread;
// its end. A signal that ends klhost ends the line first (a Ctrl-C's
// message starts on a line of its own, and so does the shell's prompt) and
// lets no thread write to it after.
void showProgressLine(const std::string& text);
void endProgressLine();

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
// that the signal did not know of. Sections nest; when such a signal came
// meanwhile, the outermost one's destructor lets it end klhost and does not
// return.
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
// "cancelled; no output written", ended by SIGINT) rather than being checked
// between steps: for a wait on a FIFO or a pipe, which no check would
// interrupt, and for the plug-in's run (its dialog, its first picture, the
// filter), whose work klhost does not keep on a cancel and whose engine
// would first finish the tiles it began.
class InterruptEndsAtOnce {
 public:
  InterruptEndsAtOnce();
  ~InterruptEndsAtOnce();
  InterruptEndsAtOnce(const InterruptEndsAtOnce&) = delete;
  InterruptEndsAtOnce& operator=(const InterruptEndsAtOnce&) = delete;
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

}  // namespace klhost
