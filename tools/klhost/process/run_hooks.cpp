#include "tools/klhost/process/run_hooks.h"

#include <atomic>

namespace klhost {

namespace {

// Read from the engine's and the encoder's threads too: set before they start.
std::atomic<const RunHooks*> gInForce{nullptr};

}  // namespace

const RunHooks& runHooks() {
  static const RunHooks none;
  const RunHooks* hooks = gInForce.load();
  return hooks ? *hooks : none;
}

RunHooksInForce::RunHooksInForce(const RunHooks& hooks) { gInForce = &hooks; }

RunHooksInForce::~RunHooksInForce() { gInForce = nullptr; }

}  // namespace klhost
