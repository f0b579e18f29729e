// Presets in the dialog, run through the plug-in with its dialog on a
// presets folder of the test's own: selecting, the thumbnails (rendered on
// the preview's worker, while the dialog answers), Save, Delete, Import,
// Import from a link and Export, with their messages.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QTimer>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/ui/automation.h"
#include "platform/win/msgbox.h"
#include "platform/win/settings_store.h"
#include "plugin/core/engine_view.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/product_info.h"
#include "plugin/core/random_settings.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/dialog_presets.h"
#include "plugin/dialog/tab_page.h"
#include "plugin/dialog/tab_page_resources.h"
#include "plugin/presets/preset_import.h"
#include "tests/platform/ui/offscreen.h"
#include "tests/platform/win/loopback_http.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/dialog_fixture.h"
#include "tests/plugin/engine_reference.h"
#include "tests/plugin/render_latch.h"
#include "tests/plugin/sample_photo.h"
#include "tests/plugin/xml/xml_testing.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace host;
using namespace plugin;
using xmltest::readFile;
using xmltest::writeFile;

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<root>\r\n\t<KelvaneStudio>\r\n"
    "\t\t<KelvaneDravel Version=\"2.0.3\">\r\n";
const char* const kTail = "\t\t</KelvaneDravel>\r\n\t</KelvaneStudio>\r\n</root>\r\n";

std::string presetFile(const std::string& elements) { return kHead + elements + kTail; }

HostImage picture() {
  HostImage im = HostImage::make(96, 64, 3, 8);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      for (int c = 0; c < 3; ++c)
        im.data[size_t((y * 96 + x) * 3 + c)] = uint8_t(((x / 8 + y / 8) % 2) * 160 + x * c + y);
  return im;
}

float pageValue(MyMFCDialog& d, const char* field) {
  for (const auto& p : d.parts.pages)
    if (auto* page = dynamic_cast<CTabPageSSL*>(p.get()))
      if (CTabPageSSL::Pair* pair = page->pairOf(field)) return pair->value;
  return -12345;
}

std::vector<std::string> boxTexts() {
  std::vector<std::string> out;
  for (const win::MessageBoxCall& c : win::messageBoxHistory()) out.push_back(c.text);
  return out;
}

QImage thumbnail(MyMFCDialog& d, int i) {
  auto* list = qobject_cast<QListWidget*>(d.item(kIdcPresetList));
  if (!list || i >= list->count() || list->item(i)->icon().isNull()) return {};
  return list->item(i)->icon().pixmap(QSize(kThumbWidth, kThumbHeight)).toImage().convertToFormat(
      QImage::Format_RGB888);
}

// The values listed preset i renders its thumbnail with: the preset over
// the dialog's values, taken through the controls as the list takes them.
FilterParams thumbnailValues(MyMFCDialog& d, int i) {
  const FilterParams own = *d.params;
  d.ParamsToControls();
  d.UpdateAllData(false);
  d.parts.presets->readPreset(i, false);
  d.ControlsToParams(false);
  const FilterParams values = *d.params;
  *d.params = own;
  d.ParamsToControls();
  d.UpdateAllData(false);
  return values;
}

// The thumbnail of `values` over an area (packed 8-bit rows, w x h, at
// sampling step `step`) of a picture whose larger side is maxdim, from the
// engine called directly: the render's rows and columns picked into
// 224 x 144 as a bottom-up bitmap stretch picks them (row y from the
// bottom is the render's row y * h / 144 from the bottom), as the list
// shows it.
QImage pickedThumbnail(const std::vector<uint8_t>& out, int w, int h, int depth = 8);
QImage expectedThumbnail(const std::vector<uint8_t>& area, int w, int h, int step, const FilterParams& values,
                         int maxdim, int depth = 8) {
  return pickedThumbnail(kltest::referenceCall(area, w, h, depth, step, values, maxdim), w, h, depth);
}
// The thumbnail of a rendered area (packed rows, w x h): its pixels picked
// as the list picks them.
QImage pickedThumbnail(const std::vector<uint8_t>& out, int w, int h, int depth) {
  const size_t bytes = depth == 16 ? 2 : 1;
  // A sample in 8 bits: a 16-bit one (0..32768) shown as the host shows it.
  auto sample = [&](size_t at) {
    if (bytes == 1) return int(out[at]);
    uint16_t v;
    std::memcpy(&v, &out[at], 2);
    return v >= 32768 ? 255 : v >> 7;
  };
  QImage image(kThumbWidth, kThumbHeight, QImage::Format_RGB888);
  for (int up = 0; up < kThumbHeight; ++up)
    for (int x = 0; x < kThumbWidth; ++x) {
      const int row = h - 1 - up * h / kThumbHeight;
      const size_t at = (size_t(row) * size_t(w) + size_t(x * w / kThumbWidth)) * 3 * bytes;
      image.setPixel(x, kThumbHeight - 1 - up, qRgb(sample(at), sample(at + bytes), sample(at + 2 * bytes)));
    }
  return image;
}

// The rows of `rect` (in the image) of a packed 8-bit picture of width w.
std::vector<uint8_t> cropped(const std::vector<uint8_t>& picture, int w, const Rect16& rect) {
  std::vector<uint8_t> out;
  for (int y = rect.top; y < rect.bottom; ++y)
    out.insert(out.end(), picture.begin() + (int64_t(y) * w + rect.left) * 3,
               picture.begin() + (int64_t(y) * w + rect.right) * 3);
  return out;
}

// The thumbnails' area at 100 % and above with the preview's view in
// force: 448 x 288 image pixels around the preview's centre, within the
// image, as the list takes it.
Rect16 thumbnailAreaAtOneHundredPercent(MyMFCDialog& d) {
  const FilterRecord& r = *theApp().filterRecord;
  const ui::Rect p = d.itemRect(kIdcPreview);
  const int w = rectWidth(r.inRect), h = rectHeight(r.inRect);
  EXPECT_LT(w, 2 * 448);  // at step 1
  EXPECT_LT(h, 2 * 288);
  const int cx = int(d.panX + std::min(int(p.width() * 0.5), w / 2) / d.zoom);
  const int cy = int(d.panY + std::min(int(p.height() * 0.5), h / 2) / d.zoom);
  auto place = [](int centre, int span, int lo, int hi, int16_t& first, int16_t& last) {
    int a = std::max(centre - span / 2, lo), b = a + span;
    if (b > hi) a = std::max(hi - span, lo), b = hi;
    first = int16_t(a), last = int16_t(b);
  };
  Rect16 area{};
  place(cx, 448, r.filterRect.left, r.filterRect.right, area.left, area.right);
  place(cy, 288, r.filterRect.top, r.filterRect.bottom, area.top, area.bottom);
  return area;
}

// Within 2 levels: the share of the two thumbnails' pixels whose three
// samples lie within 2 of each other, and the largest difference.
struct Nearness {
  double share = 0;
  int largest = 0;
};
Nearness nearness(const QImage& a, const QImage& b) {
  Nearness n;
  if (a.size() != b.size() || a.isNull()) return {0, 255};
  int64_t near = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      n.largest = std::max(n.largest, d);
      near += d <= 2;
    }
  n.share = double(near) / (double(a.width()) * a.height());
  return n;
}

// Every test has its own settings stores, install folder and presets:
// Shipped (Mod 0, its own file) and Mine (a user preset in other.kpp).
class PresetDialog : public dialogtest::DialogFixture {
 protected:
  PresetDialog() : DialogFixture("machine") {}

