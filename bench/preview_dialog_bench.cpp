// What the dialog does while the preview renders after a change at 100 %:
// the real dialog of a filter run on a 6000 x 4000 photo (the bundled sample
// enlarged ten times), offscreen, on all processors, the view at the centre
// over nine of the final run's tiles, the eight shipped presets in its list
// as thumbnails. Look -1 is the quick-start settings, else the shipped look
// of that index. A round starts with a change of a setting (the Contrast
// between two values, so no tile is kept from the round before).
//
// BM_PreviewDialogAfterChange: the event loop run until the preview has
// settled on the final picture. Reported: the longest time the event loop
// did not answer (the change's own handling, or one turn of the loop), the
// time until the preview settled and the processor time the process spent
// meanwhile (all its threads); apart, the longest handling of the change
// itself and the longest turn of the loop after it.
//
// The OpenMP runtime reads its wait policy once, as the process starts: run
// the program with and without OMP_WAIT_POLICY=passive to see both (the
// counter "passive" says which policy a run had).
//
// BM_PreviewDialogRefreshWhileRendering: 200 ms after the change, while its
// tiles render, the preset list's Refresh is clicked, and the event loop run
// until the preview has settled and every thumbnail of the list has been
// replaced. A thumbnail counts as arrived when its list item shows a picture
// it showed neither before the click nor right after its handling (the
// dimmed picture of a thumbnail still to come); the watch goes on until no
// picture has changed for half a second, so a picture shown in the meantime
// and replaced within that counts at its replacement. Reported: the longest pause (the
// click's handling, or one turn of the loop), and from the click on, the
// time to the settled picture and to the last thumbnail. The view is at
// 100 %, so each thumbnail is rendered from the final's tiles under its area.
//
// BM_PreviewDialogCancel: a filter run a round, at 100 % with the
// quick-start settings, cancelled by its Cancel button while work is in
// flight: (work 0) 200 ms after the click on 100 %, while the view's tiles
// render; (work 1) 200 ms after Refresh once the view has settled, while the
// thumbnails render from the final's tiles. Reported: from the click on
// Cancel, the time until the window was hidden (its hide event) and until
// the filter run returned (the worker out of the engine, the engine freed).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QEvent>
#include <QIcon>
#include <QListWidget>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/dialog_bench.h"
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

// The processor time of all the process's threads so far, in milliseconds.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The process started under OMP_WAIT_POLICY=passive.
bool passiveWaits() {
  const char* policy = getenv("OMP_WAIT_POLICY");
  return policy && strcasecmp(policy, "passive") == 0;
}

const host::HostImage& photo() {
  static const host::HostImage image = enlargedSampleImage(kPhotoWidth, kPhotoHeight);
  return image;
}

// Settings of the benchmark's own and the shipped presets, in a temporary folder.
void setUpFolders() {
  static const bool done = [] {
    const std::string dir = benchSettingsFolder();
    mkdir((dir + "/Presets").c_str(), 0755);
    for (const presets::ShippedLook& look : presets::shippedLooks()) presets::writeShippedLook(dir + "/Presets", look);
    win::settingsWriteString(win::SettingsHive::LocalMachine, plugin::kInstallPathKey, "", dir);
    return true;
  }();
  (void)done;
}

// Runs the event loop until the preview has nothing pending; the longest
// turn of the loop, in milliseconds.
double settle(plugin::MyMFCDialog& d) {
  double longest = 0;
  do longest = std::max(longest, turnOfTheLoop());
  while (d.parts.preview->renderPending());
  return longest;
}

// Runs the event loop until the preset list's thumbnails have all come too:
// they render on the preview's worker when it has nothing of the
// preview's, and one still in flight would hold back the first tile of the
// change after it.
void settleWithThumbnails(plugin::MyMFCDialog& d) {
  settle(d);
  while (d.parts.presets && d.parts.presets->thumbnailsPending()) turnOfTheLoop();
}

// A change of the Contrast, handled as the dialog handles one: the preview
// starts rendering the tiles of the new settings. Its handling, in milliseconds.
double changeContrast(plugin::MyMFCDialog& d, double contrast, int round) {
  d.params->contrast = contrast + (round % 2 ? 0.25 : 0);
  d.ParamsToControls();
  const Clock::time_point change = Clock::now();
  d.procForProxy();
  d.displayProxy(false);
  return msSince(change);
}

