// Nothing of the main dialog is cut at the font it is shown with: every
// control inside the area its window shows, and every text, in every form
// the control may show it, within its control.
#include <gtest/gtest.h>

#include <QString>

#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/win/msgbox.h"
#include "plugin/core/plugin_app.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/tab_page.h"
#include "tests/platform/ui/layout_check.h"
#include "tests/platform/ui/offscreen.h"
#include "tests/platform/win/temp_dir.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace plugin;

// What the program writes into the controls besides what they show now:
// both preview-mode texts, the zoom at its widest, and each value edit's
// format at either end of its range.
std::vector<QString> textsTheDialogWrites(MyMFCDialog& d, const ui::Dialog& at, int id) {
  if (&at == &d && id == kIdcPreviewMode) return {"Normal", "Approx.", "Rendering..."};
  if (&at == &d && id == kIdcZoomPercent) return {"100", "400"};
  for (const auto& p : d.parts.pages) {
    auto* page = dynamic_cast<CTabPageSSL*>(p.get());
    if (!page || page != &at) continue;
    for (const auto& pair : page->pairs()) {
      if (pair->info->editId != id) continue;
      std::vector<QString> out;
      for (double v : {pair->info->minValue, pair->info->maxValue}) {
        char text[64];
        std::snprintf(text, sizeof text, pair->info->displayFormat, v);
        out.push_back(QString::fromLatin1(text));
      }
      return out;
    }
  }
  return {};
}

class DialogLayout : public testing::Test {
 protected:
  kltest::TempDir dir;
  kltest::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  kltest::ScopedEnv machine{"KL_MACHINE_SETTINGS_DIR", dir.path().c_str()};
  kltest::ScopedEnv home{"HOME", dir.path().c_str()};
  void SetUp() override {
    theApp().showDialog = false;
    win::clearMessageBoxHistory();
    ui::setScript("");
  }
  void TearDown() override { ui::setModalHook(nullptr); }
};

TEST_F(DialogLayout, NothingIsCutOnTheDialogOrItsPages) {
  host::HostImage im = host::HostImage::make(60, 40, 3, 8);
  host::FilterHost h(im);
  h.setScript({}, kPlayDialogDisplay);
  std::vector<std::string> faults;
  int pagesChecked = 0;
  ui::setModalHook([&](ui::Dialog& shown) {
    auto* d = dynamic_cast<MyMFCDialog*>(&shown);
    if (!d) return;
    const kltest::ExtraTexts extra = [d](const ui::Dialog& at, int id) { return textsTheDialogWrites(*d, at, id); };
    faults = kltest::layoutFaults(*d, extra);
    for (int tab = 0; tab < d->tabs.count(); ++tab) {
      d->tabs.setCurSel(tab);  // the tab control lays out the page it shows
      ui::processEvents();
      if (ui::Dialog* page = d->tabs.page(tab)) {
        for (const std::string& f : kltest::layoutFaults(*page, extra)) faults.push_back(f);
        ++pagesChecked;
      }
    }
    d->EndDialog(ui::kIdCancel);
  });
  h.run(&PluginMain);
  EXPECT_EQ(pagesChecked, 3);
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << all;
}

}  // namespace