  std::string presets = dir / "install/Presets";
  const std::string shipped = presetFile(
      "\t\t\t<Shipped Mod=\"0\" Disp=\"1\" OMD=\"2\" DK=\"2000\" DMD=\"5000\" DT=\"20000\"/>\r\n");
  const std::string mine = presetFile("\t\t\t<Mine Mod=\"1\" Disp=\"1\" LB=\"250\" LK=\"1500\" DRSZ=\"600\"/>\r\n");

  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_EQ(mkdir((dir / "install").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(presets.c_str(), 0755), 0);
    writeFile(presets + "/Shipped.kpp", shipped);
    writeFile(presets + "/other.kpp", mine);
    ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::LocalMachine, kInstallPathKey, "", dir / "install"));
  }

  // Runs the filter with its dialog on `image` (picture() by default);
  // body acts in the dialog, which is cancelled after it.
  FilterHost::RunResult run(const std::function<void(MyMFCDialog&, FilterHost&)>& body,
                            const std::vector<DescriptorItem>& script = {}, const HostImage& image = picture()) {
    FilterHost h(image);
    h.setScript(script, kPlayDialogDisplay);
    bool once = false;
    ui::setModalHook([&](ui::Dialog& d) {
      auto* main = dynamic_cast<MyMFCDialog*>(&d);
      if (!main || once) return;
      once = true;
      // The start-up's first render comes half a second after the window
      // shows; the body acts on a dialog that has had it.
      for (int i = 0; i < 400 && main->timerId != 0; ++i) {
        ui::processEvents();
        usleep(10000);
      }
      settle(*main);
      body(*main, h);
      main->EndDialog(ui::kIdCancel);
    });
    return h.run(&PluginMain);
  }
  // Until the thumbnails and the preview's render have come (at most a minute).
  static void settle(MyMFCDialog& d) {
    for (int i = 0; i < 6000 && (d.parts.presets->thumbnailsPending() || d.parts.preview->renderPending()); ++i) {
      ui::processEvents();
      usleep(10000);
    }
    EXPECT_FALSE(d.parts.presets->thumbnailsPending());
    EXPECT_FALSE(d.parts.preview->renderPending());
  }
  // A step, with the steps that answer what it opens queued before it.
  // With cancelLeftOpen a window the steps leave open is cancelled (a
  // test of what should not open ends instead of waiting).
  static bool act(const std::string& step, const std::string& then = "", bool cancelLeftOpen = false) {
    ui::setScript(then, cancelLeftOpen);
    std::string why;
    const bool done = ui::runStep(step, &why);
    EXPECT_TRUE(done) << step << ": " << why;
    EXPECT_EQ(ui::scriptStepsLeft(), 0) << step;
    return done;
  }
  static void presetMenu(const std::string& command, const std::string& then = "", bool cancelLeftOpen = false) {
    act("click 1093", "choose " + command + (then.empty() ? "" : "; " + then), cancelLeftOpen);
  }
  // A shipped preset file into the test's presets folder.
  void addShipped(const std::string& name) {
    writeFile(presets + "/" + name + ".kpp", readFile(std::string(KL_SOURCE_DIR) + "/plugin/presets/" + name + ".kpp"));
  }
  // The selected preset's name, checked against the list: its item alone
  // is marked and selected. Empty when nothing is selected.
  static std::string selection(MyMFCDialog& d) {
    const int i = d.selectedPreset;
    for (int k = 0; k < d.presetList.count(); ++k)
      if (k != i) {
        EXPECT_EQ(d.presetList.itemText(k), d.presetCatalog.name(k)) << k;
      }
    if (i < 0) {
      EXPECT_EQ(d.presetList.selectedItem(), -1);
      return {};
    }
    EXPECT_TRUE(d.presetCatalog.isListed(i));
    EXPECT_EQ(d.presetList.itemText(i), "***" + d.presetCatalog.name(i) + "***");
    EXPECT_EQ(d.presetList.selectedItem(), i);
    return d.presetCatalog.name(i);
  }
};

TEST_F(PresetDialog, TheShippedPresetsAreListedWithThumbnails) {
  run([&](MyMFCDialog& d, FilterHost&) {
    EXPECT_EQ(d.presetCatalog.listedCount(), 2);
    ASSERT_EQ(d.presetList.count(), 2);
    EXPECT_EQ(d.presetList.itemText(0), "Shipped");  // byte order: Shipped.kpp before other.kpp
    EXPECT_EQ(d.presetList.itemText(1), "Mine");
    EXPECT_TRUE(d.presetList.pictureMode());
    const QImage a = thumbnail(d, 0), b = thumbnail(d, 1);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.size(), QSize(kThumbWidth, kThumbHeight));
    EXPECT_EQ(b.size(), QSize(kThumbWidth, kThumbHeight));
    EXPECT_NE(a.convertToFormat(QImage::Format_RGB888), b.convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(d.selectedPreset, -1);  // nothing is chosen before the user clicks
    ASSERT_TRUE(ui::grabToFile(d, dir / "list.png"));
  });
  EXPECT_TRUE(win::messageBoxHistory().empty()) << boxTexts().front();
}

TEST_F(PresetDialog, SelectingLoadsThePresetIntoTheControls) {
  run([&](MyMFCDialog& d, FilterHost&) {
    act("select 1084 0");
    EXPECT_EQ(d.presetList.itemText(0), "***Shipped***");
    EXPECT_EQ(d.outputModeRadio, 2);
    EXPECT_FLOAT_EQ(pageValue(d, "edgeStrength"), 2.0f);
    EXPECT_FLOAT_EQ(pageValue(d, "reduceWeak"), 20.0f);
    EXPECT_EQ(d.params->outputMode, 2);  // the render took the controls into the block
    act("select 1084 1");
    EXPECT_EQ(d.presetList.itemText(0), "Shipped");
    EXPECT_EQ(d.presetList.itemText(1), "***Mine***");
    // Mine has no OMD: the mode stays; its own values are shown.
    EXPECT_EQ(d.outputModeRadio, 2);
    EXPECT_FLOAT_EQ(pageValue(d, "brightness"), 0.25f);
    EXPECT_FLOAT_EQ(pageValue(d, "contrast"), 1.5f);
    EXPECT_EQ(d.selectedPreset, 1);
  });
}

TEST_F(PresetDialog, RefreshLeavesTheValuesTheRectangleAndTheOutputAsTheyWere) {
  run([&](MyMFCDialog& d, FilterHost&) {
    act("settext 1006/1046 0.375");
    d.procForProxy();
    settle(d);  // the preview's render comes off the dialog's thread
    const FilterParams before = *d.params;
    const FilterRecord& r = *theApp().filterRecord;
    const Rect16 inRect = r.inRect, outRect = r.outRect;
    const int rate = r.inputRate;
    const size_t outBytes = size_t(r.outRowBytes) * size_t(r.outRect.bottom - r.outRect.top);
    const std::vector<uint8_t> out(static_cast<const uint8_t*>(r.outData),
                                   static_cast<const uint8_t*>(r.outData) + outBytes);
    act("click 1027");
    // At once, the thumbnails still rendering, and after they have come.
    for (const char* when : {"at once", "settled"}) {
      SCOPED_TRACE(when);
      if (std::string(when) == "settled") settle(d);
      EXPECT_EQ(std::memcmp(&before, d.params, sizeof before), 0);
      EXPECT_EQ(std::memcmp(&inRect, &r.inRect, sizeof inRect), 0);
      EXPECT_EQ(std::memcmp(&outRect, &r.outRect, sizeof outRect), 0);
      EXPECT_EQ(rate, r.inputRate);
      EXPECT_EQ(std::memcmp(out.data(), r.outData, out.size()), 0);
      EXPECT_FLOAT_EQ(pageValue(d, "brightness"), 0.375f);
    }
  });
}

