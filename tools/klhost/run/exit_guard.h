// An exit that klhost did not ask for. A library that the plug-in brings in
// can end the process while the filter runs: the OpenMP runtime calls exit
// from the worker that could not start a thread (its stack cannot be had
// under an address-space cap, or a limit on processes is reached), and the
// engine's other workers go on running meanwhile; the window framework
// exits when its display goes away. While a guard lives, such an exit
// still removes klhost's temporary files and says what klhost was doing and
// the exit status, and names memory or a limit on processes only where a
// thread could not be created for that (klhost's pthread_create notes it),
// and then ends the process at once with status 1, so that nothing those
// workers use is torn down under them (exit handlers registered before the
// guard, and the libraries' own clean-up, do not run). Handlers run newest
// first: a window framework that starts later (the plug-in's dialog)
// registers its own after the guard's, and such an exit from another
// thread would run the framework's clean-up first, under the windows' own
// thread. So while a guard lives, each exit handler that anyone registers
// (the framework's, the libraries' static objects) is followed by the
// guard's, registered again: once for each of them. Programs with the guard
// export their __cxa_atexit and pthread_create for that, so the libraries'
// calls reach them.
#pragma once

#include <cstdint>
#include <string>

namespace klhost {

class ExitGuard {
 public:
  // The first guard of the process registers the exit handler; it runs
  // before every handler registered until then, and before every handler
  // registered while a guard lives. However often it is registered, its
  // first call ends the process (or, with no guard alive, lets the exit go
  // on) and the later ones do nothing.
  ExitGuard(const std::string& file, const std::string& task);
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

  // What klhost does now, for the message.
  void setStep(const std::string& file, const std::string& task);
};

// The line the handler prints on standard error for an exit with `status`;
// `threadsRanShort`: after a thread could not be created for want of memory
// or under a limit on processes; `addressLimit`: the address-space limit
// then in force (0: none), which the line names as the cause.
std::string unexpectedExitText(const std::string& file, const std::string& task, int status, bool threadsRanShort,
                               uint64_t addressLimit = 0);

}  // namespace klhost
