// How long the dialog's preview shows any of the unfiltered photo after a
// change of the view: the real dialog of a filter run on a 6000 x 4000
// photo (the bundled sample enlarged ten times), offscreen, on all
// processors, with a strong look (large flat areas of strong colour, and
// edges) and the presets listed by name (no thumbnails on the worker).
//
// BM_PreviewViewChange/change:N: a round starts with a change of the
// Contrast at 100 % at the photo's centre (so no tile of the round before
// is kept), settled, with whatever the worker renders behind it done. Then
// the view changes:
//   0  a step out (-) from 100 % to 50 %;
//   1  a pan at 100 % onto tiles not rendered (2400 pixels to the right);
//   2  a navigator jump at 100 % to the photo's top-left corner;
//   3  200 % back to 100 % (a settled + first);
//   4  a pan back at 100 % (the pan of 1 settled first).
// The event loop runs until the preview has settled, the preview painted
// every 10 ms. A paint shows the unfiltered photo when one of its cells of
// 16 x 16 pixels shows the photo's own pixels (90 % of them alike in all
// three samples). Reported: unfiltered_ms, the longest time from the change
// to the last paint that showed the unfiltered photo (0 when none did);
// settle_ms, the time to the settled picture, as the mean; tiles, the
// final's tiles the engine rendered for the round's settings, and
// tile_mb, the bytes of their pixels in MB (the tiles the preview keeps,
// while they stay within its bound); load, the load average at the end.
//
//   preview_view_change_bench [--benchmark_filter=change:1]
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/dialog_bench.h"
#include "bench/enlarged_sample.h"
#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/ui/automation.h"
#include "platform/win/settings_store.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/product_info.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/dialog_preview.h"
#include "plugin/dialog/dialog_resources.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

const host::HostImage& photo() {
  static const host::HostImage image = enlargedSampleImage(kPhotoWidth, kPhotoHeight);
  return image;
}

