// klhost's exit status: 0 done, 1 failed, 2 bad usage, 130 cancelled (as a
// shell reports a Ctrl-C).
#pragma once

namespace klhost {

enum ExitCode : int { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitCancelled = 130 };

}  // namespace klhost
