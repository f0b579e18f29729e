// The gate of the tests' build of the render worker (klrenderworker_gated,
// built with KL_RENDER_GATE): the worker thread passes it before each
// engine call, and a test says what happens there (a latch holds the
// render, a test notes the job). The plug-in as it ships has no gate.
#pragma once

#include <functional>

#include "plugin/preview/render_worker.h"

namespace kltest {

// `gate` runs on the worker thread for every render from now on; null for
// none, which returns once no call of the gate before it is running.
void setRenderGate(std::function<void(const plugin::RenderJob&)> gate);

}  // namespace kltest