TEST_F(PresetDialog, EachThumbnailStartsFromTheDialogsValues) {
  // Two presets without OMD after one with it: each renders in the
  // dialog's mode, so both equal a preset that says Combine outright.
  writeFile(presets + "/a.kpp", presetFile("\t\t\t<Edges Mod=\"1\" Disp=\"1\" OMD=\"2\" DK=\"3000\"/>\r\n"
                                           "\t\t\t<Plain Mod=\"1\" Disp=\"1\" LB=\"100\"/>\r\n"
                                           "\t\t\t<Said Mod=\"1\" Disp=\"1\" OMD=\"0\" LB=\"100\"/>\r\n"));
  run([&](MyMFCDialog& d, FilterHost&) {
    ASSERT_EQ(d.presetList.itemText(1), "Edges");  // Shipped.kpp, a.kpp, other.kpp
    ASSERT_EQ(d.presetList.itemText(2), "Plain");
    ASSERT_EQ(d.presetList.itemText(3), "Said");
    EXPECT_EQ(thumbnail(d, 2), thumbnail(d, 3));
    EXPECT_NE(thumbnail(d, 1), thumbnail(d, 2));
  });
}

// Each thumbnail is the engine's render of its preset over the area the
// preview shows (the whole 96 x 64 picture at step 1), at 8 and 16 bits a
// channel, as the engine called directly renders it.
TEST_F(PresetDialog, EachThumbnailIsTheEnginesRenderOfItsPreset) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    HostImage image = picture();
    if (depth == 16) {
      const HostImage narrow = image;
      image = HostImage::make(96, 64, 3, 16);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
          for (int c = 0; c < 3; ++c) image.setSample(x, y, c, narrow.sample(x, y, c) * 128 + uint32_t((x + y) % 128));
    }
    run([&](MyMFCDialog& d, FilterHost&) {
      ASSERT_EQ(d.presetList.count(), 2);
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(thumbnail(d, i), expectedThumbnail(kltest::packedRect(image, {0, 0, 64, 96}), 96, 64, 1,
                                                     thumbnailValues(d, i), 96, depth));
      }
    }, {}, image);
  }
}

// A picture large enough that at 100 % the preview renders the final's
// tile off the dialog's thread.
HostImage largePicture() {
  HostImage im = HostImage::make(1200, 800, 3, 8);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      for (int c = 0; c < 3; ++c) im.setSample(x, y, c, uint32_t(((x / 16 + y / 16) % 2) * 150 + (x * (c + 1) + y) % 100));
  return im;
}

// Refresh and Save while the preview's tile is held on the worker's latch:
// the command is handled and the dialog answers while the tile stays held;
// meanwhile the list shows its names, each item the same picture of the
// area still to come; once the tile is released the thumbnails come, each
// its preset's final picture (the picture is one tile: the whole image's
// run) at the area's pixels.
TEST_F(PresetDialog, ARefreshOrASaveWhileATileRendersIsHandledAndTheThumbnailsComeAfter) {
  const struct {
    const char* name;
    std::function<void()> command;
    int listed;
  } cases[] = {
      {"Refresh", [] { act("click 1027"); }, 2},
      {"Save", [] { presetMenu("32779", "type 1021 Held; click 1"); }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run([&](MyMFCDialog& d, FilterHost& h) {
      kltest::RenderLatch latch;
      act("click 1009");  // 100 %
      ASSERT_DOUBLE_EQ(d.zoom, 1);
      ASSERT_TRUE(d.parts.preview->renderPending());
      ASSERT_TRUE(latch.waitEntered(1));
      ASSERT_EQ(latch.jobs().front().lane, RenderLane::preview);
      bool handled = false;
      QTimer::singleShot(0, [&] { handled = true; });
      c.command();
      for (int i = 0; i < 100 && !handled; ++i) ui::processEvents();
      EXPECT_TRUE(handled);
      EXPECT_EQ(latch.entered(), 1);  // the tile is still held, nothing else rendered
      EXPECT_TRUE(d.parts.preview->renderPending());
      EXPECT_TRUE(d.parts.presets->thumbnailsPending());
      ASSERT_EQ(d.presetList.count(), c.listed);
      for (int i = 0; i < c.listed; ++i)
        EXPECT_NE(d.presetList.itemText(i).find(d.presetCatalog.name(i)), std::string::npos) << i;
      const QImage unfiltered = thumbnail(d, 0);
      for (int i = 0; i < c.listed; ++i) EXPECT_EQ(thumbnail(d, i), unfiltered) << i;

      latch.release();
      settle(d);
      std::vector<RenderJob> thumbnails;
      for (const RenderJob& job : latch.jobs())
        if (job.lane == RenderLane::thumbnails) thumbnails.push_back(job);
      ASSERT_EQ(int(thumbnails.size()), c.listed);
      const int w = h.source().width, ht = h.source().height;
      const Rect16 area = thumbnailAreaAtOneHundredPercent(d);
      for (const RenderJob& job : thumbnails) {
        SCOPED_TRACE(job.item);
        EXPECT_EQ(job.ticket, thumbnails.front().ticket);  // one list
        EXPECT_EQ(job.pixels(), kltest::packedRect(h.source(), {0, 0, int16_t(ht), int16_t(w)}));  // the one tile
        const QImage shown = thumbnail(d, job.item);
        const std::vector<uint8_t> final = kltest::referenceCall(job.pixels(), w, ht, 8, 1,
                                                                 thumbnailValues(d, job.item), w);
        EXPECT_EQ(shown, pickedThumbnail(cropped(final, w, area), rectWidth(area), rectHeight(area)));
        if (d.presetCatalog.name(job.item) == "Shipped") {
          EXPECT_NE(shown, unfiltered);  // the render shows
        }
      }
    }, {}, largePicture());
  }
}

// A newer list while the first thumbnail of a list is held on the latch:
// that render is told to stop and never shown (unless the newer list asks
// for that same tile before it ends: it is the newer list's then), the
// older list's others never render, and the newer list's thumbnails are
// what the list shows (a Refresh after a change), or there are none (the
// list toggle). The
// picture 96 x 64 fits at 100 %: each thumbnail is its preset's run on the
// whole picture, its one tile.
TEST_F(PresetDialog, ANewerListDropsTheOlderListsThumbnails) {
  const struct {
    const char* name;
    std::function<void(MyMFCDialog&)> newer;
    int newerThumbnails;
  } cases[] = {
      // Mine has no output mode: Edges changes its thumbnail.
      {"Refresh after a change",
       [](MyMFCDialog&) {
         act("click 1021");
         act("click 1027");
       },
       2},
      {"the list toggle", [](MyMFCDialog&) { presetMenu("32805"); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run([&](MyMFCDialog& d, FilterHost&) {
      const std::vector<uint8_t> area = kltest::packedRect(picture(), {0, 0, 64, 96});
      const QImage older = expectedThumbnail(area, 96, 64, 1, thumbnailValues(d, 1), 96);
      kltest::RenderLatch latch(RenderLane::thumbnails);  // the preview's renders pass
      act("click 1027");
      ASSERT_TRUE(latch.waitEntered(1, RenderLane::thumbnails));
      const RenderJob held = latch.jobs().back();
      ASSERT_EQ(held.item, 0);
      // The preview's picture after the list is the one it showed, with
      // the same settings: put back, not rendered again.
      for (const RenderJob& job : latch.jobs()) EXPECT_EQ(job.lane, RenderLane::thumbnails);
      EXPECT_FALSE(d.parts.preview->renderPending());
      c.newer(d);
      latch.release();
      settle(d);
      // The held render, then none of the older list's: the newer list's
      // renders, less the held tile's when the newer list asked for that
      // same tile (its look unchanged) before the tile ended.
      std::vector<RenderJob> thumbnails;
      for (const RenderJob& job : latch.jobs())
        if (job.lane == RenderLane::thumbnails) thumbnails.push_back(job);
      ASSERT_FALSE(thumbnails.empty());
      EXPECT_EQ(thumbnails.front().ticket, held.ticket);
      bool heldAgain = false;
      for (size_t k = 1; k < thumbnails.size(); ++k) {
        EXPECT_NE(thumbnails[k].ticket, held.ticket) << thumbnails[k].item;
        heldAgain |= thumbnails[k].item == held.item;
      }
      const int newer = int(thumbnails.size()) - 1;
      if (heldAgain || c.newerThumbnails == 0)
        EXPECT_EQ(newer, c.newerThumbnails);
      else
        EXPECT_EQ(newer, c.newerThumbnails - 1);
      if (c.newerThumbnails == 0) {
        EXPECT_TRUE(thumbnail(d, 0).isNull());
        return;
      }
      const QImage now = expectedThumbnail(area, 96, 64, 1, thumbnailValues(d, 1), 96);
      EXPECT_NE(now, older);  // the fixture tells the lists apart
      EXPECT_EQ(thumbnail(d, 1), now);
      EXPECT_EQ(thumbnail(d, 0), expectedThumbnail(area, 96, 64, 1, thumbnailValues(d, 0), 96));
    });
  }
}

// The thumbnails reach the list by the worker's posts, not a timer: at the
// fit and at 100 % (where their tiles' input is copied first, a band a
// turn of the loop) a Refresh brings every thumbnail with no timer of the
// thumbnails' running, and the settled dialog runs no timer at all (after
// a change at 100 %, once the fit picture has rendered again). At
// 100 % a band that the dialog's own work holds back (a mouse handler
// running) is copied once that work is done, by the thumbnails' timer
// then; and the bands wait for the preview's tile in flight, whose end
// brings them.
TEST_F(PresetDialog, TheThumbnailsComeWithoutATimerUnlessHeldBack) {
  const HostImage photo = kltest::samplePhoto(1920, 400);
  const auto noTimer = [](MyMFCDialog& d) {
    return !d.timerRunning(1) && !d.timerRunning(DialogFace::kPreviewWorkTimer) &&
           !d.timerRunning(DialogFace::kThumbnailWorkTimer);
  };
  // Turns of the loop until the thumbnails and the preview have settled;
  // false when a thumbnail timer ran meanwhile, or nothing settled in a minute.
  const auto settlesWithoutATimer = [](MyMFCDialog& d) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool timer = false;
    while ((d.parts.presets->thumbnailsPending() || d.parts.preview->renderPending()) &&
           std::chrono::steady_clock::now() < end) {
      ui::processEvents();
      timer |= d.timerRunning(DialogFace::kThumbnailWorkTimer);
      usleep(500);
    }
    return !timer && !d.parts.presets->thumbnailsPending() && !d.parts.preview->renderPending();
  };
  // After a change at 100 % the fit picture kept under the views renders
  // again once the preview has settled a while (the preview's timer waits
  // for that): true once that render has reached the engine, come back and
  // been taken, within a minute.
  const auto overviewTaken = [](MyMFCDialog& d, kltest::RenderLatch& latch) {
    const auto asked = [&] {
      for (const RenderJob& job : latch.jobs())
        if (job.overview) return true;
      return false;
    };
    RenderWorker& worker = *d.renderWorker();
    const auto settled = [&] {
      return asked() && !worker.busy(RenderLane::preview) && !worker.waitFinished(RenderLane::preview, 0);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!settled() && std::chrono::steady_clock::now() < end) {
      ui::processEvents();
      usleep(500);
    }
    return settled();
  };
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "100 %" : "fit");
    run([&](MyMFCDialog& d, FilterHost&) {
      if (full) {  // and the list of its final pictures
        act("click 1009");
        settle(d);
        act("click 1027");
        settle(d);
      }
      const std::vector<QImage> before = {thumbnail(d, 0), thumbnail(d, 1)};
      act("click 1027");
      EXPECT_TRUE(settlesWithoutATimer(d));
      EXPECT_TRUE(noTimer(d));
      EXPECT_EQ(thumbnail(d, 0), before[0]);  // the same list again
      EXPECT_EQ(thumbnail(d, 1), before[1]);
      if (!full) return;

      act("click 1027");
      d.mouseBusy = true;
      bool retried = false;
      for (int i = 0; i < 2000 && !retried; ++i) {
        ui::processEvents();
        retried = d.timerRunning(DialogFace::kThumbnailWorkTimer);
      }
      EXPECT_TRUE(retried);
      EXPECT_TRUE(d.parts.presets->thumbnailsPending());
      d.mouseBusy = false;
      settle(d);
      EXPECT_TRUE(noTimer(d));
      EXPECT_EQ(thumbnail(d, 0), before[0]);

      {
        kltest::RenderLatch latch(RenderLane::preview);
        d.params->contrast += 0.5;  // the preview renders again before the list
        d.ParamsToControls();
        act("click 1027");
        ASSERT_TRUE(latch.waitEntered(1, RenderLane::preview));
        for (int i = 0; i < 50; ++i) ui::processEvents(), usleep(1000);
        EXPECT_TRUE(d.parts.presets->thumbnailsPending());
        EXPECT_FALSE(d.timerRunning(DialogFace::kThumbnailWorkTimer));
        latch.release();
        EXPECT_TRUE(settlesWithoutATimer(d));
        int thumbnailTiles = 0;
        for (const RenderJob& job : latch.jobs()) thumbnailTiles += job.lane == RenderLane::thumbnails;
        EXPECT_GT(thumbnailTiles, 0);
        EXPECT_TRUE(overviewTaken(d, latch));
      }
      EXPECT_TRUE(noTimer(d));
    }, {}, photo);
  }
}

