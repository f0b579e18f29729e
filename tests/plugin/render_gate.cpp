#include "tests/plugin/render_gate.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/dialog_preview.h"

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

// Through the gate in force, if any.
static void passGate(const plugin::RenderJob& job) {
  std::function<void(const plugin::RenderJob&)> g;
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

plugin::RenderWorker::Engine gated(plugin::RenderWorker::Engine engine) {
  return [engine = std::move(engine)](const plugin::RenderJob& job, uint8_t* out,
                                      const std::function<bool()>& keepGoing) {
    passGate(job);
    return engine(job, out, keepGoing);
  };
}

plugin::DialogMaker gatedDialogMaker() {
  return [](host::FilterRecord* record, plugin::FilterParams* params) -> std::unique_ptr<ui::Dialog> {
    auto dialog = std::make_unique<plugin::MyMFCDialog>([](plugin::MyMFCDialog& d, plugin::DialogParts& parts) {
      plugin::makeDialogParts(d, parts);
      parts.preview = std::make_unique<plugin::DialogPreview>(d, gated);
    });
    dialog->filterRecord = record;
    dialog->params = params;
    return dialog;
  };
}

}  // namespace kltest
