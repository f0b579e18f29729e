// klhost's whole command line: the options read, the help printed or the
// run made, and the exit status returned.
#pragma once

#include "tools/klhost/process/run_hooks.h"

namespace klhost {

int runCommandLine(int argc, char** argv, const RunHooks& hooks = {});

}  // namespace klhost
