// A gate the tests put before the render worker's engine: the worker
// thread passes it at the start of each engine call, and a test says what
// happens there (a latch holds the render, a test notes the job). The worker
// is the one that ships; only the engine it is given is wrapped, as the
// tests' dialogs are made (gatedDialogMaker).
#pragma once

#include <functional>

#include "plugin/core/plugin_app.h"
#include "plugin/preview/render_worker.h"

namespace kltest {

// `gate` runs on the worker thread for every render from now on; null for
// none, which returns once no call of the gate before it is running.
void setRenderGate(std::function<void(const plugin::RenderJob&)> gate);

// `engine` behind the gate.
plugin::RenderWorker::Engine gated(plugin::RenderWorker::Engine engine);

// The main dialog as the plug-in makes it, its preview's worker running
// the engine behind the gate.
plugin::DialogMaker gatedDialogMaker();

}  // namespace kltest
