// Signals sent by klhost's test hooks, each taken before the run goes on,
// so tests that use them are deterministic; and an exit from another thread.
#pragma once

namespace klhost {

// A real signal to the process, as kill(1) sends it, or with `group` to its
// whole process group, as a terminal sends a Ctrl-C: a Ctrl-C (unless
// ignored) has been seen when this returns; any other signal ends klhost
// here.
void testSignalProcess(int sig, bool group = false);

// Returns after `seconds` of wall time, whatever signals come meanwhile.
void testHold(int seconds);

// SIGTERM while the outputs are renamed: `how` 1 sends it to the process, 2
// to one of its other threads; returns once it is taken (or held there).
void testTerminateInCommit(long how);

// SIGTERM inside a FileChangeSection: returns once the signal thread waits
// for the section to end (after two seconds without that thread).
void testTerminateInFileChange();

// The same, and then the section's work fails (std::bad_alloc), with the
// signal thread set to take over the moment the section ends: the process
// keeps one core, on which the calling thread yields to any other.
void testTerminateInFileChangeThenFail();

// Keeps a core busy until a CPU-time limit ends klhost (returns after 30 s
// of wall time if nothing does).
void testBurnProcessorTime();

// The fault or abort `sig` on the calling thread, without a core file:
// abort() for SIGABRT, a write to a page that may not be written for
// SIGSEGV, an undefined instruction for SIGILL, a breakpoint instruction
// for SIGTRAP, the signal raised for the others.
void testFault(int sig);

// Ends the process with exit(1) from a thread of its own, as the OpenMP
// runtime does from a thread that cannot start its team, while the calling
// thread goes on; returns at once.
void testExitFromAnotherThread();

}  // namespace klhost
