#include "tests/plugin/render_gate.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

std::mutex& gateMutex() {
  static std::mutex m;
  return m;
}

std::function<void(const plugin::RenderJob&)>& gate() {
  static std::function<void(const plugin::RenderJob&)> g;
  return g;
}

// Calls of a gate still running on the worker: a gate is taken away only
// once they have returned, so what it refers to (a test's latch) may go then.
int gInFlight = 0;
std::condition_variable& gateReturned() {
  static std::condition_variable c;
  return c;
}

}  // namespace

namespace kltest {

void setRenderGate(std::function<void(const plugin::RenderJob&)> g) {
  std::unique_lock<std::mutex> lock(gateMutex());
  const bool none = !g;
  gate() = std::move(g);
  if (none) gateReturned().wait(lock, [] { return gInFlight == 0; });
}

}  // namespace kltest

namespace plugin {

// What the worker's KL_RENDER_GATE build calls (render_worker.cpp).
void renderGate(const RenderJob& job) {
  std::function<void(const RenderJob&)> g;
  {
    const std::lock_guard<std::mutex> lock(gateMutex());
    g = gate();
    if (!g) return;
    ++gInFlight;
  }
  // Returned, however: a gate may throw, as a failure before the engine.
  struct Returned {
    ~Returned() {
      {
        const std::lock_guard<std::mutex> lock(gateMutex());
        --gInFlight;
      }
      gateReturned().notify_all();
    }
  } returned;
  g(job);
}

}  // namespace plugin