// A window that opens at a stored size, or maximised, renders one picture
// before it shows: the preview's, of the view it opens on (a photo that
// stays below 100 % there, so the picture is one engine call), and the
// list made for that view asks for no other. The list's thumbnails come
// once, one a preset.
TEST_F(PresetDialog, OnePictureRendersBeforeTheWindowShows) {
  const char* const placements[] = {"100,50,1400,1500,1,0", "100,50,1300,900,3,0"};
  for (const char* stored : placements) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::CurrentUser, kProductKey, "WindowPlacement", stored));
    std::mutex mutex;
    std::vector<RenderId> previews;  // the preview's renders, the fit picture's again apart
    int thumbnails = 0;
    kltest::setRenderGate([&](const RenderJob& job) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (job.lane == RenderLane::thumbnails)
        ++thumbnails;
      else if (!job.overview)
        previews.push_back(job);
    });
    FilterHost h(kltest::samplePhoto(3000, 2000));
    h.setScript({}, kPlayDialogDisplay);
    std::vector<RenderId> atShowing, settled;
    EngineView view{};
    int step = 0, listed = 0, thumbnailsRendered = -1;
    double zoom = 0;
    ui::setModalHook([&](ui::Dialog& shown) {
      auto* d = dynamic_cast<MyMFCDialog*>(&shown);
      if (!d) return;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        atShowing = previews;
      }
      view = EngineView::of(h.record());
      step = theApp().getInDec();
      zoom = d->zoom;
      settle(*d);
      listed = d->presetCatalog.listedCount();
      {
        const std::lock_guard<std::mutex> lock(mutex);
        settled = previews;
        thumbnailsRendered = thumbnails;
      }
      d->EndDialog(ui::kIdCancel);
    });
    EXPECT_EQ(h.run(&PluginMain).code, kUserCanceledErr);
    ui::setModalHook(nullptr);
    kltest::setRenderGate(nullptr);
    EXPECT_LT(zoom, 1);
    ASSERT_EQ(atShowing.size(), 1u);
    EXPECT_EQ(atShowing[0].scale, step);
    EXPECT_EQ(atShowing[0].width, view.width);
    EXPECT_EQ(atShowing[0].height, view.height);
    EXPECT_EQ(settled.size(), 1u);  // the start-up's timer puts the picture back
    EXPECT_EQ(thumbnailsRendered, listed);  // each preset's once
  }
}