// A filter run on the photo with the dialog: `look`'s settings, the view at
// 100 % and settled with the list's thumbnails, then `rounds` with the
// dialog and the Contrast it started with; the dialog is cancelled after
// them.
void inTheDialog(benchmark::State& state, int look, const std::function<void(plugin::MyMFCDialog&, double)>& rounds) {
  setUpFolders();
  const auto& looks = presets::shippedLooks();
  omp_set_num_threads(omp_get_num_procs());
  host::FilterHost h(photo());
  h.setScript({{host::fourCC("drsz"), host::kTypeFloat, 0, 0.5},
               {host::fourCC("dtk_"), host::kTypeFloat, 0, 0.5},
               {host::fourCC("dk__"), host::kTypeFloat, 0, 1.0}},
              host::kPlayDialogDisplay);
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
    settleWithThumbnails(*d);
    rounds(*d, d->params->contrast);
    d->EndDialog(ui::kIdCancel);
  });
  h.run(&PluginMain);
  ui::setModalHook(nullptr);
  state.counters["look"] = look;
  state.counters["threads"] = omp_get_max_threads();
  state.counters["passive"] = passiveWaits();
}

void BM_PreviewDialogAfterChange(benchmark::State& state) {
  double pause = 0, settled = 0, cpu = 0, handled = 0, turned = 0;
  inTheDialog(state, int(state.range(0)), [&](plugin::MyMFCDialog& d, double contrast) {
    int round = 0;
    for (auto _ : state) {
      const Clock::time_point change = Clock::now();
      const double cpuAtChange = processCpuMs();
      const double handling = changeContrast(d, contrast, ++round);
      const double turn = settle(d);
      settled += msSince(change);
      cpu += processCpuMs() - cpuAtChange;
      pause = std::max({pause, handling, turn});
      handled = std::max(handled, handling);
      turned = std::max(turned, turn);
    }
  });
  state.counters["longest_pause_ms"] = pause;
  state.counters["change_ms"] = handled;  // the longest handling of a change itself
  state.counters["turn_ms"] = turned;     // the longest turn of the loop after it
  state.counters["settle_ms"] = state.iterations() ? settled / double(state.iterations()) : 0;
  state.counters["cpu_ms"] = state.iterations() ? cpu / double(state.iterations()) : 0;
}
// The quick-start settings and the eight shipped looks.
BENCHMARK(BM_PreviewDialogAfterChange)
    ->ArgName("look")
    ->DenseRange(-1, 7)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// BM_PreviewDialogOneHundredFromFit: at the fit zoom a change of the
