// The dialog's preview in a real filter run: zoom commands and the host
// requests they make, what the display procedure is given to draw, the
// hold button and the space bar, panning, the navigator, resizing and the
// remembered placement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/ui/automation.h"
#include "platform/win/settings_store.h"
#include "plugin/core/plugin_app.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/dialog_preview.h"
#include "plugin/dialog/placement_store.h"
#include "plugin/preview/render_worker.h"
#include "tests/platform/ui/offscreen.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/dialog_fixture.h"
#include "tests/plugin/engine_reference.h"
#include "tests/plugin/params_testing.h"
#include "tests/plugin/render_latch.h"
#include "tests/plugin/sample_photo.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/process/address_space.h"
#include "tools/klhost/run/memory_bound.h"
#include "tools/klhost/run/host_run.h"
#include "tools/presets/shipped_looks.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace host;
using namespace plugin;
using dialogtest::finishPreview;

HostImage pattern(int32_t w, int32_t h) {
  HostImage im = HostImage::make(w, h, 3, 8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) im.setSample(x, y, c, uint32_t((x * (c + 1) + y * 5 + (x ^ y) % 7) % 256));
  return im;
}

// Under an address-space limit the threads share one heap, as klhost has
// them there. Set before any test starts a thread.
[[maybe_unused]] const bool g_oneHeapUnderALimit = (klhost::mapLittleMoreThanHeld(), true);

// The host thread's teams, and with them the preview worker's, held to
// what an address-space limit leaves for a picture of the size, as klhost
// holds them; as they were once it ends. Nothing without a limit.
class TeamsHeldAsKlhostHoldsThem {
 public:
  TeamsHeldAsKlhostHoldsThem(uint32_t width, uint32_t height) {
    klhost::holdEngineThreadsToTheAddressSpace(omp_set_num_threads, klhost::oneTileBytes(width, height), 0);
  }
  ~TeamsHeldAsKlhostHoldsThem() { omp_set_num_threads(threads_); }
  TeamsHeldAsKlhostHoldsThem(const TeamsHeldAsKlhostHoldsThem&) = delete;
  TeamsHeldAsKlhostHoldsThem& operator=(const TeamsHeldAsKlhostHoldsThem&) = delete;

 private:
  const int threads_ = omp_get_max_threads();
};

class Preview : public dialogtest::DialogFixture {
 protected:
  // A filter run with the dialog, at settings that change the picture
  // (Dravel Size 0.5, Edge Strength 1); `body` runs inside it, and the
  // dialog is cancelled after it unless the body closed it.
  void run(FilterHost& h, const std::function<void(MyMFCDialog&)>& body, int16_t expected = kUserCanceledErr,
           const std::vector<DescriptorItem>& script = {{fourCC("drsz"), kTypeFloat, 0, 0.5},
                                                        {fourCC("dk__"), kTypeFloat, 0, 1.0}}) {
    h.recordDisplays = true;
    h.setScript(script, kPlayDialogDisplay);
    bool ran = false;
    ui::setModalHook([&](ui::Dialog& d) {
      auto* main = dynamic_cast<MyMFCDialog*>(&d);
      if (!main || ran) return;
      ran = true;
      ui::processEvents();  // the window is shown and painted once
      body(*main);
      if (d.window()->isVisible()) d.EndDialog(ui::kIdCancel);
    });
    EXPECT_EQ(h.run(&PluginMain).code, expected) << h.errorText();
    EXPECT_TRUE(ran);
  }

  static void step(const std::string& s) {
    std::string why;
    EXPECT_TRUE(ui::runStep(s, &why)) << s << ": " << why;
  }
  static void click(int id) { step("click " + std::to_string(id)); }
  // What the one-shot timer does, now.
  static void timerNow(MyMFCDialog& d) {
    d.SetTimer(1, 1);
    // Turns of the loop until the timer has fired: a busy machine may take
    // many turns before a millisecond has passed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (d.timerId != 0 && std::chrono::steady_clock::now() < end) {
      ui::processEvents();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(d.timerId, 0);
  }
  static void mouse(MyMFCDialog& d, QEvent::Type type, ui::Point p, bool held = true) {
    const QPointF at(p.x, p.y);
    QMouseEvent e(type, at, d.window()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(d.window(), &e);
  }
  static void key(MyMFCDialog& d, QEvent::Type type, bool autoRepeat) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = d.window();
    QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, " ", autoRepeat);
    QApplication::sendEvent(target, &e);
  }
  static ui::Point centreOf(const ui::Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  static struct OpeningGrabs openingGrabs(MyMFCDialog& d, const std::function<void()>& afterTimer = {});
};

// The delivered rectangle's rows (input or output buffer of the record) packed.
std::vector<uint8_t> delivered(const FilterRecord& r, bool output) {
  const int32_t w = rectWidth(r.inRect), h = rectHeight(r.inRect);
  const uint8_t* base = static_cast<const uint8_t*>(output ? r.outData : r.inData);
  const int32_t rowBytes = output ? r.outRowBytes : r.inRowBytes;
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h; ++y) out.insert(out.end(), base + int64_t(y) * rowBytes, base + int64_t(y) * rowBytes + w * 3);
  return out;
}

using kltest::samplePhoto;

// The sample enlarged until the engine tiles it: 3 x 3 tiles of 1280 x 856;
// under the sanitizers the smallest such, 2 x 2 tiles of 1600 x 1068 (at 0
// and 320, 0 and 212), whose runs cost a third less.
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t kLargeWidth = 1920, kLargeHeight = 1280;
#else
constexpr int32_t kLargeWidth = 2400, kLargeHeight = 1600;
#endif

// The share of the pixels of `rect` (rows of its width from `pixels`) whose
// three samples lie within 2 levels of `final` (the whole image's run) at
// the same pixels.
double shareLikeFinal(const uint8_t* pixels, int64_t rowBytes, const Rect16& rect, const std::vector<uint8_t>& final,
                      int32_t width) {
  const int32_t w = rectWidth(rect), h = rectHeight(rect);
  int64_t like = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = pixels + int64_t(y) * rowBytes + 3 * x;
      const uint8_t* q = &final[(size_t(rect.top + y) * size_t(width) + size_t(rect.left + x)) * 3];
      like += std::abs(p[0] - q[0]) <= 2 && std::abs(p[1] - q[1]) <= 2 && std::abs(p[2] - q[2]) <= 2;
    }
  return w > 0 && h > 0 ? double(like) / (double(w) * h) : 0;
}
// The same for the delivered view's output pixels.
double shareLikeFinal(const FilterRecord& r, const std::vector<uint8_t>& final, int32_t width) {
  return shareLikeFinal(static_cast<const uint8_t*>(r.outData), r.outRowBytes, r.inRect, final, width);
}

// At 100 % the preview shows what OK will write there, wherever the view
// lies: at the photo's top and bottom, and on a photo of several tiles at
// its corners, its centre and across the tiles' overlaps (the area filters
// of Oil Painting reach far, and the final's tiles bound their regions).
TEST_F(Preview, AtOneHundredPercentThePreviewShowsTheFinalPicture) {
  const presets::ShippedLook* oil = nullptr;
  for (const presets::ShippedLook& look : presets::shippedLooks())
    if (std::string(look.name) == "Oil_Painting") oil = &look;
  ASSERT_NE(oil, nullptr);
  struct Case {
    int32_t width, height;                  // the photo enlarged
    std::vector<std::pair<int, int>> pans;  // the view's top-left, clamped by the dialog
  };
  const Case cases[] = {
      {600, 400, {{0, 0}, {0, 400}}},
  // The view over all the tiles it meets first: the others then reuse them.
#if defined(__SANITIZE_ADDRESS__)
      // The centre (all four tiles), the corners, and across the second
      // tiles' near borders inside the overlaps.
      {kLargeWidth, kLargeHeight, {{619, 455}, {0, 0}, {1920, 1280}, {100, 150}}},
#else
      {kLargeWidth, kLargeHeight, {{859, 615}, {0, 0}, {2400, 1600}, {400, 300}, {1400, 900}}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    FilterHost h(samplePhoto(c.width, c.height));
    const int32_t w = h.source().width, ht = h.source().height;
    run(h, [&](MyMFCDialog& d) {
      *d.params = presets::valuesOf(*oil);
      d.ParamsToControls();
      click(kIdcZoom100);
      ASSERT_DOUBLE_EQ(d.zoom, 1);
      // The final run with the values the controls hold.
      const std::vector<uint8_t> final =
          kltest::referenceCall(kltest::packedRect(h.source(), {0, 0, int16_t(ht), int16_t(w)}), w, ht, 8, 1, *d.params,
                                std::max(w, ht));
      for (auto [x, y] : c.pans) {
        d.panX = x, d.panY = y;
        d.SetupFilterRecordForProxy();
        d.procForProxy();
        finishPreview(d);
        SCOPED_TRACE(std::to_string(h.record().inRect.left) + "," + std::to_string(h.record().inRect.top));
        if (x == c.pans.front().first && y == c.pans.front().second) {
          // The fixture shows the fault: the view rendered alone is not the final.
          const Rect16 view = h.record().inRect;
          const std::vector<uint8_t> alone = kltest::referenceCall(kltest::packedRect(h.source(), view), rectWidth(view),
                                                                   rectHeight(view), 8, 1, *d.params, std::max(w, ht));
          EXPECT_LT(shareLikeFinal(alone.data(), int64_t(rectWidth(view)) * 3, view, final, w), 0.995);
        }
        EXPECT_GE(shareLikeFinal(h.record(), final, w), 0.995);
      }
    });
  }
}

// At 16 bits a channel too the settled picture at 100 % is the final's
// (its tiles rendered off the dialog's thread and put together in 16 bits).
TEST_F(Preview, AtOneHundredPercentSixteenBitPicturesSettleOnTheFinal) {
  const HostImage s8 = samplePhoto(kLargeWidth, kLargeHeight);
  HostImage wide = HostImage::make(s8.width, s8.height, 3, 16);
  for (int32_t y = 0; y < s8.height; ++y)
    for (int32_t x = 0; x < s8.width; ++x)
      for (int c = 0; c < 3; ++c) wide.setSample(x, y, c, s8.sample(x, y, c) * 128 + uint32_t((x + 3 * y) % 128));
  FilterHost h(wide);
  const int32_t w = wide.width, ht = wide.height;
  run(h, [&](MyMFCDialog& d) {
    click(kIdcZoom100);
    finishPreview(d);
    ASSERT_FALSE(d.parts.preview->renderPending());
    const FilterRecord& r = h.record();
    const std::vector<uint8_t> final = kltest::referenceCall(
        kltest::packedRect(h.source(), {0, 0, int16_t(ht), int16_t(w)}), w, ht, 16, 1, *d.params, std::max(w, ht));
    int64_t like = 0, all = 0;
    for (int32_t y = r.inRect.top; y < r.inRect.bottom; ++y)
      for (int32_t x = r.inRect.left; x < r.inRect.right; ++x, ++all) {
        const uint8_t* p = static_cast<const uint8_t*>(r.outData) + int64_t(y - r.inRect.top) * r.outRowBytes +
                           int64_t(x - r.inRect.left) * 6;
        const uint8_t* q = &final[(size_t(y) * size_t(w) + size_t(x)) * 6];
        bool near = true;
        for (int c = 0; c < 3; ++c) {
          uint16_t a, b;
          std::memcpy(&a, p + 2 * c, 2);
          std::memcpy(&b, q + 2 * c, 2);
          near = near && std::abs(int(a) - int(b)) <= 2 * 128;  // 2 levels of 8 bits
        }
        like += near;
      }
    ASSERT_GT(all, 0);
    EXPECT_GE(double(like) / double(all), 0.995);
  });
}

using kltest::RenderLatch;

// A displayed map at 100 % (its pixel (x, y) is the view's) against the
// final run: the share within 2 levels, and the RMSE in % of full scale.
struct Likeness {
  double share = 0, rmsePercent = 100;
};
Likeness likeFinal(const DisplayedMap& m, const Rect16& view, const std::vector<uint8_t>& final, int32_t width) {
  int64_t like = 0;
  double squares = 0;
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      const uint8_t* p = &m.rgb[(size_t(y) * size_t(m.width) + size_t(x)) * 3];
      const uint8_t* q = &final[(size_t(view.top + y) * size_t(width) + size_t(view.left + x)) * 3];
      bool near = true;
      for (int c = 0; c < 3; ++c) {
        const int d = p[c] - q[c];
        squares += double(d) * d;
        near = near && std::abs(d) <= 2;
      }
      like += near;
    }
  const double n = double(m.width) * m.height;
  if (n <= 0) return {};
  return {double(like) / n, 100.0 * std::sqrt(squares / (3 * n)) / 255.0};
}

