// Opening a document or link with the desktop's handler for it (the
// shell's "open" verb). The target is handed to xdg-open as one argument,
// never through a command interpreter. Where there is no window system
// (no DISPLAY or WAYLAND_DISPLAY: the host stand-in, the tests) nothing is
// started: the request is printed on standard error and reported as not
// opened. A handler installed by a test or the window layer can take over.
// Every request is kept in a history that tests read.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win {

// True when a handler was started for the target.
bool shellOpen(const std::string& target);

using ShellOpenHandler = std::function<bool(const std::string& target)>;
// Replaces how targets are opened (null restores the default); returns the old one.
ShellOpenHandler setShellOpenHandler(ShellOpenHandler handler);

std::vector<std::string> shellOpenHistory();

// Starts argv[0] (a path, or a name looked up in PATH) with these arguments,
// each passed as it is: no command interpreter sees them. Standard input is
// /dev/null; the program is reaped once it has ended, never waited for.
// True when it was started.
bool spawnProgram(const std::vector<std::string>& argv);
void clearShellOpenHistory();

}  // namespace win