// Contrast (so no tile is kept from the round before) renders and settles;
// then "100%" is clicked and the event loop run until the preview has
// settled on the final picture, the fit zoom's picture enlarged on show
// meanwhile. Reported: from the click, the time to the settled picture and
// the longest pause (the click's own handling, or one turn of the loop).
void BM_PreviewDialogOneHundredFromFit(benchmark::State& state) {
  double pause = 0, settled = 0;
  inTheDialog(state, int(state.range(0)), [&](plugin::MyMFCDialog& d, double contrast) {
    int round = 0;
    std::string why;
    for (auto _ : state) {
      if (!ui::runStep("click " + std::to_string(plugin::kIdcZoomFit), &why)) {
        state.SkipWithError(why.c_str());
        break;
      }
      settle(d);
      changeContrast(d, contrast, ++round);
      settle(d);
      const Clock::time_point click = Clock::now();
      if (!ui::runStep("click " + std::to_string(plugin::kIdcZoom100), &why)) {
        state.SkipWithError(why.c_str());
        break;
      }
      const double handling = msSince(click);
      const double turn = settle(d);
      settled += msSince(click);
      pause = std::max({pause, handling, turn});
    }
  });
  state.counters["longest_pause_ms"] = pause;
  state.counters["settle_ms"] = state.iterations() ? settled / double(state.iterations()) : 0;
}
BENCHMARK(BM_PreviewDialogOneHundredFromFit)
    ->ArgName("look")
    ->Arg(-1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What identifies the picture each item of the preset list shows; 0 for none.
std::vector<qint64> listPictures(const plugin::MyMFCDialog& d) {
  std::vector<qint64> keys;
  if (auto* list = qobject_cast<QListWidget*>(d.presetList.widget()))
    for (int i = 0; i < list->count(); ++i) {
      const QIcon icon = list->item(i)->icon();
      keys.push_back(icon.isNull() ? 0 : icon.cacheKey());
    }
  return keys;
}

// After a click of Refresh: when the preview settled and when each item of
// the list last showed a new picture, in milliseconds from the click.
class RefreshWatch {
 public:
  RefreshWatch(const plugin::MyMFCDialog& d, Clock::time_point click)
      : d_(d), click_(click), shown_(listPictures(d)), arrivedAt_(shown_.size(), -1) {
    before_.insert(shown_.begin(), shown_.end());
  }

  // Right after the click's handling: what the items show now is still to come.
  void clickHandled() {
    shown_ = listPictures(d_);
    before_.insert(shown_.begin(), shown_.end());
  }
  // Looks at the dialog after a turn of the loop.
  void look() {
    const double now = msSince(click_);
    if (d_.parts.preview->renderPending()) settledAt_ = -1;
    else if (settledAt_ < 0) settledAt_ = now;
    const std::vector<qint64> pictures = listPictures(d_);
    if (pictures.size() != shown_.size()) arrivedAt_.assign(pictures.size(), -1);
    for (size_t i = 0; i < pictures.size(); ++i) {
      if (i < shown_.size() && pictures[i] == shown_[i]) continue;
      if (pictures[i] != 0 && before_.count(pictures[i]) == 0) arrivedAt_[i] = now;
      lastChangeAt_ = now;
    }
    shown_ = pictures;
  }
  // The preview settled and every item shows a new picture, nothing having
  // changed for quietMs.
  bool done(double quietMs) const {
    if (settledAt_ < 0 || arrivedAt_.empty()) return false;
    for (double t : arrivedAt_)
      if (t < 0) return false;
    return msSince(click_) - std::max(lastChangeAt_, settledAt_) >= quietMs;
  }
  double settledAt() const { return settledAt_; }
  double lastThumbnailAt() const {
    return arrivedAt_.empty() ? 0 : *std::max_element(arrivedAt_.begin(), arrivedAt_.end());
  }
  int thumbnails() const { return int(arrivedAt_.size()); }

 private:
  const plugin::MyMFCDialog& d_;
  Clock::time_point click_;
  std::vector<qint64> shown_;  // as last looked at
  std::set<qint64> before_;    // what the items showed before the click
  std::vector<double> arrivedAt_;
  double settledAt_ = -1, lastChangeAt_ = 0;
};

void BM_PreviewDialogRefreshWhileRendering(benchmark::State& state) {
  // The click comes a moment after the change, as a person's would: the
  // tiles' input has gone to the render worker by then, and most tiles are
  // still to render.
  constexpr double kLeadMs = 200;
  constexpr double kQuietMs = 500, kGiveUpMs = 120000;
  double pause = 0, clicked = 0, turned = 0, settled = 0, lastThumb = 0;
  int thumbnails = 0;
  inTheDialog(state, int(state.range(0)), [&](plugin::MyMFCDialog& d, double contrast) {
    int round = 0;
    for (auto _ : state) {
      changeContrast(d, contrast, ++round);
      const Clock::time_point change = Clock::now();
      while (msSince(change) < kLeadMs) turnOfTheLoop();
      if (!d.parts.preview->renderPending()) {
        state.SkipWithError("the tiles were done before the click");
        break;
      }
      const Clock::time_point click = Clock::now();
      RefreshWatch watch(d, click);
      std::string why;
      if (!ui::runStep("click " + std::to_string(plugin::kIdcRefresh), &why)) {
        state.SkipWithError(why.c_str());
        break;
      }
      const double handling = msSince(click);
      double turn = 0;
      watch.clickHandled();
      watch.look();
      while (!watch.done(kQuietMs) && msSince(click) < kGiveUpMs) {
        turn = std::max(turn, turnOfTheLoop());
        watch.look();
      }
      if (watch.thumbnails() != int(presets::shippedLooks().size()) || !watch.done(kQuietMs)) {
        state.SkipWithError("the thumbnails of the shipped presets did not all arrive");
        break;
      }
      pause = std::max({pause, handling, turn});
      clicked = std::max(clicked, handling);
      turned = std::max(turned, turn);
      settled += watch.settledAt();
      lastThumb += watch.lastThumbnailAt();
      thumbnails = watch.thumbnails();
    }
  });
  const double rounds = std::max<double>(1, double(state.iterations()));
  state.counters["longest_pause_ms"] = pause;
  state.counters["click_ms"] = clicked;  // the longest handling of the click itself
  state.counters["turn_ms"] = turned;    // the longest turn of the loop after it
  state.counters["settle_ms"] = settled / rounds;
  state.counters["last_thumb_ms"] = lastThumb / rounds;
  state.counters["thumbnails"] = thumbnails;
}
// The quick-start settings, whose tiles take longest.
BENCHMARK(BM_PreviewDialogRefreshWhileRendering)
    ->ArgName("look")
    ->Arg(-1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// When the window it watches was last hidden.
class HideClock : public QObject {
 public:
  explicit HideClock(QWidget* window) { window->installEventFilter(this); }
  Clock::time_point hiddenAt() const { return hiddenAt_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Hide) hiddenAt_ = Clock::now();
    return QObject::eventFilter(watched, e);
  }

 private:
  Clock::time_point hiddenAt_{};
};

void BM_PreviewDialogCancel(benchmark::State& state) {
  constexpr double kLeadMs = 200;
  const bool thumbnails = state.range(0) == 1;
  setUpFolders();
  omp_set_num_threads(omp_get_num_procs());
  double hidden = 0, returned = 0, longestHidden = 0, longestReturned = 0;
  for (auto _ : state) {
    host::FilterHost h(photo());
    h.setScript({{host::fourCC("drsz"), host::kTypeFloat, 0, 0.5},
                 {host::fourCC("dtk_"), host::kTypeFloat, 0, 0.5},
                 {host::fourCC("dk__"), host::kTypeFloat, 0, 1.0}},
                host::kPlayDialogDisplay);
    bool once = false, inFlight = false;
    Clock::time_point click{}, hiddenAt{};
    std::unique_ptr<HideClock> watch;
    ui::setModalHook([&](ui::Dialog& dialog) {
      auto* d = dynamic_cast<plugin::MyMFCDialog*>(&dialog);
      if (!d || once) return;
      once = true;
      ui::processEvents();
      std::string why;
      if (!ui::runStep("click " + std::to_string(plugin::kIdcZoom100), &why)) state.SkipWithError(why.c_str());
      if (thumbnails) {
        settleWithThumbnails(*d);
        if (!ui::runStep("click " + std::to_string(plugin::kIdcRefresh), &why)) state.SkipWithError(why.c_str());
      }
      const Clock::time_point lead = Clock::now();
      while (msSince(lead) < kLeadMs) turnOfTheLoop();
      inFlight = thumbnails ? d->parts.presets->thumbnailsPending() : d->parts.preview->renderPending();
      watch = std::make_unique<HideClock>(d->window());
      click = Clock::now();
      if (!ui::runStep("click " + std::to_string(ui::kIdCancel), &why)) state.SkipWithError(why.c_str());
    });
    h.run(&PluginMain);
    const double back = msSince(click);
    ui::setModalHook(nullptr);
    if (watch) hiddenAt = watch->hiddenAt();
    watch.reset();
    if (!inFlight) {
      state.SkipWithError("the work was done before the click on Cancel");
      break;
    }
    const double hide = std::chrono::duration<double, std::milli>(hiddenAt - click).count();
    hidden += hide;
    returned += back;
    longestHidden = std::max(longestHidden, hide);
    longestReturned = std::max(longestReturned, back);
  }
  const double rounds = std::max<double>(1, double(state.iterations()));
  state.counters["hidden_ms"] = hidden / rounds;
  state.counters["returned_ms"] = returned / rounds;
  state.counters["longest_hidden_ms"] = longestHidden;
  state.counters["longest_returned_ms"] = longestReturned;
}
BENCHMARK(BM_PreviewDialogCancel)
    ->ArgName("work")
    ->DenseRange(0, 1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
