// klhost's test build: its run hooks set from KLHOST_TEST_* variables, so a
// test reaches a chosen point of a real run deterministically.
#pragma once

#include <string>

#include "tools/klhost/process/run_hooks.h"

namespace klhost {

// `output`: the run's output file, whose folder one hook moves away.
RunHooks testHooksFromEnvironment(const std::string& output);

// An allocation fails and its caller recovers, as the engine's allocators
// meet it (they call the new-handler, which throws).
void testRecoveredAllocationFailure();

}  // namespace klhost
