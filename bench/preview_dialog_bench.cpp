// What the dialog does while the preview renders after a change at 100 %:
// the real dialog of a filter run on a 6000 x 4000 photo (the bundled sample
// enlarged ten times), offscreen, on all processors, the view at the centre
// over nine of the final run's tiles. One round is a change of a setting
// (the Contrast between two values, so no tile is kept from the round
// before) and the event loop run until the preview has settled on the final
// picture. Reported: the longest time the event loop did not answer (the
// change's own handling, or one turn of the loop), and the time until the
// preview settled; apart, the longest handling of the change itself and
// the longest turn of the loop after it. Look -1 is the quick-start settings, else the shipped
// look of that index.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "bench/enlarged_sample.h"
#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/ui/automation.h"
#include "platform/win/settings_store.h"
#include "plugin/core/product_info.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/dialog_resources.h"
#include "tools/presets/shipped_looks.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

const host::HostImage& photo() {
  static const host::HostImage image = [] {
    host::HostImage p = host::HostImage::make(kPhotoWidth, kPhotoHeight, 3, 8);
    const std::vector<uint8_t> pixels = enlargedSample(kPhotoWidth, kPhotoHeight);
    p.data.assign(pixels.begin(), pixels.end());
    return p;
  }();
  return image;
}

void setUpFolders() {
  static const bool done = [] {
    char pattern[] = "/tmp/klbench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("KL_MACHINE_SETTINGS_DIR", dir.c_str(), 1);
    win::settingsWriteString(win::SettingsHive::LocalMachine, plugin::kInstallPathKey, "", dir);
    return true;
  }();
  (void)done;
}

// Runs the event loop until the preview has nothing pending; the longest
// turn of the loop, in milliseconds.
double settle(plugin::MyMFCDialog& d) {
  double longest = 0;
  do {
    const Clock::time_point turn = Clock::now();
    ui::processEvents();
    longest = std::max(longest, msSince(turn));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (d.parts.preview->renderPending());
  return longest;
}

void BM_PreviewDialogAfterChange(benchmark::State& state) {
  setUpFolders();
  const int look = int(state.range(0));
  const auto& looks = presets::shippedLooks();
  omp_set_num_threads(omp_get_num_procs());
  host::FilterHost h(photo());
  h.setScript({{host::fourCC("drsz"), host::kTypeFloat, 0, 0.5},
               {host::fourCC("dtk_"), host::kTypeFloat, 0, 0.5},
               {host::fourCC("dk__"), host::kTypeFloat, 0, 1.0}},
              host::kPlayDialogDisplay);
  double pause = 0, settled = 0, handled = 0, turned = 0;
  bool once = false;
  ui::setModalHook([&](ui::Dialog& dialog) {
    auto* d = dynamic_cast<plugin::MyMFCDialog*>(&dialog);
    if (!d || once) return;
    once = true;
    ui::processEvents();
    if (look >= 0) *d->params = presets::valuesOf(looks[size_t(look)]);
    d->ParamsToControls();
    std::string why;
    if (!ui::runStep("click " + std::to_string(plugin::kIdcZoom100), &why)) state.SkipWithError(why.c_str());
    settle(*d);
    const double contrast = d->params->contrast;
    int round = 0;
    for (auto _ : state) {
      d->params->contrast = contrast + (++round % 2 ? 0.25 : 0);
      d->ParamsToControls();
      const Clock::time_point change = Clock::now();
      d->procForProxy();
      d->displayProxy(false);
      const double handling = msSince(change);
      const double turn = settle(*d);
      settled += msSince(change);
      pause = std::max({pause, handling, turn});
      handled = std::max(handled, handling);
      turned = std::max(turned, turn);
    }
    d->EndDialog(ui::kIdCancel);
  });
  h.run(&PluginMain);
  ui::setModalHook(nullptr);
  state.counters["look"] = look;
  state.counters["longest_pause_ms"] = pause;
  state.counters["change_ms"] = handled;  // the longest handling of a change itself
  state.counters["turn_ms"] = turned;     // the longest turn of the loop after it
  state.counters["settle_ms"] = state.iterations() ? settled / double(state.iterations()) : 0;
}
// The quick-start settings and the eight shipped looks.
BENCHMARK(BM_PreviewDialogAfterChange)
    ->ArgName("look")
    ->DenseRange(-1, 7)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