std::vector<uint8_t> finalOf(const HostImage& image, const FilterParams& params) {
  const int32_t w = image.width, h = image.height;
  return kltest::referenceCall(kltest::packedRect(image, {0, 0, int16_t(h), int16_t(w)}), w, h, 8, 1, params,
                               std::max(w, h));
}

// After a change at 100 % the tiles render off the dialog's thread: the
// picture before stays on show, the mode text saying "Rendering...", until
// the final's picture replaces it; a newer change drops what is left of an
// older render, so the picture ends as the final of the newest parameters;
// with the tiles kept the final picture comes at once; OK while tiles are
// pending writes the final run.
TEST_F(Preview, AtOneHundredPercentThePictureBeforeStaysUntilTheFinalsAndTheNewestChangeWins) {
  FilterHost h(samplePhoto(kLargeWidth, kLargeHeight));
  const int32_t w = h.source().width;
  FilterParams okParams{};
  run(h, [&](MyMFCDialog& d) {
    PreviewPart& preview = *d.parts.preview;
    click(kIdcZoom100);  // the view at the centre, over all tiles
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    // From the fit zoom the view is new: the fit zoom's picture enlarged
    // until the tiles come, not the unfiltered input.
    ASSERT_TRUE(preview.renderPending());
    EXPECT_EQ(d.itemText(kIdcPreviewMode), DialogPreview::kRenderingText);
    EXPECT_NE(delivered(h.record(), true), delivered(h.record(), false));
    finishPreview(d);
    EXPECT_FALSE(preview.renderPending());
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Normal");
    EXPECT_GE(shareLikeFinal(h.record(), finalOf(h.source(), *d.params), w), 0.995);
    const std::vector<uint8_t> settled = delivered(h.record(), true);

    // Two changes, the second before the first has come: the picture
    // before stays meanwhile, and the newest parameters' final ends it.
    d.params->brightness += 40;
    d.ParamsToControls();
    d.procForProxy();
    ASSERT_TRUE(preview.renderPending());
    EXPECT_EQ(delivered(h.record(), true), settled);
    d.params->saturation -= 30;
    d.ParamsToControls();
    d.procForProxy();
    ASSERT_TRUE(preview.renderPending());
    EXPECT_EQ(delivered(h.record(), true), settled);
    finishPreview(d);
    EXPECT_FALSE(preview.renderPending());
    const std::vector<uint8_t> final = finalOf(h.source(), *d.params);
    EXPECT_GE(shareLikeFinal(h.record(), final, w), 0.995);
    // All tiles kept: the next render shows the final at once.
    d.procForProxy();
    EXPECT_FALSE(preview.renderPending());
    EXPECT_GE(shareLikeFinal(h.record(), final, w), 0.995);

    // Parameters only taken into the block (no render asked): what is
    // pending is not theirs and is dropped, not shown.
    d.params->contrast += 0.5;
    d.ParamsToControls();
    d.procForProxy();
    ASSERT_TRUE(preview.renderPending());
    d.params->contrast -= 0.5;
    preview.renderStep();
    EXPECT_FALSE(preview.renderPending());
    EXPECT_GE(shareLikeFinal(h.record(), final, w), 0.995);

    // OK while tiles are pending runs the filter with the values in force.
    d.params->contrast += 0.25;
    d.ParamsToControls();
    d.procForProxy();
    ASSERT_TRUE(preview.renderPending());
    click(ui::kIdOk);
    okParams = *d.params;
  }, 0);
  const int32_t ht = h.source().height;
  EXPECT_EQ(h.image().data, kltest::referenceRun(h.source(), {0, 0, int16_t(ht), int16_t(w)},
                                                 paramtest::asFloats(okParams)).data);
}

