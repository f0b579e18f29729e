// The preset list's thumbnails: loadThumbNails for the eight shipped
// presets in the dialog of a real filter run on a 6000 x 4000 photo (the
// bundled sample enlarged ten times), on one thread and on all of them, at
// the fit zoom and at 100 %. One round is "Refresh" until its last
// thumbnail is shown: at the fit zoom the eight 448 x 288 regions around
// the preview's centre (sampled at the thumbnails' step) rendered on the
// preview's worker; at 100 % each preset's final tiles under that region
// (nine of about 1280 x 856 at the photo's centre), their input copied a
// band a turn of the loop first; stretched into the list as they come (the
// dialog's event loop running meanwhile), and the preview shown again.
// "dialog ms" is the longest the dialog's thread spent in loadThumbNails
// itself (copying the host's pixels and asking for the renders); the
// round's time is the time to the last thumbnail. Windows are offscreen;
// the host and the engine are the real ones.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/ui/automation.h"
#include "platform/win/settings_store.h"
#include "plugin/core/product_info.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/dialog_resources.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/run/host_run.h"
#include "tools/presets/shipped_looks.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

host::HostImage photo() {
  const host::HostImage s = klhost::toHostImage(klhost::readImage(std::string(KL_SOURCE_DIR) + "/samples/coffee.png"));
  host::HostImage p = host::HostImage::make(kPhotoWidth, kPhotoHeight, 3, 8);
  for (int y = 0; y < kPhotoHeight; ++y)
    for (int x = 0; x < kPhotoWidth; ++x)
      for (int c = 0; c < 3; ++c)
        p.data[(size_t(y) * kPhotoWidth + size_t(x)) * 3 + size_t(c)] =
            uint8_t(s.sample(x * s.width / kPhotoWidth, y * s.height / kPhotoHeight, c));
  return p;
}

// Settings and presets of the benchmark's own, in a temporary folder.
std::string setUpFolders() {
  char pattern[] = "/tmp/klbench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("KL_MACHINE_SETTINGS_DIR", dir.c_str(), 1);
  mkdir((dir + "/Presets").c_str(), 0755);
  for (const presets::ShippedLook& look : presets::shippedLooks()) presets::writeShippedLook(dir + "/Presets", look);
  win::settingsWriteString(win::SettingsHive::LocalMachine, plugin::kInstallPathKey, "", dir);
  return dir;
}

void BM_LoadThumbNails(benchmark::State& state) {
  static const std::string folders = setUpFolders();
  static const host::HostImage image = photo();
  const int threads = state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
  const bool atOneHundred = state.range(1) != 0;
  omp_set_num_threads(threads);
  host::FilterHost h(image);
  h.setScript({}, host::kPlayDialogDisplay);
  int listed = 0;
  double longestCall = 0;
  bool once = false;
  ui::setModalHook([&](ui::Dialog& d) {
    auto* dialog = dynamic_cast<plugin::MyMFCDialog*>(&d);
    if (!dialog || once) return;
    once = true;
    plugin::PresetPart& presets = *dialog->parts.presets;
    plugin::PreviewPart& preview = *dialog->parts.preview;
    const auto settle = [&] {
      while (presets.thumbnailsPending() || preview.renderPending()) {
        ui::processEvents();
        usleep(1000);
      }
    };
    if (atOneHundred) {
      std::string why;
      if (!ui::runStep("click " + std::to_string(plugin::kIdcZoom100), &why)) state.SkipWithError(why.c_str());
      settle();
    }
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      listed = presets.loadThumbNails();
      longestCall = std::max(longestCall, std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - start).count());
      settle();
    }
    dialog->EndDialog(ui::kIdCancel);
  });
  h.run(&PluginMain);
  ui::setModalHook(nullptr);
  if (listed != int(presets::shippedLooks().size())) state.SkipWithError("the shipped presets were not listed");
  state.counters["threads"] = threads;
  state.counters["at100"] = atOneHundred;
  state.counters["thumbnails"] = listed;
  state.counters["dialog ms"] = longestCall;
  state.counters["thumbs/s"] = benchmark::Counter(double(listed) * state.iterations(), benchmark::Counter::kIsRate);
}
// Threads: 0 stands for every processor; at100: the view at 100 %, else
// the fit zoom (at 100 % on all processors only: a round takes seconds).
BENCHMARK(BM_LoadThumbNails)
    ->ArgNames({"threads", "at100"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
