// An exit that klhost did not ask for. A library that the plug-in brings in
// can end the process while the filter runs: the OpenMP runtime calls exit
// from the worker that could not start a thread, and the engine's other
// workers go on running meanwhile. While a guard lives, such an exit still
// removes klhost's temporary files and says that the run failed, and then
// ends the process at once with status 1, so that nothing those workers use
// is torn down under them (exit handlers registered before the guard, and
// the libraries' own clean-up, do not run).
#pragma once

namespace klhost {

class ExitGuard {
 public:
  // The first guard of the process registers the exit handler; it runs
  // before every handler registered until then.
  ExitGuard();
  ~ExitGuard();
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;
};

// What the handler prints on standard error.
extern const char kUnexpectedExitMessage[];

}  // namespace klhost