double loadAverage() {
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

// Settings of the benchmark's own, the presets listed by name.
void setUpFolders() {
  static const bool done = [] {
    benchSettingsFolder();
    win::settingsWriteString(win::SettingsHive::CurrentUser, plugin::kProductKey, "klpview", "1");
    return true;
  }();
  (void)done;
}

// The tiles the engine rendered, by parameters, place and bytes.
struct TileLog {
  std::mutex mutex;
  std::set<std::tuple<std::vector<uint8_t>, int, int>> seen;
  std::vector<int64_t> bytes;  // of each tile seen, in order
  std::vector<std::vector<uint8_t>> keys;
  void note(const plugin::RenderJob& job) {
    if (job.lane != plugin::RenderLane::preview || job.column < 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    if (seen.emplace(job.key, job.column, job.row).second) {
      bytes.push_back(int64_t(job.width) * job.height * job.pixelBytes);
      keys.push_back(job.key);
    }
  }
  // The tiles seen of `key` and their bytes.
  std::pair<int, int64_t> of(const std::vector<uint8_t>& key) {
    const std::lock_guard<std::mutex> lock(mutex);
    std::pair<int, int64_t> n{0, 0};
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) ++n.first, n.second += bytes[i];
    return n;
  }
  std::vector<uint8_t> lastKey() {
    const std::lock_guard<std::mutex> lock(mutex);
    return keys.empty() ? std::vector<uint8_t>{} : keys.back();
  }
};

// Until nothing is pending and the worker has nothing of the preview's,
// for half a second (what the preview renders once it has settled a while).
void settleAll(plugin::MyMFCDialog& d) {
  Clock::time_point idle = Clock::now();
  do {
    turnOfTheLoop();
    if (d.parts.preview->renderPending() || d.renderWorker()->busy(plugin::RenderLane::preview)) idle = Clock::now();
  } while (msSince(idle) < 500);
}

// The preview painted: true when some cell of it shows the unfiltered photo.
bool showsUnfiltered(plugin::MyMFCDialog& d, host::FilterHost& h) {
  h.displays.clear();
  d.displayProxy(false);
  if (h.displays.empty()) return false;
  const host::DisplayedMap& m = h.displays.back();
  const host::FilterRecord& r = h.record();
  const auto* in = static_cast<const uint8_t*>(r.inData);
  if (!in) return false;
  constexpr int kCell = 16;
  for (int cy = 0; cy + kCell <= m.height; cy += kCell)
    for (int cx = 0; cx + kCell <= m.width; cx += kCell) {
      int alike = 0;
      for (int y = cy; y < cy + kCell; ++y)
        for (int x = cx; x < cx + kCell; ++x) {
          const uint8_t* p = &m.rgb[(size_t(y) * size_t(m.width) + size_t(x)) * 3];
          const uint8_t* q = in + int64_t(y) * r.inRowBytes + 3 * x;
          alike += p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
        }
      if (alike * 10 >= kCell * kCell * 9) return true;
    }
  return false;
}

void pan(plugin::MyMFCDialog& d, int x, int y) {
  d.panX = x, d.panY = y;
  d.SetupFilterRecordForProxy();
  d.procForProxy();
  d.displayProxy(false);
}

void click(int id) {
  std::string why;
  if (!ui::runStep("click " + std::to_string(id), &why)) std::fprintf(stderr, "%s\n", why.c_str());
}

void BM_PreviewViewChange(benchmark::State& state) {
  const int change = int(state.range(0));
  setUpFolders();
  omp_set_num_threads(omp_get_num_procs());
  host::FilterHost h(photo());
  h.recordDisplays = true;
  h.setScript({{host::fourCC("drsz"), host::kTypeFloat, 0, 0.9},
               {host::fourCC("ftbt"), host::kTypeFloat, 0, 5.0},
               {host::fourCC("sat_"), host::kTypeFloat, 0, 1.8},
               {host::fourCC("dk__"), host::kTypeFloat, 0, 1.0}},
              host::kPlayDialogDisplay);
  auto log = std::make_shared<TileLog>();
  const plugin::DialogMaker shipped = plugin::theApp().makeDialog;
  plugin::theApp().makeDialog = [log](host::FilterRecord* record,
                                      plugin::FilterParams* params) -> std::unique_ptr<ui::Dialog> {
    auto dialog = std::make_unique<plugin::MyMFCDialog>([log](plugin::MyMFCDialog& d, plugin::DialogParts& parts) {
      plugin::makeDialogParts(d, parts);
      parts.preview = std::make_unique<plugin::DialogPreview>(d, [log](plugin::RenderWorker::Engine engine) {
        return [log, engine](const plugin::RenderJob& job, uint8_t* out, const std::function<bool()>& keepGoing) {
          log->note(job);
          return engine(job, out, keepGoing);
        };
      });
    });
    dialog->filterRecord = record;
    dialog->params = params;
    return dialog;
  };
  double unfiltered = 0, settled = 0;
  int tiles = 0;
  int64_t tileBytes = 0;
  bool once = false;
  ui::setModalHook([&](ui::Dialog& dialog) {
    auto* dp = dynamic_cast<plugin::MyMFCDialog*>(&dialog);
    if (!dp || once) return;
    once = true;
    plugin::MyMFCDialog& d = *dp;
    ui::processEvents();
    click(plugin::kIdcZoom100);
    settleAll(d);
    const int centreX = d.panX, centreY = d.panY;
    const double contrast = d.params->contrast;
    int round = 0;
    for (auto _ : state) {
      // The round's settings at 100 % at the centre, settled.
      if (d.zoom != 1) click(plugin::kIdcZoom100);
      pan(d, centreX, centreY);
      d.params->contrast = contrast + 0.1 * (++round % 5);
      d.ParamsToControls();
      d.procForProxy();
      settleAll(d);
      if (change == 3) {
        click(plugin::kIdcZoomIn);
        settleAll(d);
      } else if (change == 4) {
        pan(d, centreX + 2400, centreY);
        settleAll(d);
      }
      const Clock::time_point at = Clock::now();
      switch (change) {
        case 0:
        case 3:
          click(plugin::kIdcZoomOut);
          break;
        case 1:
          pan(d, centreX + 2400, centreY);
          break;
        case 2:
          pan(d, 0, 0);
          break;
        case 4:
          pan(d, centreX, centreY);
          break;
        default:
          break;
      }
      double last = showsUnfiltered(d, h) ? msSince(at) : 0;
      Clock::time_point paint = Clock::now();
      while (d.parts.preview->renderPending()) {
        turnOfTheLoop();
        if (msSince(paint) >= 10) {
          if (showsUnfiltered(d, h)) last = msSince(at);
          paint = Clock::now();
        }
      }
      settled += msSince(at);
      if (showsUnfiltered(d, h)) last = msSince(at);
      unfiltered = std::max(unfiltered, last);
      const std::pair<int, int64_t> kept = log->of(log->lastKey());
      tiles = std::max(tiles, kept.first);
      tileBytes = std::max(tileBytes, kept.second);
      settleAll(d);
    }
    d.EndDialog(ui::kIdCancel);
  });
  h.run(&PluginMain);
  ui::setModalHook(nullptr);
  plugin::theApp().makeDialog = shipped;
  state.counters["unfiltered_ms"] = unfiltered;
  state.counters["settle_ms"] = state.iterations() ? settled / double(state.iterations()) : 0;
  state.counters["tiles"] = tiles;
  state.counters["tile_mb"] = double(tileBytes) / 1e6;
  state.counters["load"] = loadAverage();
}
BENCHMARK(BM_PreviewViewChange)
    ->ArgName("change")
    ->DenseRange(0, 4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