// Cancel while a thumbnail renders: the dialog waits for that one render
// and drops the rest of the list with the preview's renders.
TEST_F(PresetDialog, ClosingTheDialogDropsTheThumbnailsStillToCome) {
  std::optional<kltest::RenderLatch> latch;  // past the dialog's end
  std::thread opener;
  const FilterHost::RunResult r = run([&](MyMFCDialog& d, FilterHost&) {
    latch.emplace(RenderLane::thumbnails);
    act("click 1027");
    ASSERT_TRUE(latch->waitEntered(1, RenderLane::thumbnails));
    RenderWorker* worker = d.renderWorker();
    EXPECT_TRUE(worker && worker->queued(RenderLane::thumbnails));  // the rest of the list waits behind it
    // Released once the closing dialog has dropped the rest of the list
    // (it then waits for the render in flight, so the worker lives on).
    opener = std::thread([&latch, worker] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (worker && worker->queued(RenderLane::thumbnails) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      latch->release();
    });
  });
  if (opener.joinable()) opener.join();
  EXPECT_EQ(r.code, kUserCanceledErr);
  ASSERT_TRUE(latch);
  std::vector<int> items;
  for (const RenderJob& job : latch->jobs())
    if (job.lane == RenderLane::thumbnails) items.push_back(job.item);
  EXPECT_EQ(items, std::vector<int>{0});
}

// A thumbnail still to come does not pass for a finished one: with the
// second thumbnail held on the latch (the first let through), the first
// shows its render and the second the area unfiltered, dimmed: every
// sample light and the contrast a quarter of the area's; once released it
// shows its render, as unlike its dimmed picture as the first's.
TEST_F(PresetDialog, AThumbnailStillToComeIsDimmedNotShownAsFinished) {
  run([&](MyMFCDialog& d, FilterHost&) {
    const std::vector<uint8_t> area = kltest::packedRect(picture(), {0, 0, 64, 96});
    kltest::RenderLatch latch(RenderLane::thumbnails, 1);
    act("click 1027");
    ASSERT_TRUE(latch.waitEntered(2, RenderLane::thumbnails));
    for (int i = 0; i < 500 && thumbnail(d, 0) != expectedThumbnail(area, 96, 64, 1, thumbnailValues(d, 0), 96); ++i)
      ui::processEvents(), usleep(2000);
    EXPECT_TRUE(d.parts.presets->thumbnailsPending());
    const QImage finished = thumbnail(d, 0), pending = thumbnail(d, 1);
    EXPECT_EQ(finished, expectedThumbnail(area, 96, 64, 1, thumbnailValues(d, 0), 96));
    const QImage unfiltered = pickedThumbnail(area, 96, 64);
    ASSERT_EQ(pending.size(), unfiltered.size());
    int lowest = 255, low = 255, high = 0, lowIn = 255, highIn = 0;
    for (int y = 0; y < pending.height(); ++y)
      for (int x = 0; x < pending.width(); ++x) {
        const QRgb p = pending.pixel(x, y), u = unfiltered.pixel(x, y);
        lowest = std::min({lowest, qRed(p), qGreen(p), qBlue(p)});
        low = std::min(low, qGray(p)), high = std::max(high, qGray(p));
        lowIn = std::min(lowIn, qGray(u)), highIn = std::max(highIn, qGray(u));
      }
    EXPECT_GE(lowest, 150);
    EXPECT_LE(high - low, (highIn - lowIn) / 4 + 2);
    EXPECT_GT(highIn - lowIn, 100);  // the area has contrast to lose
    EXPECT_LT(nearness(pending, finished).share, 0.5);
    latch.release();
    settle(d);
    EXPECT_EQ(thumbnail(d, 1), expectedThumbnail(area, 96, 64, 1, thumbnailValues(d, 1), 96));
    EXPECT_LT(nearness(pending, thumbnail(d, 1)).share, 0.5);
  });
}

// At 100 % each thumbnail is its look's final picture at the pixels it
// shows (within 2 levels), for looks whose area filters reach past the
// thumbnail's 448 x 288 pixels: rendered alone, that area comes out far
// from the final (the fixture shows the fault); a small Dravel Size, which
// was near it already, stays near it. On the sample photo (one tile, the
// smallest that shows the fault) and on it stretched to 1920 x 400, two
// tiles of 1600 x 400 with the thumbnail's area across their overlap.
TEST_F(PresetDialog, AtOneHundredPercentEachThumbnailIsItsLooksFinalPicture) {
  ASSERT_EQ(unlink((presets + "/Shipped.kpp").c_str()), 0);
  ASSERT_EQ(unlink((presets + "/other.kpp").c_str()), 0);
  for (const char* look : {"Comic", "Poster", "Watercolor_Wash"}) addShipped(look);
  writeFile(presets + "/Small_Dravel.kpp",
            presetFile("\t\t\t<Small_Dravel Mod=\"1\" Disp=\"1\" DRSZ=\"120\" DK=\"1000\"/>\r\n"));
  const struct {
    const char* look;
    bool aloneIsFar;  // its area rendered alone is not its final picture there
  } looks[] = {{"Comic", true}, {"Poster", true}, {"Watercolor_Wash", true}, {"Small_Dravel", false}};
  const struct {
    int32_t width, height;
    int tiles;  // under each thumbnail's area
  } photos[] = {{600, 400, 1}, {1920, 400, 2}};
  for (const auto& [w, ht, tiles] : photos) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(ht));
    const HostImage photo = kltest::samplePhoto(w, ht);
    run([&](MyMFCDialog& d, FilterHost& h) {
      act("click 1009");
      ASSERT_DOUBLE_EQ(d.zoom, 1);
      settle(d);
      kltest::RenderLatch seen(RenderLane::thumbnails, 1000);  // holds none
      act("click 1027");
      settle(d);
      std::vector<int> perItem(size_t(d.presetList.count()), 0);
      for (const RenderJob& job : seen.jobs())
        if (job.lane == RenderLane::thumbnails && job.column >= 0) ++perItem.at(size_t(job.item));
      EXPECT_EQ(perItem, std::vector<int>(perItem.size(), tiles));
      const Rect16 area = thumbnailAreaAtOneHundredPercent(d);
      const int aw = rectWidth(area), ah = rectHeight(area);
      const int maxdim = std::max(w, ht);
      for (const auto& c : looks) {
        SCOPED_TRACE(c.look);
        const int i = d.presetCatalog.FindByName(c.look);
        ASSERT_GE(i, 0);
        const FilterParams values = thumbnailValues(d, i);
        const std::vector<uint8_t> final =
            kltest::referenceCall(kltest::packedRect(h.source(), {0, 0, int16_t(ht), int16_t(w)}), w, ht, 8, 1, values,
                                  maxdim);
        const QImage want = pickedThumbnail(cropped(final, w, area), aw, ah);
        const Nearness shown = nearness(thumbnail(d, i), want);
        EXPECT_EQ(shown.share, 1.0);
        EXPECT_LE(shown.largest, 2);
        const Nearness alone = nearness(expectedThumbnail(kltest::packedRect(h.source(), area), aw, ah, 1, values, maxdim), want);
        if (c.aloneIsFar) {
          EXPECT_LT(alone.share, 0.99);
        }
      }
    }, {}, photo);
  }
}

