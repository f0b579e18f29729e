#include "tests/plugin/render_gate.h"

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

}  // namespace

namespace kltest {

void setRenderGate(std::function<void(const plugin::RenderJob&)> g) {
  const std::lock_guard<std::mutex> lock(gateMutex());
  gate() = std::move(g);
}

}  // namespace kltest

namespace plugin {

// What the worker's KL_RENDER_GATE build calls (render_worker.cpp).
void renderGate(const RenderJob& job) {
  std::function<void(const RenderJob&)> g;
  {
    const std::lock_guard<std::mutex> lock(gateMutex());
    g = gate();
  }
  if (g) g(job);
}

}  // namespace plugin