// The dialog's loop alone, no timer of the preview's running, brings the
// settled picture once the worker is done: the bands of the tiles' input
// go at the loop's turns, and the worker's finished renders reach the
// dialog as posts. Turns the loop until the preview settles, at most
// `seconds`; false when it did not, or when the preview's timer ran while
// it rendered (once settled, the timer may start for the fit picture).
bool settlesWithoutATimer(MyMFCDialog& d, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (d.parts.preview->renderPending() && std::chrono::steady_clock::now() < end) {
    ui::processEvents();
    if (d.parts.preview->renderPending() && d.timerRunning(DialogFace::kPreviewWorkTimer)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !d.parts.preview->renderPending();
}

// While a tile renders the event loop goes on: with the worker's tile held
// on a latch, a posted event is handled and the dialog takes a typed value,
// and nothing polls for the tile; released, the loop's turns alone bring
// the final picture.
TEST_F(Preview, WhileATileRendersTheDialogAnswers) {
  FilterHost h(samplePhoto(kLargeWidth, kLargeHeight));
  const int32_t w = h.source().width;
  run(h, [&](MyMFCDialog& d) {
    PreviewPart& preview = *d.parts.preview;
    RenderLatch latch;
    click(kIdcZoom100);
    ASSERT_TRUE(preview.renderPending());
    ASSERT_TRUE(latch.waitEntered(1));
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    for (int i = 0; i < 100 && !handled; ++i) ui::processEvents();
    EXPECT_TRUE(handled);
    // A value typed meanwhile (Contrast on the Adjust tab) is taken at once.
    step("select 1014 1");
    step("type 1006/1044 1.5");
    step("key return");
    EXPECT_FLOAT_EQ(float(d.params->contrast), 1.5f);
    EXPECT_TRUE(preview.renderPending());
    EXPECT_EQ(latch.entered(), 1);  // the held tile is still in flight
    EXPECT_FALSE(d.timerRunning(DialogFace::kPreviewWorkTimer));
    latch.release();
    EXPECT_TRUE(settlesWithoutATimer(d, 60));
    EXPECT_GE(shareLikeFinal(h.record(), finalOf(h.source(), *d.params), w), 0.995);
  });
}

// Below 100 % too a render that finishes reaches the dialog without a
// timer. A step that the dialog's own work holds back (a mouse handler
// running) runs when that work is done, by the preview's timer then.
TEST_F(Preview, AFinishedViewReachesTheDialogWithoutATimerUnlessHeldBack) {
  FilterHost h(pattern(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    PreviewPart& preview = *d.parts.preview;
    ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    const auto engines = [&] {
      const Rect16 view = h.record().inRect;
      return kltest::referenceCall(kltest::packedRect(h.source(), view, 3), rectWidth(view), rectHeight(view), 8, 3,
                                   *d.params, 1200);
    };
    timerNow(d);
    EXPECT_TRUE(settlesWithoutATimer(d, 60));
    EXPECT_EQ(delivered(h.record(), true), engines());

    {
      RenderLatch latch;
      d.params->brightness += 40;
      d.ParamsToControls();
      d.procForProxy();
      ASSERT_TRUE(latch.waitEntered(1));
      d.mouseBusy = true;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (d.renderWorker()->busy(RenderLane::preview) && std::chrono::steady_clock::now() < end) ui::processEvents();
    for (int i = 0; i < 20; ++i) ui::processEvents();
    EXPECT_TRUE(preview.renderPending());
    d.mouseBusy = false;
    for (int i = 0; i < 5000 && preview.renderPending(); ++i) {
      ui::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(preview.renderPending());
    EXPECT_EQ(delivered(h.record(), true), engines());
  });
}

// The worker's engine calls run with teams of the runtime's size, as the
// dialog's own would (a smaller team only makes the settled picture
// later), and the pictures are byte for byte those of the engine's call.
TEST_F(Preview, TheWorkersRendersUseTheRuntimesTeamsForTheSamePicture) {
  const int own = omp_get_max_threads();
  std::mutex mutex;
  std::vector<int> teams;  // the worker thread's team size as each render starts
  kltest::setRenderGate([&](const RenderJob&) {
    const std::lock_guard<std::mutex> lock(mutex);
    teams.push_back(omp_get_max_threads());
  });
  FilterHost h(pattern(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    for (int brightness : {0, 40, -30}) {
      SCOPED_TRACE(brightness);
      if (brightness == 0) {
        timerNow(d);
      } else {
        d.params->brightness += brightness;
        d.ParamsToControls();
        d.procForProxy();
      }
      finishPreview(d);
      ASSERT_FALSE(d.parts.preview->renderPending());
      const Rect16 view = h.record().inRect;
      EXPECT_EQ(delivered(h.record(), true), kltest::referenceCall(kltest::packedRect(h.source(), view, 3),
                                                                   rectWidth(view), rectHeight(view), 8, 3, *d.params,
                                                                   1200));
    }
  });
  kltest::setRenderGate(nullptr);
  EXPECT_EQ(omp_get_max_threads(), own);
  const std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(teams.size(), 3u);
  for (size_t i = 0; i < teams.size(); ++i) EXPECT_EQ(teams[i], own) << "render " << i;
}

// A host that holds its own teams smaller (klhost under an address-space
// limit) has the worker's held the same: the runtime's full teams there
// would need the address space the limit has not got.
TEST_F(Preview, TheWorkersTeamsAreHeldAsTheHostsAre) {
  const int own = omp_get_max_threads();
  const int held = own == 1 ? 2 : own / 2;  // never the runtime's own
  std::mutex mutex;
  std::vector<int> teams;
  kltest::setRenderGate([&](const RenderJob&) {
    const std::lock_guard<std::mutex> lock(mutex);
    teams.push_back(omp_get_max_threads());
  });
  omp_set_num_threads(held);
  FilterHost h(pattern(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    timerNow(d);
    d.params->brightness += 40;
    d.ParamsToControls();
    d.procForProxy();
    finishPreview(d);
    ASSERT_FALSE(d.parts.preview->renderPending());
  });
  omp_set_num_threads(own);
  kltest::setRenderGate(nullptr);
  const std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(teams.size(), 1u);
  for (size_t i = 0; i < teams.size(); ++i) EXPECT_EQ(teams[i], held) << "render " << i;
}

// Below 100 % a change renders off the dialog's thread: with the worker's
// render held on a latch the dialog answers, the picture before stays
// marked "Rendering...", and once released the engine's picture of the
// sampled view replaces it.
TEST_F(Preview, BelowOneHundredPercentAChangeRendersOffTheDialogsThread) {
  FilterHost h(pattern(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    timerNow(d);
    finishPreview(d);
    std::vector<uint8_t> before;
    {
      RenderLatch latch;
      d.params->brightness += 40;
      d.ParamsToControls();
      d.procForProxy();
      d.displayProxy(false);
      ASSERT_FALSE(h.displays.empty());
      before = h.displays.back().rgb;
      ASSERT_TRUE(latch.waitEntered(1));
      EXPECT_TRUE(d.parts.preview->renderPending());
      EXPECT_EQ(d.itemText(kIdcPreviewMode), DialogPreview::kRenderingText);
      bool handled = false;
      QTimer::singleShot(0, [&] { handled = true; });
      for (int i = 0; i < 100 && !handled; ++i) ui::processEvents();
      EXPECT_TRUE(handled);
      EXPECT_TRUE(d.parts.preview->renderPending());
      d.displayProxy(false);
      EXPECT_EQ(h.displays.back().rgb, before);  // still the picture before
    }
    finishPreview(d);
    EXPECT_FALSE(d.parts.preview->renderPending());
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Approx.");
    const Rect16 view = h.record().inRect;
    const std::vector<uint8_t> want = kltest::referenceCall(kltest::packedRect(h.source(), view, 3), rectWidth(view),
                                                            rectHeight(view), 8, 3, *d.params, 1200);
    EXPECT_EQ(delivered(h.record(), true), want);
    EXPECT_EQ(h.displays.back().rgb, want);
    EXPECT_NE(want, before);
  });
}

// A strong look (large flat areas of strong colour, and edges) as the
// run's script.
std::vector<DescriptorItem> strongLook() {
  return {{fourCC("drsz"), kTypeFloat, 0, 0.9}, {fourCC("ftbt"), kTypeFloat, 0, 5.0},
          {fourCC("sat_"), kTypeFloat, 0, 1.8}, {fourCC("dk__"), kTypeFloat, 0, 1.0}};
}

// The preview area as the screen shows it.
QImage grabPreview(MyMFCDialog& d) { return d.item(kIdcPreview)->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// What tells whether the dialog opened on the picture it settles on: the
// preview as it opened, with Space held (the unfiltered photo, to tell them
// apart), and once the start-up's timer has fired (then `afterTimer` runs)
// and every render is in.
struct OpeningGrabs {
  QImage first, unfiltered, settled;
};
OpeningGrabs Preview::openingGrabs(MyMFCDialog& d, const std::function<void()>& afterTimer) {
  OpeningGrabs g;
  g.first = grabPreview(d);
  key(d, QEvent::KeyPress, false);
  g.unfiltered = grabPreview(d);
  key(d, QEvent::KeyRelease, false);
  timerNow(d);
  if (afterTimer) afterTimer();
  finishPreview(d);
  g.settled = grabPreview(d);
  return g;
}

// The dialog opens on its first filtered picture, never on the unfiltered
// photo: its first grab, the moment it shows, is the picture it settles on
// (not "Rendering..."), whatever zoom it opens at and with the presets
// listed by name too.
TEST_F(Preview, TheDialogOpensOnItsFirstFilteredPicture) {
  const struct {
    const char* what;
    int32_t width, height;
    bool listOnly;
    const char* mode;
  } cases[] = {
      {"below 100 %", 1200, 800, false, "Approx."},
      {"a photo that fits at 100 %", 300, 200, false, "Normal"},
      {"the presets listed by name", 1200, 800, true, "Approx."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    win::settingsWriteString(win::SettingsHive::CurrentUser, kProductKey, "klpview", c.listOnly ? "1" : "0");
    FilterHost h(samplePhoto(c.width, c.height));
    run(h, [&](MyMFCDialog& d) {
      EXPECT_EQ(d.listOnly, c.listOnly);
      const std::string firstMode = d.itemText(kIdcPreviewMode);
      EXPECT_FALSE(d.parts.preview->renderPending());
      const OpeningGrabs g = openingGrabs(d);
      EXPECT_EQ(firstMode, c.mode);
      EXPECT_EQ(d.itemText(kIdcPreviewMode), c.mode);
      EXPECT_EQ(g.first, g.settled);
      EXPECT_NE(g.first, g.unfiltered);
    }, kUserCanceledErr, strongLook());
  }
}

// A picture (packed rows of `was` at step `wasStep`) over each pixel of
// `view` at `step` where it reaches, else `under` (packed rows of the
// view); the pixels it covers marked in `covered`.
std::vector<uint8_t> pictureOver(std::vector<uint8_t> under, const std::vector<uint8_t>& picture, const Rect16& was,
                                 int wasStep, const Rect16& view, int step, std::vector<bool>& covered) {
  const int32_t w = rectWidth(view), ht = rectHeight(view);
  std::vector<uint8_t> out = std::move(under);
  covered.assign(size_t(w) * size_t(ht), false);
  for (int32_t y = 0; y < ht; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int64_t px = int64_t(view.left + x) * step, py = int64_t(view.top + y) * step;
      const int64_t bx = px / wasStep - was.left, by = py / wasStep - was.top;
      if (bx < 0 || by < 0 || bx >= rectWidth(was) || by >= rectHeight(was)) continue;
      covered[size_t(y) * size_t(w) + size_t(x)] = true;
      std::memcpy(&out[size_t((int64_t(y) * w + x) * 3)], &picture[size_t((by * rectWidth(was) + bx) * 3)], 3);
    }
  return out;
}
// The same over the photo.
std::vector<uint8_t> pictureBeforeOver(const HostImage& photo, const std::vector<uint8_t>& picture, const Rect16& was,
                                       int wasStep, const Rect16& view, int step, std::vector<bool>& covered) {
  return pictureOver(kltest::packedRect(photo, view, step), picture, was, wasStep, view, step, covered);
}

// The sum of squared differences between a displayed map (its pixel (x, y)
// is the view's) and packed rows of the view `w` wide, over the pixels marked.
double squaredDifference(const DisplayedMap& m, const std::vector<uint8_t>& view, int32_t w,
                         const std::vector<bool>& marked) {
  double sum = 0;
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) {
      if (!marked[size_t(y) * size_t(w) + size_t(x)]) continue;
      for (int c = 0; c < 3; ++c) {
        const double d = double(m.rgb[(size_t(y) * size_t(m.width) + size_t(x)) * 3 + size_t(c)]) -
                         double(view[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
        sum += d * d;
      }
    }
  return sum;
}

// Until the n-th render of the preview's lane is held at the latch (true)
// or nothing is left to render, for two minutes at most.
bool renderHeld(PreviewPart& preview, RenderLatch& latch, int n) {
  const auto held = [&] {
    int seen = 0;
    for (const plugin::RenderJob& job : latch.jobs()) seen += job.lane == RenderLane::preview;
    return seen >= n;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!held() && preview.renderPending() && std::chrono::steady_clock::now() < end) {
    ui::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return held();
}

// A click on 100 % keeps the fit zoom's picture, enlarged, on show while
// the tiles render: each of the view's tiles is held at the latch in turn,
// and a grab taken then, over the part the picture before covered, is nearer
// that picture scaled than the unfiltered photo (it is that picture there),
// however fast the tiles come. The settled grab is the final.
TEST_F(Preview, AClickOnOneHundredPercentKeepsThePictureBeforeUntilTheTilesCome) {
  FilterHost h(samplePhoto(kLargeWidth, kLargeHeight));
  const int32_t w = h.source().width;
  // Under an address-space limit the engine's teams are held as klhost
  // holds them, so that the test runs wherever klhost's dialog would.
  const TeamsHeldAsKlhostHoldsThem held(uint32_t(w), uint32_t(h.source().height));
  run(h, [&](MyMFCDialog& d) {
    PreviewPart& preview = *d.parts.preview;
    timerNow(d);
    finishPreview(d);
    ASSERT_LT(d.zoom, 1);
    const Rect16 was = h.record().inRect;
    const int wasStep = h.record().inputRate >> 16;
    const std::vector<uint8_t> picture = delivered(h.record(), true);
    RenderLatch latch(RenderLane::preview);
    click(kIdcZoom100);
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    const Rect16 view = h.record().inRect;
    std::vector<bool> covered;
    const std::vector<uint8_t> before = pictureBeforeOver(h.source(), picture, was, wasStep, view, 1, covered);
    const std::vector<uint8_t> photo = kltest::packedRect(h.source(), view, 1);
    const int32_t vw = rectWidth(view);
    int whileRendering = 0;
    while (renderHeld(preview, latch, whileRendering + 1)) {
      grabPreview(d);
      ASSERT_FALSE(h.displays.empty());
      const DisplayedMap& shown = h.displays.back();
      ++whileRendering;
      const double fromBefore = squaredDifference(shown, before, vw, covered);
      const double fromPhoto = squaredDifference(shown, photo, vw, covered);
      EXPECT_LT(fromBefore, fromPhoto) << "grab " << whileRendering;
      EXPECT_EQ(fromBefore, 0) << "grab " << whileRendering;
      latch.passNext();
    }
    ASSERT_FALSE(preview.renderPending());
    EXPECT_GE(whileRendering, 2);  // the fixture shows the fault: the view takes several tiles
    grabPreview(d);
    EXPECT_GE(likeFinal(h.displays.back(), view, finalOf(h.source(), *d.params), w).share, 0.995);
  }, kUserCanceledErr, strongLook());
}

// A zoom step below 100 % keeps the picture before in place while the new
// view renders: grabbed with the worker's render held on the latch, every
// pixel the picture before covered shows it (its pixel over the same place
// of the photo), the fit zoom's picture enlarged where it did not reach;
// marked "Rendering...". Then the new view's picture replaces it. Fit
// again shows the fit zoom's picture kept, at once.
TEST_F(Preview, AZoomStepBelowOneHundredPercentKeepsThePictureBeforeOverTheFitPicture) {
  const struct {
    const char* what;
    std::function<void(MyMFCDialog&)> before, step;
    bool coversAll;  // the picture before covers the whole new view
    bool renders;    // else the fit zoom's picture kept is the new view's
  } cases[] = {
      {"+ from the fit zoom", [](MyMFCDialog&) {}, [](MyMFCDialog&) { click(kIdcZoomIn); }, true, true},
      {"- from 100 %", [](MyMFCDialog&) { click(kIdcZoom100); }, [](MyMFCDialog&) { click(kIdcZoomOut); }, false,
       true},
      {"Fit from a corner at 1/2",
       [](MyMFCDialog& d) {
         click(kIdcZoomIn);
         finishPreview(d);
         d.panX = d.panY = 100000;
         d.SetupFilterRecordForProxy();
         d.procForProxy();
       },
       [](MyMFCDialog&) { click(kIdcZoomFit); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FilterHost h(samplePhoto(1200, 800));
    run(h, [&](MyMFCDialog& d) {
      ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 3);
      const Rect16 fitView = h.record().inRect;  // the picture the dialog opened on
      const int fitStep = h.record().inputRate >> 16;
      const std::vector<uint8_t> fit = delivered(h.record(), true);
      c.before(d);
      finishPreview(d);
      const Rect16 was = h.record().inRect;
      const int wasStep = h.record().inputRate >> 16;
      const std::vector<uint8_t> picture = delivered(h.record(), true);
      RenderLatch latch;
      c.step(d);
      ASSERT_LT(d.zoom, 1);
      if (!c.renders) {
        EXPECT_FALSE(d.parts.preview->renderPending());
        EXPECT_TRUE(sameRect(h.record().inRect, fitView));
        EXPECT_EQ(delivered(h.record(), true), fit);
        finishPreview(d);
        EXPECT_EQ(latch.entered(), 0);
        return;
      }
      ASSERT_TRUE(latch.waitEntered(1));
      EXPECT_EQ(d.itemText(kIdcPreviewMode), DialogPreview::kRenderingText);
      const Rect16 view = h.record().inRect;
      const int step = h.record().inputRate >> 16;
      ASSERT_NE(step, wasStep);
      const int32_t w = rectWidth(view), ht = rectHeight(view);
      // The picture before over each pixel of the new view, else the fit
      // zoom's picture, which covers it all.
      std::vector<bool> where, fitWhere;
      const std::vector<uint8_t> fitUnder = pictureBeforeOver(h.source(), fit, fitView, fitStep, view, step, fitWhere);
      EXPECT_EQ(std::count(fitWhere.begin(), fitWhere.end(), true), int64_t(w) * ht);
      const std::vector<uint8_t> want = pictureOver(fitUnder, picture, was, wasStep, view, step, where);
      const std::vector<uint8_t> photo = kltest::packedRect(h.source(), view, step);
      int covered = 0, filteredThere = 0;
      for (size_t i = 0; i < where.size(); ++i)
        if (where[i]) ++covered, filteredThere += std::memcmp(&want[3 * i], &photo[3 * i], 3) != 0;
      EXPECT_EQ(covered == w * ht, c.coversAll);
      EXPECT_GT(filteredThere, covered / 2);  // the picture before is not the photo
      EXPECT_EQ(delivered(h.record(), true), want);
      d.displayProxy(false);
      EXPECT_EQ(h.displays.back().rgb, want);
      latch.release();
      finishPreview(d);
      EXPECT_EQ(delivered(h.record(), true),
                kltest::referenceCall(kltest::packedRect(h.source(), view, step), w, ht, 8, step, *d.params, 1200));
    }, kUserCanceledErr, strongLook());
  }
}

// The tests' photo of 3 x 3 tiles (1280 x 856 at 0, 561 and 1120 across,
// 0, 373 and 744 down): at 100 % the view at the top-left corner meets the
// first two tiles of the top row only.
constexpr int32_t kTilesWidth = 2400, kTilesHeight = 1600;

// The view at 100 % at the photo's top-left corner, settled.
void settleAtTopLeft(MyMFCDialog& d) {
  d.setZoom(1);
  d.panX = d.panY = 0;
  d.SetupFilterRecordForProxy();
  d.procForProxy();
  finishPreview(d);
}

// After a view change with the new view's render held on the latch (and
// during a drag, where nothing renders), every part of the preview shows a
// filtered picture: the fit zoom's picture enlarged, or the picture before
// (the settled 100 % view) where it reaches. Each grab, cut into cells of
// about 85 x 46 pixels, is nearer those pictures than the unfiltered photo
// in every cell.
TEST_F(Preview, AfterAViewChangeEveryPartOfThePreviewIsFiltered) {
  struct Case {
    const char* what;
    // Changes the view; `grab` checks the preview, as often as it likes.
    std::function<void(MyMFCDialog&, const std::function<void()>& grab)> change;
    bool renders;  // the new view has tiles or a render to wait for
  };
  const auto dragBy = [](MyMFCDialog& d, int item, int dx, int dy, const std::function<void()>& grab) {
    const ui::Point from = centreOf(d.itemRect(item));
    mouse(d, QEvent::MouseButtonPress, from);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
      mouse(d, QEvent::MouseMove, {from.x + dx * i / steps, from.y + dy * i / steps});
      if (i == steps / 2 || i == steps) grab();
    }
    mouse(d, QEvent::MouseButtonRelease, {from.x + dx, from.y + dy}, false);
  };
  const Case cases[] = {
      {"a step out from 100 %", [](MyMFCDialog&, const std::function<void()>&) { click(kIdcZoomOut); }, true},
      {"a pan at 100 % onto tiles not rendered",
       [](MyMFCDialog& d, const std::function<void()>&) {
         d.panY += 300;
         d.SetupFilterRecordForProxy();
         d.procForProxy();
         d.displayProxy(false);
       },
       true},
      // The navigator's frame dragged to the far corner.
      {"a navigator jump at 100 % onto tiles not rendered",
       [&](MyMFCDialog& d, const std::function<void()>& grab) { dragBy(d, kIdcNavigator, 200, 200, grab); }, true},
      // The picture dragged up and left: the view goes down and right.
      {"a drag at 100 %",
       [&](MyMFCDialog& d, const std::function<void()>& grab) { dragBy(d, kIdcPreview, -200, -200, grab); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterHost h(samplePhoto(kTilesWidth, kTilesHeight));
    run(h, [&](MyMFCDialog& d) {
      ASSERT_LT(d.zoom, 1);
      const Rect16 fitView = h.record().inRect;  // the picture the dialog opened on
      const int fitStep = h.record().inputRate >> 16;
      const std::vector<uint8_t> fit = delivered(h.record(), true);
      settleAtTopLeft(d);
      const Rect16 was = h.record().inRect;
      const std::vector<uint8_t> picture = delivered(h.record(), true);
      int grabs = 0;
      const auto grab = [&] {
        grabPreview(d);
        ASSERT_FALSE(h.displays.empty());
        const DisplayedMap& m = h.displays.back();
        const Rect16 view = h.record().inRect;
        const int step = h.record().inputRate >> 16;
        const int32_t vw = rectWidth(view);
        std::vector<bool> covered, before;
        const std::vector<uint8_t> filtered =
            pictureOver(pictureBeforeOver(h.source(), fit, fitView, fitStep, view, step, covered), picture, was, 1,
                        view, step, before);
        ASSERT_EQ(std::count(covered.begin(), covered.end(), true), int64_t(covered.size()));
        const std::vector<uint8_t> photo = kltest::packedRect(h.source(), view, step);
        ++grabs;
        constexpr int kCells = 8;
        for (int cy = 0; cy < kCells; ++cy)
          for (int cx = 0; cx < kCells; ++cx) {
            std::vector<bool> cell(covered.size(), false);
            for (int32_t y = cy * m.height / kCells; y < (cy + 1) * m.height / kCells; ++y)
              for (int32_t x = cx * m.width / kCells; x < (cx + 1) * m.width / kCells; ++x)
                cell[size_t(y) * size_t(vw) + size_t(x)] = true;
            EXPECT_LT(squaredDifference(m, filtered, vw, cell), squaredDifference(m, photo, vw, cell))
                << "grab " << grabs << ", cell " << cx << "," << cy;
          }
      };
      RenderLatch latch(RenderLane::preview);
      c.change(d, grab);
      if (c.renders) {
        ASSERT_TRUE(latch.waitEntered(1, RenderLane::preview));
        EXPECT_TRUE(d.parts.preview->renderPending());
      }
      for (int i = 0; i < 3; ++i) {
        grab();
        for (int turn = 0; turn < 10; ++turn) ui::processEvents();
      }
      EXPECT_TRUE(d.parts.preview->renderPending());  // still held: the grabs were of the pictures before
    }, kUserCanceledErr, strongLook());  // cancelled: the held render finishes, the rest is dropped
  }
}

// At 100 %, settled, then a change of settings settled there too.
void changeAtOneHundredPercent(MyMFCDialog& d) {
  ui::runStep("click " + std::to_string(kIdcZoom100));
  finishPreview(d);
  d.params->saturation -= 0.8;
  d.ParamsToControls();
  d.procForProxy();
  finishPreview(d);
}

// The loop turned until what the worker handed back of the preview is
// taken (its notice comes after it is idle, later on a loaded machine).
void takeWhatThePreviewsWorkerHandsBack(MyMFCDialog& d, std::chrono::steady_clock::time_point end) {
  while ((d.renderWorker()->busy(RenderLane::preview) || d.renderWorker()->waitFinished(RenderLane::preview, 0)) &&
         std::chrono::steady_clock::now() < end)
    ui::processEvents();
}

// After a change at 100 % the fit zoom's picture kept under the views is
// rendered again with the new settings once the tiles have settled: after
// that render, Fit shows it at once, and it is the engine's fit picture of
// the new settings.
TEST_F(Preview, AfterAChangeAtOneHundredPercentTheFitPictureIsRenderedAgain) {
  std::mutex mutex;
  std::vector<bool> overviews;  // of each render of the preview's, in order: the overview
  kltest::setRenderGate([&](const RenderJob& job) {
    if (job.lane != RenderLane::preview) return;
    const std::lock_guard<std::mutex> lock(mutex);
    overviews.push_back(job.overview);
  });
  const auto overviewSeen = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return !overviews.empty() && overviews.back();
  };
  FilterHost h(samplePhoto(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    const Rect16 fitView = h.record().inRect;
    const int fitStep = h.record().inputRate >> 16;
    changeAtOneHundredPercent(d);
    EXPECT_FALSE(overviewSeen());  // not before the tiles
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((!overviewSeen() || d.renderWorker()->busy(RenderLane::preview)) && std::chrono::steady_clock::now() < end)
      ui::processEvents();
    ASSERT_TRUE(overviewSeen());
    takeWhatThePreviewsWorkerHandsBack(d, end);
    click(kIdcZoomFit);
    EXPECT_FALSE(d.parts.preview->renderPending());
    ASSERT_TRUE(sameRect(h.record().inRect, fitView));
    EXPECT_EQ(delivered(h.record(), true),
              kltest::referenceCall(kltest::packedRect(h.source(), fitView, fitStep), rectWidth(fitView),
                                    rectHeight(fitView), 8, fitStep, *d.params, 1200));
  }, kUserCanceledErr, strongLook());
  kltest::setRenderGate(nullptr);
}

// A request that finds the picture at 100 % settled already (the start-up
// or size timer asks again) leaves the overview of the new settings
// rendering: it is asked once and comes back, and Fit shows it at once.
TEST_F(Preview, ARequestForTheSettledPictureLeavesTheOverviewRendering) {
  FilterHost h(samplePhoto(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    const Rect16 fitView = h.record().inRect;
    const int fitStep = h.record().inputRate >> 16;
    changeAtOneHundredPercent(d);
    kltest::RenderLatch latch(RenderLane::preview);
    ASSERT_TRUE(latch.waitEntered(1, RenderLane::preview));  // the overview's timer runs in the loop
    ASSERT_TRUE(latch.jobs().back().overview);
    d.procForProxy();
    EXPECT_FALSE(d.parts.preview->renderPending());  // its tiles are all kept
    latch.release();
    takeWhatThePreviewsWorkerHandsBack(d, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    click(kIdcZoomFit);
    EXPECT_FALSE(d.parts.preview->renderPending());
    int overviews = 0;
    for (const RenderJob& job : latch.jobs()) overviews += job.overview;
    EXPECT_EQ(overviews, 1);
    ASSERT_TRUE(sameRect(h.record().inRect, fitView));
    EXPECT_EQ(delivered(h.record(), true),
              kltest::referenceCall(kltest::packedRect(h.source(), fitView, fitStep), rectWidth(fitView),
                                    rectHeight(fitView), 8, fitStep, *d.params, 1200));
  }, kUserCanceledErr, strongLook());
}

// The tiles rendered for the settings in force stay: settled at 100 %, a
// zoom to 200 % and back and a pan to the far corner and back show their
// pictures at once, and no tile is rendered twice (the gate counts the
// engine's calls).
TEST_F(Preview, AZoomBackAndAPanBackRenderNoTileAgain) {
  std::mutex mutex;
  std::vector<std::pair<int, int>> rendered;  // the tiles, as they reach the engine
  kltest::setRenderGate([&](const RenderJob& job) {
    if (job.lane != RenderLane::preview || job.column < 0) return;
    const std::lock_guard<std::mutex> lock(mutex);
    rendered.emplace_back(job.column, job.row);
  });
  FilterHost h(samplePhoto(kTilesWidth, kTilesHeight));
  run(h, [&](MyMFCDialog& d) {
    PreviewPart& preview = *d.parts.preview;
    settleAtTopLeft(d);
    const std::vector<uint8_t> topLeft = delivered(h.record(), true);
    click(kIdcZoomIn);
    ASSERT_DOUBLE_EQ(d.zoom, 2);
    finishPreview(d);
    click(kIdcZoomOut);
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    EXPECT_FALSE(preview.renderPending()) << "200 % back to 100 %";
    EXPECT_EQ(delivered(h.record(), true), topLeft);
    d.panX = d.panY = 100000;
    d.SetupFilterRecordForProxy();
    d.procForProxy();
    finishPreview(d);
    d.panX = d.panY = 0;
    d.SetupFilterRecordForProxy();
    d.procForProxy();
    EXPECT_FALSE(preview.renderPending()) << "a pan back";
    EXPECT_EQ(delivered(h.record(), true), topLeft);
  }, kUserCanceledErr, strongLook());
  kltest::setRenderGate(nullptr);
  const std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(rendered.size(), 4u);  // two at the top-left corner, two at the far one
  std::vector<std::pair<int, int>> sorted = rendered;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a tile rendered twice";
}

// A change while a tile of the older parameters is held: that tile is
// dropped (the engine is asked to stop it), and every picture shown from
// the first change on is the picture before or the newest final.
TEST_F(Preview, AChangeDuringAHeldTileDiscardsIt) {
  FilterHost h(samplePhoto(kLargeWidth, kLargeHeight));
  const int32_t w = h.source().width;
  run(h, [&](MyMFCDialog& d) {
    PreviewPart& preview = *d.parts.preview;
    click(kIdcZoom100);
    finishPreview(d);
    const Rect16 view = h.record().inRect;
    const std::vector<uint8_t> before = h.displays.back().rgb;
    const size_t from = h.displays.size();
    {
      RenderLatch latch;
      d.params->brightness += 40;
      d.ParamsToControls();
      d.procForProxy();
      ASSERT_TRUE(latch.waitEntered(1));  // the older parameters' first tile, held
      d.params->saturation -= 30;
      d.params->brightness -= 40;
      d.ParamsToControls();
      d.procForProxy();
      latch.release();
      finishPreview(d);
    }
    EXPECT_FALSE(preview.renderPending());
    const std::vector<uint8_t> final = finalOf(h.source(), *d.params);
    ASSERT_GT(h.displays.size(), from);
    for (size_t i = from; i < h.displays.size(); ++i) {
      SCOPED_TRACE(i - from);
      if (h.displays[i].rgb == before) continue;
      EXPECT_GE(likeFinal(h.displays[i], view, final, w).share, 0.995);
    }
    EXPECT_GE(likeFinal(h.displays.back(), view, final, w).share, 0.995);
  });
}

// Notes when a window is hidden, for a thread that waits for it.
class HideWatch : public QObject {
 public:
  explicit HideWatch(QWidget* window) { window->installEventFilter(this); }
  // True when the window was hidden within `seconds`.
  bool waitHidden(int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return hidden_; });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Hide) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        hidden_ = true;
      }
      changed_.notify_all();
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hidden_ = false;
};

// Cancel, Esc and the close box while a tile of the 100 % view renders:
// the window hides at once, before the held tile is let go (the plug-in
// waits for it, out of sight, before it frees the engine), and the run
// ends as Cancel does.
TEST_F(Preview, ClosingWhileATileRendersHidesTheWindowBeforeTheTileEnds) {
  const HostImage photo = samplePhoto(kLargeWidth, kLargeHeight);
  struct Case {
    const char* name;
    std::function<void(MyMFCDialog&)> close;
  };
  const Case cases[] = {
      {"Cancel", [](MyMFCDialog&) { click(ui::kIdCancel); }},
      {"Esc", [](MyMFCDialog&) { step("key escape"); }},
      {"the close box", [](MyMFCDialog& d) { d.window()->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterHost h(photo);
    std::optional<RenderLatch> latch;  // past the dialog's end
    std::unique_ptr<HideWatch> watch;
    std::thread opener;
    bool hiddenWhileHeld = false;
    run(h, [&](MyMFCDialog& d) {
      latch.emplace(RenderLane::preview);
      click(kIdcZoom100);
      ASSERT_TRUE(d.parts.preview->renderPending());
      ASSERT_TRUE(latch->waitEntered(1, RenderLane::preview));
      watch = std::make_unique<HideWatch>(d.window());
      // Lets the tile go once the window is hidden, or after a time no
      // loaded machine needs, for a dialog that would wait with it shown.
      opener = std::thread([&] {
        hiddenWhileHeld = watch->waitHidden(30);
        latch->release();
      });
      c.close(d);
    });
    if (opener.joinable()) opener.join();
    EXPECT_TRUE(hiddenWhileHeld);
    ASSERT_TRUE(latch);
    int tiles = 0;  // of the preview's renders, only the held tile was started
    for (const RenderJob& job : latch->jobs()) tiles += job.lane == RenderLane::preview;
    EXPECT_EQ(tiles, 1);
  }
}

// Every picture the preview shows after a change at 100 % is the picture
// before it or close to the settled final (an RMSE within 10 % of the full
// scale), for changes whose view rendered on its own is far from the final
// (area filters that reach past the view).
TEST_F(Preview, EveryPictureOnTheWayIsThePictureBeforeOrCloseToTheFinal) {
  struct Case {
    const char* look;
    const char* change;
    std::function<void(FilterParams&)> apply;
  };
  const Case cases[] = {
      {"Watercolor_Wash", "Feature Boost 1.5", [](FilterParams& p) { p.featureBoost = 1.5; }},
      {"Poster", "Feature Boost 1.5", [](FilterParams& p) { p.featureBoost = 1.5; }},
      {"Watercolor_Wash", "Dravel Size 1", [](FilterParams& p) { p.dravelSize = 1; }},
      {"Poster", "Dravel Size 1", [](FilterParams& p) { p.dravelSize = 1; }},
  };
  FilterHost h(samplePhoto(kLargeWidth, kLargeHeight));
  const int32_t w = h.source().width, ht = h.source().height;
  double worstAlone = 0;
  run(h, [&](MyMFCDialog& d) {
    click(kIdcZoom100);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.look) + ", " + c.change);
      const presets::ShippedLook* look = nullptr;
      for (const presets::ShippedLook& l : presets::shippedLooks())
        if (std::string(l.name) == c.look) look = &l;
      ASSERT_NE(look, nullptr);
      *d.params = presets::valuesOf(*look);
      d.ParamsToControls();
      d.procForProxy();
      finishPreview(d);
      const Rect16 view = h.record().inRect;
      const std::vector<uint8_t> before = h.displays.back().rgb;
      const size_t from = h.displays.size();
      c.apply(*d.params);
      d.ParamsToControls();
      d.procForProxy();
      d.displayProxy(false);
      finishPreview(d);
      const std::vector<uint8_t> final = finalOf(h.source(), *d.params);
      ASSERT_GT(h.displays.size(), from);
      for (size_t i = from; i < h.displays.size(); ++i) {
        if (h.displays[i].rgb == before) continue;
        EXPECT_LE(likeFinal(h.displays[i], view, final, w).rmsePercent, 10) << "picture " << i - from;
      }
      EXPECT_GE(likeFinal(h.displays.back(), view, final, w).share, 0.995);
      // What the view rendered alone would have shown.
      DisplayedMap alone = h.displays.back();
      const std::vector<uint8_t> own = kltest::referenceCall(kltest::packedRect(h.source(), view), rectWidth(view),
                                                             rectHeight(view), 8, 1, *d.params, std::max(w, ht));
      for (int32_t y = 0; y < alone.height; ++y)
        std::memcpy(&alone.rgb[size_t(y) * size_t(alone.width) * 3], &own[size_t(y) * size_t(rectWidth(view)) * 3],
                    size_t(alone.width) * 3);
      worstAlone = std::max(worstAlone, likeFinal(alone, view, final, w).rmsePercent);
    }
  });
  // The fixture shows the fault: the view alone is far from the final for
  // one of them (an RMSE of 10.8 and 14.0 % at Dravel Size 1 on 2400 x 1600;
  // the sanitizers' smaller enlargement keeps the areas nearer the view).
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GT(worstAlone, 10);
#else
  EXPECT_GT(worstAlone, 0);
#endif
}

// "100%" from the fit zoom keeps the picture's point under the preview's
// centre: the picture, 546 x 364 at 1/11, sits 67 and 2 pixels into the
// 680 x 368 preview (inside its border), so that point is the image's
// centre (within a step).
TEST_F(Preview, OneHundredPercentFromFitKeepsTheCentre) {
  FilterHost h(HostImage::make(6000, 4000, 3, 8));
  run(h, [&](MyMFCDialog& d) {
    *d.params = paramtest::defaults();  // the colour stage only: a quick render
    d.ParamsToControls();
    ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 11);
    const ui::Rect p = d.itemClientRect(kIdcPreview);
    click(kIdcZoom100);
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    EXPECT_NEAR(d.panX + p.width() / 2, 3000, 11);
    EXPECT_NEAR(d.panY + p.height() / 2, 2000, 11);
  });
}

// At the fit zoom the whole image is in the preview, the zoom shown is the
// zoom used (past the host's largest step 64 the preview reduces the
// delivered pixels itself), the last delivered row is drawn, and a strip
// thinner than the step still shows its pixels, in the navigator too.
TEST_F(Preview, FitShowsTheWholeImageAtTheZoomItShows) {
  struct Case {
    int16_t width, height;
    int n, step;  // the zoom 1/n, the host's step
    int shownWidth, shownHeight;
    const char* zoomText;
  };
  const Case cases[] = {
      {600, 32767, 90, 64, 8, 365, "1"},  // 10 x 512 delivered, 90/64 of them a display pixel
      {32767, 2, 49, 49, 669, 1, "2"},
      {2, 32767, 90, 64, 1, 365, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FilterHost h(pattern(c.width, c.height));
    run(h, [&](MyMFCDialog& d) {
      EXPECT_GT(d.navigator.pictureWidth(), 0);
      EXPECT_GT(d.navigator.pictureHeight(), 0);
      timerNow(d);
      EXPECT_DOUBLE_EQ(d.zoom, 1.0 / c.n);
      EXPECT_EQ(d.itemText(kIdcZoomPercent), c.zoomText);
      EXPECT_EQ(h.record().inputRate, c.step << 16);
      const int rows = (c.height + c.step - 1) / c.step;
      EXPECT_EQ(rectHeight(h.record().inRect), rows);
      EXPECT_EQ(rectWidth(h.record().inRect), (c.width + c.step - 1) / c.step);
      key(d, QEvent::KeyPress, false);  // the input, whose pixels are known
      ASSERT_FALSE(h.displays.empty());
      const DisplayedMap& m = h.displays.back();
      EXPECT_EQ(m.width, c.shownWidth);
      EXPECT_EQ(m.height, c.shownHeight);
      // The last display row shows the last delivered row.
      const int last = int((m.height - 1) * (double(c.n) / c.step));
      EXPECT_GE(last + double(c.n) / c.step, rows);
      ASSERT_FALSE(m.rgb.empty());
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(m.rgb[size_t(m.height - 1) * size_t(m.width) * 3 + size_t(ch)], h.source().sample(0, last * c.step, ch));
      key(d, QEvent::KeyRelease, false);
    });
  }
}

TEST_F(Preview, LargeImageFitsAtOneTenthWithTheNavigatorAtStep50) {
  FilterHost h(HostImage::make(6000, 4000, 3, 8));
  run(h, [&](MyMFCDialog& d) {
    // 600 x 400 and 120 x 120 inside their borders.
    d.item(kIdcPreview)->resize(602, 402);
    d.item(kIdcNavigator)->resize(122, 122);
    d.navigator.setup();
    EXPECT_EQ(h.record().inputRate, 50 << 16);
    EXPECT_EQ(d.navigator.pictureWidth(), 120);
    EXPECT_EQ(d.navigator.pictureHeight(), 80);
    timerNow(d);
    finishPreview(d);
    EXPECT_DOUBLE_EQ(d.zoom, 0.1);
    EXPECT_EQ(d.zoomPercent, 10);
    EXPECT_EQ(d.itemText(kIdcZoomPercent), "10");
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Approx.");
    EXPECT_EQ(h.record().inputRate, 10 << 16);
    EXPECT_EQ(rectWidth(h.record().inRect), 600);
    EXPECT_EQ(rectHeight(h.record().inRect), 400);
    EXPECT_FALSE(d.itemEnabled(kIdcZoomOut));
    EXPECT_FALSE(d.itemEnabled(kIdcZoomFit));
    ASSERT_FALSE(h.displays.empty());
    EXPECT_EQ(h.displays.back().width, 600);
    EXPECT_EQ(h.displays.back().height, 400);
    // The navigator's picture (120 x 80, 20 pixels from the top of the area
    // inside its border) of a black image, framed in red along its border,
    // one pixel inside it.
    const QImage shot = d.window()->grab().toImage();
    const ui::Rect nav = d.itemRect(kIdcNavigator);
    auto at = [&](int x, int y) { return shot.pixel(nav.left + 1 + x, nav.top + 1 + y) & 0xFFFFFF; };
    for (auto [x, y] : {std::pair{1, 60}, {118, 60}, {60, 21}, {60, 98}, {2, 22}, {117, 97}})
      EXPECT_EQ(at(x, y), 0xFF0000u) << x << "," << y;
    for (auto [x, y] : {std::pair{60, 60}, {4, 24}, {115, 95}}) EXPECT_EQ(at(x, y), 0u) << x << "," << y;
  });
}

TEST_F(Preview, WithoutSamplingTheNavigatorHasTheWholeImage) {
  HostOptions unsampled;
  unsampled.samplingSupport = false;
  FilterHost h(pattern(300, 200), unsampled);
  run(h, [&](MyMFCDialog& d) {
    // Its step would be 2: without sampling the whole image comes at step 1.
    EXPECT_EQ(d.navigator.pictureWidth(), 300);
    EXPECT_EQ(d.navigator.pictureHeight(), 200);
    EXPECT_DOUBLE_EQ(d.getFitZoom(), 1);
  });
}

TEST_F(Preview, ZoomButtonsStepThroughTheZooms) {
  FilterHost h(pattern(300, 200));
  run(h, [&](MyMFCDialog& d) {
    EXPECT_DOUBLE_EQ(d.zoom, 1);  // it fits
    EXPECT_FALSE(d.itemEnabled(kIdcZoomOut));
    for (double want : {2.0, 3.0, 4.0}) {
      click(kIdcZoomIn);
      EXPECT_DOUBLE_EQ(d.zoom, want);
      EXPECT_EQ(d.zoomPercent, int(want * 100));
      EXPECT_EQ(h.record().inputRate, 1 << 16);
    }
    EXPECT_FALSE(d.itemEnabled(kIdcZoomIn));
    finishPreview(d);
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Normal");
    click(kIdcZoomOut);
    click(kIdcZoomOut);
    EXPECT_DOUBLE_EQ(d.zoom, 2);
    click(kIdcZoomOut);
    EXPECT_DOUBLE_EQ(d.zoom, 1);
    EXPECT_FALSE(d.itemEnabled(kIdcZoomOut));
  });
  FilterHost big(pattern(1200, 800));
  run(big, [&](MyMFCDialog& d) {
    EXPECT_DOUBLE_EQ(d.zoom, 1.0 / 3);  // 368 / 800 in the preview's 680 x 368
    EXPECT_EQ(big.record().inputRate, 3 << 16);
    const int advances = big.advanceCalls;
    EXPECT_TRUE(ui::runStep("key minus"));  // at the fit zoom: nothing
    EXPECT_EQ(big.advanceCalls, advances);
    EXPECT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    click(kIdcZoomIn);
    EXPECT_DOUBLE_EQ(d.zoom, 0.5);
    EXPECT_EQ(big.record().inputRate, 2 << 16);
    click(kIdcZoomIn);  // 0.75 snaps back to 1/2: on to 1
    EXPECT_DOUBLE_EQ(d.zoom, 1);
    finishPreview(d);
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Normal");
    click(kIdcZoomFit);
    EXPECT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    finishPreview(d);
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Approx.");
  });
}

TEST_F(Preview, ZoomThreeReplicatesTheDeliveredRows) {
  FilterHost h(pattern(300, 100));
  run(h, [&](MyMFCDialog& d) {
    click(kIdcZoomIn);
    click(kIdcZoomIn);
    ASSERT_DOUBLE_EQ(d.zoom, 3);
    key(d, QEvent::KeyPress, false);  // the original, whose pixels are known
    ASSERT_TRUE(d.holdButton.held);
    ASSERT_FALSE(h.displays.empty());
    const DisplayedMap& m = h.displays.back();
    const Rect16 in = h.record().inRect;
    ASSERT_EQ(rectHeight(in), 100);
    EXPECT_EQ(m.height, 299);  // display row 299 would need source row 100
    EXPECT_EQ(m.width, 680);
    EXPECT_EQ(m.row, (368 - 300) / 2);
    EXPECT_EQ(m.col, 0);
    int wrong = 0;
    for (int y : {0, 1, 2, 3, 150, 297, 298})
      for (int x = 0; x < m.width; ++x)
        for (int c = 0; c < 3; ++c)
          wrong += m.rgb[(size_t(y) * size_t(m.width) + size_t(x)) * 3 + size_t(c)] !=
                   h.source().sample(in.left + x / 3, int(y / 3.0 + 0.4), c);
    EXPECT_EQ(wrong, 0);
    key(d, QEvent::KeyRelease, false);
  });
}

TEST_F(Preview, HoldingShowsTheInputWithoutRendering) {
  FilterHost h(pattern(300, 200));
  h.setFilterRect({20, 30, 180, 250});
  run(h, [&](MyMFCDialog& d) {
    timerNow(d);  // the first render
    finishPreview(d);
    const std::vector<uint8_t> output = delivered(h.record(), true), input = delivered(h.record(), false);
    ASSERT_NE(output, input);
    EXPECT_EQ(h.displays.back().rgb, output);
    EXPECT_EQ(h.displays.back().width, 220);
    EXPECT_EQ(h.displays.back().row, (368 - 160) / 2);
    const int engineCalls = h.suiteAcquires;
    // The space bar, with the keyboard's auto-repeat in between.
    key(d, QEvent::KeyPress, false);
    EXPECT_TRUE(d.holdButton.held);
    EXPECT_EQ(h.displays.back().rgb, input);
    key(d, QEvent::KeyRelease, true);
    key(d, QEvent::KeyPress, true);
    EXPECT_TRUE(d.holdButton.held);
    key(d, QEvent::KeyRelease, false);
    EXPECT_FALSE(d.holdButton.held);
    EXPECT_EQ(h.displays.back().rgb, output);
    // "View Original Image" held by the mouse.
    QWidget* hold = d.item(kIdcHold);
    const QPointF mid(hold->width() / 2, hold->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, mid, hold->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(hold, &press);
    EXPECT_TRUE(d.holdButton.held);
    EXPECT_EQ(h.displays.back().rgb, input);
    QMouseEvent release(QEvent::MouseButtonRelease, mid, hold->mapToGlobal(mid), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(hold, &release);
    EXPECT_FALSE(d.holdButton.held);
    EXPECT_EQ(h.displays.back().rgb, output);
    // Held, then the dialog loses the focus: the release goes elsewhere.
    key(d, QEvent::KeyPress, false);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(d.window(), &deactivate);
    EXPECT_FALSE(d.holdButton.held);
    EXPECT_EQ(h.displays.back().rgb, output);
    EXPECT_EQ(h.suiteAcquires, engineCalls);  // no engine call for any of it
    EXPECT_FALSE(d.parts.preview->renderPending());
    EXPECT_FALSE(d.renderWorker()->busy(RenderLane::preview));
    // A repaint only draws: it leaves the dialog's texts as they are (a
    // value being typed stays).
    d.setItemText(kIdcZoomPercent, "77");
    d.displayProxy(true);
    EXPECT_EQ(d.itemText(kIdcZoomPercent), "77");
  });
}

TEST_F(Preview, DraggingMovesThePictureWithTheMouse) {
  FilterHost h(pattern(3000, 2000));
  run(h, [&](MyMFCDialog& d) {
    const ui::Rect preview = d.itemRect(kIdcPreview);
    const ui::Point mid = centreOf(preview);
    // Drags `steps` one-pixel moves by (sx, sy) each and returns the pan moved.
    auto drag = [&](int sx, int sy, int steps, ui::Point release) {
      const int x0 = d.panX, y0 = d.panY;
      mouse(d, QEvent::MouseButtonPress, mid);
      EXPECT_EQ(d.dragMode, 1);
      for (int i = 1; i <= steps; ++i) mouse(d, QEvent::MouseMove, {mid.x + i * sx, mid.y + i * sy});
      if (d.zoom < 1) {
        // The picture before moved with the mouse, not the input.
        EXPECT_EQ(h.displays.back().rgb, delivered(h.record(), true));
        EXPECT_NE(h.displays.back().rgb, delivered(h.record(), false));
      }
      EXPECT_GE(d.lastMouseX, 0);
      const std::vector<uint8_t> dragged = h.displays.back().rgb;
      mouse(d, QEvent::MouseButtonRelease, release, false);
      // One render at the release: the view's own picture replaces the one
      // moved (at 100 % and above from the final's tiles, kept or still to come).
      finishPreview(d);
      EXPECT_NE(h.displays.back().rgb, dragged);
      EXPECT_EQ(d.dragMode, 0);
      EXPECT_EQ(d.lastMouseX, -1);
      return std::pair{d.panX - x0, d.panY - y0};
    };
    click(kIdcZoom100);
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    // Right and down: the picture follows, the view's corner goes up and left.
    EXPECT_EQ(drag(1, 1, 10, {mid.x + 10, mid.y + 10}), (std::pair{-10, -10}));
    click(kIdcZoomIn);
    ASSERT_DOUBLE_EQ(d.zoom, 2);
    // Twelve one-pixel moves are six image pixels at zoom 2, and back.
    EXPECT_EQ(drag(-1, 0, 12, {mid.x - 12, mid.y}), (std::pair{6, 0}));
    EXPECT_EQ(drag(1, 0, 12, {mid.x + 12, mid.y}), (std::pair{-6, 0}));
    // Below 1 one screen pixel moves one image pixel, four with "Pan preview faster";
    // a release outside the window still ends the drag.
    click(kIdcZoomFit);
    click(kIdcZoomIn);
    ASSERT_DOUBLE_EQ(d.zoom, 0.25);
    EXPECT_EQ(drag(0, 1, 10, {-500, -500}), (std::pair{0, -10}));
    d.fastPan = true;
    EXPECT_EQ(drag(0, -1, 10, {mid.x, mid.y - 10}), (std::pair{0, 40}));
  });
}

TEST_F(Preview, DraggingInTheNavigatorMovesTheFrame) {
  FilterHost h(pattern(3000, 2000));
  run(h, [&](MyMFCDialog& d) {
    click(kIdcZoom100);
    const int x0 = d.panX;
    const ui::Point mid = centreOf(d.itemRect(kIdcNavigator));
    mouse(d, QEvent::MouseButtonPress, mid);
    EXPECT_EQ(d.dragMode, 2);
    for (int i = 1; i <= 5; ++i) mouse(d, QEvent::MouseMove, {mid.x - i, mid.y});
    mouse(d, QEvent::MouseButtonRelease, {mid.x - 5, mid.y}, false);
    // Five navigator pixels left at its scale (122 / 3000: its width inside the border).
    EXPECT_NEAR(x0 - d.panX, 5 * 3000 / 122.0, 1);
  });
}

// The pattern with its outermost columns and rows in colours of their own
// (red on the left, green on the right, blue at the top, white at the
// bottom) and a colour for each corner.
HostImage framedPattern(int32_t w, int32_t h) {
  HostImage im = pattern(w, h);
  auto paint = [&im](int32_t x, int32_t y, uint32_t rgb) {
    for (int c = 0; c < 3; ++c) im.setSample(x, y, c, (rgb >> (16 - 8 * c)) & 0xFF);
  };
  for (int32_t y = 0; y < h; ++y) paint(0, y, 0xFF0000), paint(w - 1, y, 0x00FF00);
  for (int32_t x = 0; x < w; ++x) paint(x, 0, 0x0000FF), paint(x, h - 1, 0xFFFFFF);
  paint(0, 0, 0xFFFF00), paint(w - 1, 0, 0x00FFFF), paint(0, h - 1, 0xFF00FF), paint(w - 1, h - 1, 0x808080);
  return im;
}

// At 100 % a pan to each corner brings the image's first and last rows and
// columns into view: the whole area inside the preview's border shows the
// image from the corner on, pixel for pixel.
TEST_F(Preview, APanToEachCornerShowsTheImagesOutermostRowsAndColumns) {
  const int32_t width = 900, height = 600;
  FilterHost h(framedPattern(width, height));
  run(h, [&](MyMFCDialog& d) {
    click(kIdcZoom100);
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    finishPreview(d);
    key(d, QEvent::KeyPress, false);  // the input: its pixels are the image's
    ASSERT_TRUE(d.holdButton.held);
    QWidget* preview = d.item(kIdcPreview);
    const int inW = preview->width() - 2, inH = preview->height() - 2;  // inside the 1-pixel border
    ASSERT_LT(inW, width);
    ASSERT_LT(inH, height);
    const struct Corner {
      const char* name;
      bool right, bottom;
    } corners[] = {{"top-left", false, false}, {"top-right", true, false}, {"bottom-left", false, true},
                   {"bottom-right", true, true}};
    for (const Corner& c : corners) {
      SCOPED_TRACE(c.name);
      d.panX = c.right ? 2 * width : -width;
      d.panY = c.bottom ? 2 * height : -height;
      d.SetupFilterRecordForProxy();
      const QImage shot = preview->grab().toImage();
      ASSERT_EQ(shot.width(), inW + 2);
      const int x0 = c.right ? width - inW : 0, y0 = c.bottom ? height - inH : 0;
      auto source = [&](int x, int y) {
        return h.source().sample(x, y, 0) << 16 | h.source().sample(x, y, 1) << 8 | h.source().sample(x, y, 2);
      };
      // The pixel just inside the border at that corner is the image's corner.
      const int cx = c.right ? inW : 1, cy = c.bottom ? inH : 1;
      EXPECT_EQ(shot.pixel(cx, cy) & 0xFFFFFF, source(c.right ? width - 1 : 0, c.bottom ? height - 1 : 0));
      int wrong = 0;
      for (int y = 0; y < inH; ++y)
        for (int x = 0; x < inW; ++x) wrong += (shot.pixel(1 + x, 1 + y) & 0xFFFFFF) != source(x0 + x, y0 + y);
      EXPECT_EQ(wrong, 0);
    }
    key(d, QEvent::KeyRelease, false);
  });
}

TEST_F(Preview, AResizeRendersOnceAndTheButtonsFollowTheFitZoom) {
  FilterHost h(pattern(1200, 800));
  run(h, [&](MyMFCDialog& d) {
    ASSERT_DOUBLE_EQ(d.zoom, 1.0 / 3);
    const int advances = h.advanceCalls;
    for (int w : {1100, 1250, 1400}) d.window()->resize(w, 1000);
    EXPECT_EQ(h.advanceCalls, advances);
    timerNow(d);
    EXPECT_EQ(h.advanceCalls, advances + 1);
    EXPECT_DOUBLE_EQ(d.zoom, 0.5);  // the larger preview fits the image at 1/2
    EXPECT_FALSE(d.itemEnabled(kIdcZoomFit));
    // Back to the smallest size: the fit zoom is 1/3 again, at once.
    d.window()->resize(967, 563);
    EXPECT_TRUE(d.itemEnabled(kIdcZoomOut));
    EXPECT_TRUE(d.itemEnabled(kIdcZoomFit));
    EXPECT_TRUE(d.timerRunning(1));
  });
}

// A typed value is taken when its edit loses the focus, by a render or at
// OK. What may come while it is still being typed (the first render's
// timer, a resize, a snapshot and its recall by their keys) leaves it as it
// was typed, and OK runs the filter with it.
TEST_F(Preview, AValueStillBeingTypedIsWhatOkRunsWith) {
  const ParamInfo& size = paramtest::info("dravelSize");
  const std::string edit = std::to_string(size.page) + "/" + std::to_string(size.editId);
  const std::pair<const char*, std::function<void(MyMFCDialog&)>> meanwhile[] = {
      {"the first render", [](MyMFCDialog& d) { timerNow(d); }},
      {"a resize", [](MyMFCDialog& d) { d.window()->resize(d.window()->width() + 40, d.window()->height() + 30); }},
      {"a snapshot and its recall", [](MyMFCDialog&) { step("key alt+1"), step("key ctrl+1"); }},
  };
  for (const auto& [what, happen] : meanwhile) {
    SCOPED_TRACE(what);
    FilterHost h(pattern(60, 40));
    run(
        h,
        [&](MyMFCDialog& d) {
          step("type " + edit + " 0.25");
          happen(d);
          ui::Dialog* page = d.findPage(size.page);
          ASSERT_NE(page, nullptr);
          EXPECT_EQ(page->itemText(size.editId), "0.25");
          click(ui::kIdOk);
        },
        0);
    FilterParams want = paramtest::defaults();
    want.dravelSize = 0.25, want.edgeStrength = 1;  // the second from the run's script
    EXPECT_EQ(h.image().data, kltest::referenceRun(h.source(), {0, 0, 40, 60}, paramtest::asFloats(want)).data);
  }
}

// A stored placement made for other screens opens whole on this one
// (kOffscreenScreen, 2560 x 1600), frame and all: cut to it, never below
// the default size, moved onto it, or maximised over it. It opens on the
// picture it settles on: the render before showing is made at the size the
// window opens at (a 1000 x 667 photo fits at 100 % in all but the
// default-sized ones), so neither the first timer nor the window's showing
// changes it.
TEST_F(Preview, AStoredPlacementOpensOnTheScreenOnItsSettledPicture) {
  const QRect screen(kltest::kOffscreenScreen.left, kltest::kOffscreenScreen.top, kltest::kOffscreenScreen.width(),
                     kltest::kOffscreenScreen.height());
  const struct {
    const char* stored;
    int width, height;  // the window's inside; 0: as large as the screen takes
    bool maximised;
  } cases[] = {
      {"0,0,3000,2000,1,0", 0, 0, false},                // larger than the screen
      {"-100,-100,30000,20000,1,0", 0, 0, false},        // far larger
      {"30000,30000,30967,30563,1,0", 967, 563, false},  // on a monitor that is gone
      {"-5000,100,-4000,700,2,0", 1000, 600, false},     // gone, and minimised
      {"2400,1500,2700,1700,1,0", 967, 563, false},      // smaller than the default, at the corner
      {"100,50,1300,900,3,0", 0, 0, true},               // maximised
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    win::settingsWriteString(win::SettingsHive::CurrentUser, kProductKey, "WindowPlacement", c.stored);
    FilterHost h(samplePhoto(1000, 667));
    run(h, [&](MyMFCDialog& d) {
      QWidget* w = d.window();
      const QRect frame = w->frameGeometry();
      EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height();
      EXPECT_EQ(w->isMaximized(), c.maximised);
      if (c.width > 0) {
        EXPECT_EQ(w->width(), c.width);
        EXPECT_EQ(w->height(), c.height);
      } else {
        EXPECT_EQ(frame.width(), screen.width());
        EXPECT_EQ(frame.height(), screen.height());
      }
      const std::optional<ui::Placement> opened = d.GetWindowPlacement();
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->showCommand, c.maximised ? ui::kShowMaximized : ui::kShowNormal);
      if (c.maximised) {
        // Restored, it is as it was.
        WindowPlacement restored;
        restored.left = opened->normal.left, restored.top = opened->normal.top;
        restored.right = opened->normal.right, restored.bottom = opened->normal.bottom;
        restored.showCommand = opened->showCommand;
        EXPECT_EQ(formatPlacement(restored), c.stored);
      }
      const double firstZoom = d.zoom;
      EXPECT_FALSE(d.parts.preview->renderPending());
      const OpeningGrabs g = openingGrabs(d);
      EXPECT_EQ(d.zoom, firstZoom);
      EXPECT_TRUE(g.first == g.settled);
      EXPECT_TRUE(g.first != g.unfiltered);
    }, kUserCanceledErr, strongLook());
  }
}

// A stored placement larger than the default size opens at the zoom of
// its own size: a 1000 x 667 photo, fitting only at 1/2 at the default
// size, fits at 100 % in a window of 1300 x 1450. The zoom box and the
// zoom buttons ("Fit", "-" and "100%" with nothing to do) say so from the
// first grab, which is the filtered picture the dialog settles on; the
// start-up's timer then finds that picture made and renders nothing.
TEST_F(Preview, AStoredLargerWindowOpensOnThePictureOfItsFitZoom) {
  win::settingsWriteString(win::SettingsHive::CurrentUser, kProductKey, "WindowPlacement", "100,50,1400,1500,1,0");
  FilterHost h(samplePhoto(1000, 667));
  run(h, [&](MyMFCDialog& d) {
    ASSERT_EQ(d.window()->width(), 1300);
    ASSERT_EQ(d.window()->height(), 1450);
    EXPECT_DOUBLE_EQ(d.zoom, 1);
    EXPECT_EQ(d.itemText(kIdcZoomPercent), "100");
    EXPECT_FALSE(d.itemEnabled(kIdcZoomFit));
    EXPECT_FALSE(d.itemEnabled(kIdcZoomOut));
    EXPECT_FALSE(d.itemEnabled(kIdcZoom100));
    EXPECT_TRUE(d.itemEnabled(kIdcZoomIn));
    EXPECT_FALSE(d.parts.preview->renderPending());
    EXPECT_EQ(d.itemText(kIdcPreviewMode), "Normal");
    const OpeningGrabs g = openingGrabs(d, [&] {
      EXPECT_FALSE(d.parts.preview->renderPending());  // nothing left to render
    });
    EXPECT_DOUBLE_EQ(d.zoom, 1);
    EXPECT_TRUE(g.first == g.settled);
    EXPECT_TRUE(g.first != g.unfiltered);
    EXPECT_GE(likeFinal(h.displays.back(), h.record().inRect, finalOf(h.source(), *d.params), 1000).share, 0.995);
  }, kUserCanceledErr, strongLook());
}

int16_t refuseToDisplay(const PixelMap*, const Rect16*, int32_t, int32_t, void*) { return -1; }

TEST_F(Preview, FailuresOfThePaintAndTheRequestEndTheRun) {
  // The host cannot show the map: the run ends with the text.
  {
    FilterHost h(pattern(60, 40));
    run(
        h,
        [&](MyMFCDialog& d) {
          h.record().displayPixels = &refuseToDisplay;
          d.displayProxy(false);  // the paint ends the modal run
        },
        kReportErrorStringErr);
    EXPECT_EQ(h.errorText(), "DisplayPixels no go");
  }
  // An image mode the preview cannot show, met by the next request.
  {
    FilterHost h(pattern(60, 40));
    bool busyAfter = true;
    run(
        h,
        [&](MyMFCDialog& d) {
          h.record().imageMode = kModeGrayScale;
          EXPECT_TRUE(ui::runStep("click 1007"));
          busyAfter = d.proxyBusy || d.procBusy || d.mouseBusy || theApp().rectBusy;
        },
        kBadModeErr);
    EXPECT_FALSE(busyAfter);
  }
}

}  // namespace