// A dialog that opens at 100 % in a stored window larger than the default
// (a 1000 x 667 photo fits at 1/2 at the default size, at 100 % in 1300 x
// 1450) lists each look's final picture from the start: the opening list's
// thumbnails, once come, are those Refresh gives.
TEST_F(PresetDialog, AListOpeningAtOneHundredPercentIsTheOneRefreshGives) {
  for (const char* look : {"Comic", "Chalk_on_Black"}) addShipped(look);
  win::settingsWriteString(win::SettingsHive::CurrentUser, kProductKey, "WindowPlacement", "100,50,1400,1500,1,0");
  run([&](MyMFCDialog& d, FilterHost&) {
    ASSERT_DOUBLE_EQ(d.zoom, 1);
    ASSERT_EQ(d.presetList.count(), 4);
    std::vector<QImage> opening;
    for (int i = 0; i < d.presetList.count(); ++i) opening.push_back(thumbnail(d, i));
    act("click 1027");
    settle(d);
    for (int i = 0; i < d.presetList.count(); ++i) {
      SCOPED_TRACE(d.presetList.itemText(i));
      ASSERT_FALSE(opening[size_t(i)].isNull());
      const Nearness n = nearness(opening[size_t(i)], thumbnail(d, i));
      EXPECT_EQ(n.share, 1.0);
      EXPECT_EQ(n.largest, 0);
    }
  }, {}, kltest::samplePhoto(1000, 667));
}

// The selected thumbnail shows its own colours: the list marks the
// selection by its label (the name between "***", highlighted), never by
// tinting the picture.
TEST_F(PresetDialog, TheSelectedThumbnailKeepsItsColours) {
  run([&](MyMFCDialog& d, FilterHost&) {
    act("select 1084 0");
    settle(d);
    EXPECT_EQ(d.presetList.itemText(0), "***Shipped***");
    auto* list = qobject_cast<QListWidget*>(d.item(kIdcPresetList));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->item(0)->isSelected());
    const QImage picture = thumbnail(d, 0);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(list->item(0)->icon().pixmap(QSize(kThumbWidth, kThumbHeight), QIcon::Selected).toImage().convertToFormat(
                  QImage::Format_RGB888),
              picture);
    // On the screen: the picture, pixel for pixel, somewhere in the item.
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    const QRect item = list->visualItemRect(list->item(0));
    bool found = false;
    for (int y = item.top(); !found && y + kThumbHeight <= std::min(item.bottom() + 1, shot.height()); ++y)
      for (int x = item.left(); !found && x + kThumbWidth <= std::min(item.right() + 1, shot.width()); ++x)
        found = shot.copy(x, y, kThumbWidth, kThumbHeight) == picture;
    EXPECT_TRUE(found);
  });
}

TEST_F(PresetDialog, TogglingTwiceRendersTheThumbnailsAgain) {
  run([&](MyMFCDialog& d, FilterHost&) {
    const FilterParams before = *d.params;
    presetMenu("32805");
    EXPECT_TRUE(d.listOnly);
    EXPECT_FALSE(d.presetList.pictureMode());
    EXPECT_TRUE(thumbnail(d, 0).isNull());
    EXPECT_FALSE(d.itemEnabled(kIdcRefresh));
    EXPECT_EQ(std::memcmp(&before, d.params, sizeof before), 0);
    presetMenu("32805");
    EXPECT_FALSE(d.listOnly);
    EXPECT_TRUE(d.presetList.pictureMode());
    settle(d);
    EXPECT_EQ(thumbnail(d, 0).size(), QSize(kThumbWidth, kThumbHeight));
    EXPECT_EQ(thumbnail(d, 0),
              expectedThumbnail(kltest::packedRect(picture(), {0, 0, 64, 96}), 96, 64, 1, thumbnailValues(d, 0), 96));
  });
}

TEST_F(PresetDialog, SaveWritesANewFileNamedAfterTheCleanedName) {
  run([&](MyMFCDialog& d, FilterHost&) {
    act("settext 1006/1046 -0.5");
    presetMenu("32779", "type 1021 my look!; type 1022 warm; click 1");
    EXPECT_GE(d.presetCatalog.FindByName("my_look"), 0);
    EXPECT_EQ(d.presetList.count(), 3);
  });
  const std::string file = readFile(presets + "/my_look.kpp");
  EXPECT_EQ(file.substr(0, std::strlen(kHead)), kHead);
  EXPECT_NE(file.find("\t\t\t<my_look Mod=\"1\" Disp=\"1\" DESCRIPTION=\"warm\" AUTHOR=\"User\" OMD=\"0\" SCS=\"0\" "),
            std::string::npos);
  EXPECT_NE(file.find(" LB=\"-499\" "), std::string::npos);
  EXPECT_TRUE(win::messageBoxHistory().empty()) << boxTexts().front();
}

TEST_F(PresetDialog, SaveCreatesAMissingPresetsFolder) {
  ASSERT_EQ(::unlink((presets + "/Shipped.kpp").c_str()), 0);
  ASSERT_EQ(::unlink((presets + "/other.kpp").c_str()), 0);
  ASSERT_EQ(::rmdir(presets.c_str()), 0);
  run([&](MyMFCDialog& d, FilterHost&) {
    presetMenu("32779", "type 1021 First; click 1");
    EXPECT_EQ(d.presetList.count(), 1);
  });
  EXPECT_TRUE(xmltest::exists(presets + "/First.kpp"));
}

TEST_F(PresetDialog, APresetsFolderThatCannotBeMadeIsShownWithTheReason) {
  const std::string install = dir / "install";
  ASSERT_GT(std::filesystem::remove_all(install), 0u);
  writeFile(install, "a file where the install folder should be");
  run([&](MyMFCDialog&, FilterHost&) { presetMenu("32779", "type 1021 First; click 1; answer 1"); });
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Cannot create the presets folder " + presets +
                                                 "/: Not a directory"});
}

TEST_F(PresetDialog, ANameOfOtherCharactersKeepsTheSaveDialogOpen) {
  run([&](MyMFCDialog&, FilterHost&) { presetMenu("32779", "type 1021 ***; click 1; answer 1; click 2"); });
  EXPECT_EQ(boxTexts(), std::vector<std::string>{kPresetNameMissingText});
  EXPECT_FALSE(xmltest::exists(presets + "/.kpp"));
}

TEST_F(PresetDialog, SavingUnderAShippedNameAsksThenRefuses) {
  run([&](MyMFCDialog&, FilterHost&) { presetMenu("32779", "type 1021 Shipped; click 1; answer 6; answer 1"); });
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{kPresetOverwriteText, kPresetPredefinedText}));
  EXPECT_EQ(readFile(presets + "/Shipped.kpp"), shipped);
}

TEST_F(PresetDialog, SavingOverAListedUserPresetRewritesItInItsOwnFile) {
  run([&](MyMFCDialog&, FilterHost&) {
    act("settext 1006/1046 0.5");
    presetMenu("32779", "type 1021 Mine; click 1; answer 6");
  });
  // The question in its own words, as the user reads it.
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"The preset name exists. Do you want to overwrite it?"});
  EXPECT_FALSE(xmltest::exists(presets + "/Mine.kpp"));
  const std::string file = readFile(presets + "/other.kpp");
  EXPECT_NE(file.find("<Mine Mod=\"1\" Disp=\"1\" LB=\"500\" LK=\"1000\" "), std::string::npos) << file;
}

// Why a file read without its declaration is not saved, as the store says it.
const std::string kNotWrittenBack =
    " (the file lacks an XML declaration or an element, and such a file is never written back)";

TEST_F(PresetDialog, ASaveThatCannotBeWrittenIsShown) {
  // A file without declaration is read but never written.
  writeFile(presets + "/other.kpp",
            "<root><KelvaneStudio><KelvaneDravel><Mine Mod=\"1\" Disp=\"1\"/></KelvaneDravel></KelvaneStudio></root>");
  run([&](MyMFCDialog&, FilterHost&) { presetMenu("32779", "type 1021 Mine; click 1; answer 6; answer 1"); });
  ASSERT_EQ(boxTexts().size(), 2u);
  EXPECT_EQ(boxTexts()[1], "The preset could not be saved: cannot write " + presets + "/other.kpp" + kNotWrittenBack);
}

TEST_F(PresetDialog, DeleteTellsWhatItCannotDoAndHidesAUserPreset) {
  run([&](MyMFCDialog& d, FilterHost&) {
    presetMenu("32780", "answer 1");
    act("select 1084 0");
    presetMenu("32780", "answer 1");
    act("select 1084 1");
    presetMenu("32780", "answer 6");
    EXPECT_EQ(d.presetList.count(), 1);
    EXPECT_EQ(d.presetList.itemText(0), "Shipped");
    EXPECT_EQ(d.selectedPreset, -1);
  });
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{kPresetDeleteNoneText, kPresetDeleteShippedText,
                                                  "Sure to delete the preset: Mine ?"}));
  EXPECT_NE(readFile(presets + "/other.kpp").find("<Mine Mod=\"1\" Disp=\"0\" "), std::string::npos);
  EXPECT_EQ(readFile(presets + "/Shipped.kpp"), shipped);
}

TEST_F(PresetDialog, ADeleteThatCannotBeWrittenIsShownAndKeepsThePresetListed) {
  const std::string undeclared =
      "<root><KelvaneStudio><KelvaneDravel><Mine Mod=\"1\" Disp=\"1\"/></KelvaneDravel></KelvaneStudio></root>";
  writeFile(presets + "/other.kpp", undeclared);  // read, never written
  run([&](MyMFCDialog& d, FilterHost&) {
    act("select 1084 1");
    presetMenu("32780", "answer 6; answer 1");
    EXPECT_EQ(d.presetList.count(), 2);
    EXPECT_EQ(d.selectedPreset, 1);
  });
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Sure to delete the preset: Mine ?",
                                                  "The preset could not be deleted: cannot write " + presets +
                                                      "/other.kpp" + kNotWrittenBack}));
  EXPECT_EQ(readFile(presets + "/other.kpp"), undeclared);
}

TEST_F(PresetDialog, TheDeleteQuestionFitsItsText) {
  EXPECT_EQ(deleteQuestion("Mine"), "Sure to delete the preset: Mine ?");
  const std::string q = deleteQuestion(std::string(200, 'n'));
  EXPECT_EQ(q.size(), 127u);
  EXPECT_EQ(q.substr(q.size() - 2), " ?");
}

TEST_F(PresetDialog, ImportThroughTheFileDialogAndAskBeforeReplacing) {
  const std::string source = dir / "Net.kpp";
  const std::string net = presetFile("\t\t\t<Net Mod=\"1\" Disp=\"1\" LB=\"100\"/>\r\n");
  writeFile(source, net);
  run([&](MyMFCDialog& d, FilterHost&) {
    presetMenu("32781", "file " + source);
    EXPECT_GE(d.presetCatalog.FindByName("Net"), 0);
    EXPECT_EQ(d.presetList.count(), 3);
    writeFile(source, presetFile("\t\t\t<Net Mod=\"1\" Disp=\"1\" LB=\"900\"/>\r\n"));
    presetMenu("32781", "file " + source + "; answer 7");
  });
  EXPECT_EQ(boxTexts(), std::vector<std::string>{kPresetExistsText});
  EXPECT_EQ(readFile(presets + "/Net.kpp"), net);
}

TEST_F(PresetDialog, AnImportThatFailsIsShownAndNotListed) {
  writeFile(dir / "page.kpp", "<html>not a preset</html>");
  run([&](MyMFCDialog& d, FilterHost&) {
    presetMenu("32781", "file " + (dir / "page.kpp") + "; answer 1");
    EXPECT_EQ(d.presetList.count(), 2);
  });
  EXPECT_EQ(boxTexts(), std::vector<std::string>{dir / "page.kpp" + " is not a preset file"});
  EXPECT_FALSE(xmltest::exists(presets + "/page.kpp"));
}

TEST_F(PresetDialog, ImportFromALoopbackLink) {
  kltest::ScopedEnv a("http_proxy", nullptr), b("HTTP_PROXY", nullptr), c("all_proxy", nullptr),
      e("ALL_PROXY", nullptr), f("no_proxy", "*");
  kltest::LoopbackHttpServer server(
      {kltest::LoopbackHttpServer::reply(200, presetFile("\t\t\t<Web Mod=\"1\" Disp=\"1\" LB=\"100\"/>\r\n"))});
  run([&](MyMFCDialog& d, FilterHost&) {
    presetMenu("32796", "type 1096 http://example.invalid/a.kpp.txt; click 1; answer 1; click 2");
    presetMenu("32796", "type 1096 " + server.url("/presets/web.kpp") + "; click 1");
    EXPECT_GE(d.presetCatalog.FindByName("Web"), 0);
  });
  EXPECT_EQ(boxTexts(), std::vector<std::string>{kPresetLinkWrongText});
  EXPECT_TRUE(xmltest::exists(presets + "/web.kpp"));
}

struct NoHardLinks {
  static int link(const char*, const char*) {
    errno = EPERM;
    return -1;
  }
  PresetLinkFunction old = setPresetLinkFunction(&NoHardLinks::link);
  ~NoHardLinks() { setPresetLinkFunction(old); }
};

TEST_F(PresetDialog, ExportThroughTheFolderChooser) {
  const std::string out = dir / "out", stick = dir / "stick";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(stick.c_str(), 0755), 0);
  run([&](MyMFCDialog&, FilterHost&) {
    presetMenu("32782", "answer 1");  // nothing selected
    act("select 1084 1");
    presetMenu("32782", "file " + out);
    NoHardLinks noLinks;  // a filesystem without hard links
    presetMenu("32782", "file " + stick);
    presetMenu("32782", "file " + out + "; answer 7");
  });
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{kPresetExportNoneText, kExportExistsText}));
  EXPECT_EQ(readFile(out + "/other.kpp"), mine);
  EXPECT_EQ(readFile(stick + "/other.kpp"), mine);
}

// Two user presets whose places move as files sorting before them arrive:
// after each way the list is built again the selection is the preset the
// user chose (or the new one after a Save), found by its name, or none when
// it is gone; Export and Delete act on it.
TEST_F(PresetDialog, TheSelectionFollowsItsPresetWhenTheListIsBuiltAgain) {
  kltest::ScopedEnv a("http_proxy", nullptr), b("HTTP_PROXY", nullptr), c("all_proxy", nullptr),
      e("ALL_PROXY", nullptr), f("no_proxy", "*");
  writeFile(presets + "/b_user.kpp", presetFile("\t\t\t<b_user Mod=\"1\" Disp=\"1\" LB=\"100\"/>\r\n"));
  writeFile(presets + "/c_user.kpp", presetFile("\t\t\t<c_user Mod=\"1\" Disp=\"1\" LB=\"200\"/>\r\n"));
  writeFile(dir / "AAA.kpp", presetFile("\t\t\t<AAA Mod=\"1\" Disp=\"1\" LB=\"300\"/>\r\n"));
  const std::string web = presetFile("\t\t\t<AAB Mod=\"1\" Disp=\"1\" LB=\"400\"/>\r\n");
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
  writeFile(dir / "elsewhere/c_user.kpp", presetFile("\t\t\t<renamed Mod=\"1\" Disp=\"1\"/>\r\n"));
  const struct {
    const char* way;
    std::function<void()> rebuild;
    const char* selected;  // "" for none
  } cases[] = {
      {"Refresh", [] { act("click 1027"); }, "c_user"},
      {"Import", [&] { presetMenu("32781", "file " + (dir / "AAA.kpp")); }, "c_user"},
      {"Import from Internet",
       [&] {
         kltest::LoopbackHttpServer server({kltest::LoopbackHttpServer::reply(200, web)});
         presetMenu("32796", "type 1096 " + server.url("/presets/AAB.kpp") + "; click 1");
       },
       "c_user"},
      {"Save of a new preset", [] { presetMenu("32779", "type 1021 AAA_saved; click 1"); }, "AAA_saved"},
      {"Import over the selected preset's file",
       [&] { presetMenu("32781", "file " + (dir / "elsewhere/c_user.kpp") + "; answer 6"); }, ""},
  };
  run([&](MyMFCDialog& d, FilterHost&) {
    for (const auto& k : cases) {
      SCOPED_TRACE(k.way);
      const int at = d.presetCatalog.FindByName("c_user");
      ASSERT_GE(at, 0);
      act("select 1084 " + std::to_string(at));
      k.rebuild();
      EXPECT_EQ(selection(d), k.selected);
      const std::string out = dir / (std::string("out-") + std::to_string(&k - cases));
      ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
      win::clearMessageBoxHistory();
      // A window that should not open (a folder chooser for no selection) is cancelled.
      presetMenu("32782", *k.selected ? "file " + out : "answer 1", true);
      presetMenu("32780", *k.selected ? "answer 7" : "answer 1", true);
      if (*k.selected) {
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Sure to delete the preset: " + std::string(k.selected) + " ?"});
        EXPECT_TRUE(xmltest::exists(out + "/" + k.selected + ".kpp"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
      } else {
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{kPresetExportNoneText, kPresetDeleteNoneText}));
      }
    }
  });
}

// The name field takes no more than 32 characters; the saved preset is
// the selection and is scrolled into view (it sorts last in a list longer
// than the window).
TEST_F(PresetDialog, TheNameStopsAt32CharactersAndTheSavedPresetIsSelectedInView) {
  for (int i = 0; i < 6; ++i)
    writeFile(presets + "/p" + std::to_string(i) + ".kpp",
              presetFile("\t\t\t<p" + std::to_string(i) + " Mod=\"1\" Disp=\"1\"/>\r\n"));
  const std::string typed(40, 'z'), kept(32, 'z');
  std::string field;
  run([&](MyMFCDialog& d, FilterHost&) {
    ui::setModalHook([&](ui::Dialog& box) {
      if (box.resourceId() != kIddSavePreset) return;
      std::string why;
      EXPECT_TRUE(ui::runStep("type 1021 " + typed, &why)) << why;
      field = box.itemText(kIdcPresetName);
      // A longer name would stop at a message here; without one the box is left.
      if (field.size() > kept.size())
        box.EndDialog(ui::kIdCancel);
      else
        EXPECT_TRUE(ui::runStep("click 1", &why)) << why;
    });
    act("click 1093", "choose 32779");
    EXPECT_EQ(field, kept);
    ASSERT_EQ(selection(d), kept);
    settle(d);  // the list does not move as the thumbnails come
    auto* list = qobject_cast<QListWidget*>(d.item(kIdcPresetList));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(d.selectedPreset))));
    EXPECT_FALSE(list->viewport()->rect().contains(list->visualItemRect(list->item(0))));  // it did scroll
  });
  EXPECT_TRUE(xmltest::exists(presets + "/" + kept + ".kpp"));
  EXPECT_TRUE(win::messageBoxHistory().empty()) << boxTexts().front();
}

// Looking at the Edges tab shows the edges; leaving it gives back the mode
// in force before, unless the user chose one there.
TEST_F(PresetDialog, LeavingTheEdgesTabGivesBackTheModeInForceBefore) {
  addShipped("Ink_Lines");  // Ink_Lines.kpp sorts first
  const struct {
    const char* before;    // on the Dravel tab
    const char* onEdges;   // on the Edges tab, or ""
    int after;             // the mode back on the Dravel tab
  } trips[] = {
      {"select 1084 0", "", 2},  // Ink Lines, an Edges preset
      {"click 1017", "", 0},
      {"click 1018", "", 1},
      {"click 1017", "click 1018", 1},
      {"click 1018", "click 1017", 0},
  };
  run([&](MyMFCDialog& d, FilterHost&) {
    for (const auto& t : trips) {
      SCOPED_TRACE(std::string(t.before) + ", then " + t.onEdges);
      act(t.before);
      act("select 1014 2");
      EXPECT_EQ(d.outputModeRadio, 2);
      EXPECT_EQ(d.params->outputMode, 2);
      if (*t.onEdges) act(t.onEdges);
      act("select 1014 0");
      EXPECT_EQ(d.outputModeRadio, t.after);
      EXPECT_EQ(d.itemChecked(t.after == 0 ? kIdcCombine : t.after == 1 ? kIdcBase : kIdcEdges), 1);
      EXPECT_EQ(d.params->outputMode, t.after);  // what the preview rendered last
    }
  });
}

TEST_F(PresetDialog, AnInkLinesLookSurvivesAGlanceAtTheEdgesTab) {
  addShipped("Ink_Lines");
  run([&](MyMFCDialog& d, FilterHost&) {
    act("select 1084 0");
    act("select 1014 2");
    act("select 1014 1");
    EXPECT_EQ(d.presetList.itemText(0), "***Ink_Lines***");
    EXPECT_EQ(d.outputModeRadio, 2);
  });
}

// "Reduce Small" is enabled exactly when the edge type shown uses it, each
// way a type reaches the list: every step below changes the type between
// one that uses it and one that does not.
TEST_F(PresetDialog, ReduceSmallFollowsTheEdgeTypeHoweverItIsSet) {
  addShipped("Ink_Lines");     // 0: Mono Line-fine
  addShipped("Oil_Painting");  // 1: Color Edge-normal
  auto check = [](MyMFCDialog& d, int want) {
    auto* edges = dynamic_cast<CTabPageSSL*>(d.parts.pages.at(2).get());
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(edges->itemText(kIdcEdgeType), kEdgeTypeNames[want]);
    EXPECT_EQ(edges->itemEnabled(1053), !isLineEdgeType(want));
    EXPECT_EQ(edges->itemEnabled(1054), !isLineEdgeType(want));
  };
  const struct {
    const char* way;
    const char* steps;
    int type;  // shown after the steps
  } ways[] = {
      {"the list", "select 1005/1017 3", 3},
      {"a preset", "select 1084 1", 0},  // Oil Painting after a Line type
      {"a preset", "select 1084 0", 7},
      {"Reset All", "click 1019", 0},
      {"the list", "select 1005/1017 6", 6},
      {"Reset Tab", "click 1020", 0},
      {"the list", "select 1005/1017 2; click 1073; select 1005/1017 1", 1},
      {"Recall", "click 1075", 2},
  };
  run([&](MyMFCDialog& d, FilterHost&) {
    act("select 1014 2");
    check(d, 0);
    for (const auto& w : ways) {
      SCOPED_TRACE(w.way + std::string(": ") + w.steps);
      std::string steps = w.steps;
      for (size_t at = 0; at < steps.size();) {
        const size_t end = std::min(steps.find("; ", at), steps.size());
        act(steps.substr(at, end - at));
        at = end + 2;
      }
      check(d, w.type);
    }
    // Random settings, from seeds that give both kinds of type.
    uint32_t seed = 0;
    d.parts.randomize = [&seed](FilterParams& p, int tab) { RandomizeParams(p, tab, ++seed); };
    bool line = false, edge = false;
    for (int i = 0; i < 40 && !(line && edge); ++i) {
      act("click 4", "choose 32804");
      const int type = d.params->edgeType;
      SCOPED_TRACE("random settings " + std::to_string(seed));
      check(d, type);
      (isLineEdgeType(type) ? line : edge) = true;
    }
    EXPECT_TRUE(line && edge);
  });
  // A replayed script's Line type, from the start.
  run([&](MyMFCDialog& d, FilterHost&) { check(d, 3); }, {{fourCC("dmd_"), kTypeInteger, 3, 0}});
}

}  // namespace
