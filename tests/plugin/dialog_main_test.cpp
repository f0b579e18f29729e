// The main dialog: shown by Start when the host asks for it, OK storing the
// controls for the final run, Cancel ending the run; its commands, keys,
// snapshots and preferences, and the calls it makes into its parts.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <cstring>

#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/win/msgbox.h"
#include "platform/win/settings_store.h"
#include "platform/win/shell_open.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/core/settings_text.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/tab_page_resources.h"
#include "tests/platform/ui/test_dialog.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/dialog_fixture.h"
#include "tests/plugin/engine_reference.h"

// The plug-in's entry point, declared with C linkage here and handed to FilterHost::run, which
// calls it with each selector.
extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace host;
using namespace plugin;

// A 24 x 16 three-channel 8-bit picture with a fixed byte pattern below 251, so reference
// comparisons see varied data: byte 10 is (290 + 1) % 251 = 40.
HostImage picture() {
  HostImage im = HostImage::make(24, 16, 3, 8);
  for (size_t i = 0; i < im.data.size(); ++i) im.data[i] = uint8_t((i * 29 + i / 7) % 251);
  return im;
}

FilterParams defaults() {
  FilterParams p;
  setDefaults(p);
  return p;
}

// Every test has its own settings stores and documents folder, and starts
// from a fresh library load's state.
class DialogTest : public dialogtest::DialogFixture {
 protected:
  ui::ModalHook oldHook;

  // Runs the filter with the dialog; `steps` drive it (a script of the window layer).
  FilterHost::RunResult runWithDialog(FilterHost& h, const std::string& steps,
                                      const std::vector<DescriptorItem>& script = {}) {
    // The descriptor script and play mode go to the host first, the window-layer steps to the
    // script queue, and only then does the run start, so the steps drive the dialog PluginMain
    // shows.
    h.setScript(script, kPlayDialogDisplay);
    ui::setScript(steps);
    return h.run(&PluginMain);
  }
  // Reads the integer of `key` from the descriptor the host holds after the run; -1 when there is
  // no descriptor or no such key.
  static int32_t writtenInteger(const FilterHost& h, uint32_t key) {
    auto items = h.currentDescriptor();
    if (items)
      for (const DescriptorItem& i : *items)
        if (i.key == key) return i.intValue;
    return -1;
  }
};

TEST_F(DialogTest, OkStartsTheFinalRunWithTheControlsValues) {
  FilterHost h(picture());
  // The click on 1021 must switch the output mode to 2: both the image, compared with a reference
  // run of those parameters, and the written omd_ item check it.
  FilterHost::RunResult rr = runWithDialog(h, "click 1021; click 1");
  ASSERT_EQ(rr.code, 0) << h.errorText();
  EXPECT_TRUE(rr.finished);
  EXPECT_GE(h.advanceCalls, 3);  // the navigator's, the preview's and the final run's requests
  FilterParams want = defaults();
  want.outputMode = 2;
  EXPECT_EQ(h.image().data, kltest::referenceRun(h.source(), {0, 0, 16, 24}, want).data);
  EXPECT_EQ(writtenInteger(h, fourCC("omd_")), 2);
  // Every handle locked during the run has been unlocked again.
  EXPECT_EQ(h.lockedHandles(), 0);
}

TEST_F(DialogTest, CancelEndsTheRunWithoutOutputAndRestoresTheBlock) {
  // Cancel is tried by its button and by the Escape key; each run gets a fresh host.
  for (const char* steps : {"click 1018; click 2", "click 1018; key escape"}) {
    SCOPED_TRACE(steps);
    FilterHost h(picture());
    FilterHost::RunResult rr = runWithDialog(h, steps);
    EXPECT_EQ(rr.code, kUserCanceledErr);
    EXPECT_EQ(rr.failedSelector, kSelectorStart);
    EXPECT_FALSE(rr.filtered);
    EXPECT_GE(h.advanceCalls, 2);  // the navigator's and the preview's requests, no final run
    EXPECT_EQ(h.image().data, h.source().data);
    // The run stops at Start: no selector after the third is called.
    EXPECT_EQ(h.selectorsCalled, (std::vector<int16_t>{1, 2, 3}));
  }
}

TEST_F(DialogTest, TheScriptsValuesAreInTheControlsAndKeptByOk) {
  FilterHost h(picture());
  int baseChecked = -1;
  // The hook runs when the dialog is shown, before the steps, so it sees the state the script's
  // items gave the controls.
  ui::setModalHook([&](ui::Dialog& d) { baseChecked = d.itemChecked(kIdcBase); });
  FilterHost::RunResult rr =
      runWithDialog(h, "click 1", {{fourCC("omd_"), kTypeInteger, 1, 0}, {fourCC("dk__"), kTypeFloat, 0, 2.5}});
  ASSERT_EQ(rr.code, 0) << h.errorText();
  EXPECT_EQ(baseChecked, 1);
  FilterParams want = defaults();
  want.outputMode = 1;
  want.edgeStrength = 2.5;
  EXPECT_EQ(h.image().data, kltest::referenceRun(h.source(), {0, 0, 16, 24}, want).data);
  EXPECT_EQ(writtenInteger(h, fourCC("omd_")), 1);
}

TEST_F(DialogTest, TheDialogReopensWhereItWasLeft) {
  ui::setModalHook([](ui::Dialog& d) {
    // Set a placement and cancel: the placement is stored even though the run is canceled.
    d.SetWindowPlacement({ui::Rect{100, 50, 1200, 700}, ui::kShowNormal, 0});
    d.EndDialog(ui::kIdCancel);
  });
  FilterHost h(picture());
  h.setScript({}, kPlayDialogDisplay);
  EXPECT_EQ(h.run(&PluginMain).code, kUserCanceledErr);
  // The rectangle's four numbers, then the show state and flags.
  EXPECT_EQ(win::settingsReadString(win::SettingsHive::CurrentUser, kProductKey, "WindowPlacement"),
            "100,50,1200,700,1,0");
  std::optional<ui::Placement> reopened;
  ui::setModalHook([&](ui::Dialog& d) {
    reopened = d.GetWindowPlacement();
    d.EndDialog(ui::kIdCancel);
  });
  FilterHost h2(picture());
  h2.setScript({}, kPlayDialogDisplay);
  EXPECT_EQ(h2.run(&PluginMain).code, kUserCanceledErr);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->normal.left, 100);
  EXPECT_EQ(reopened->normal.top, 50);
  // Width and height come from the stored edges: 1200 - 100 = 1100 and 700 - 50 = 650.
  EXPECT_EQ(reopened->normal.width(), 1100);
  EXPECT_EQ(reopened->normal.height(), 650);
}

TEST_F(DialogTest, TheSettingsTextIsShownAndCopied) {
  std::string shown;
  ui::setModalHook([&](ui::Dialog& d) {
    // The hook runs for every modal dialog, the settings-text box too: that one records its text,
    // then copies and closes it.
    if (d.resourceId() == kIddSettingsText) {
      shown = d.itemText(kIdcSettingsText);
      EXPECT_TRUE(ui::runStep("click 4"));  // "Copy to Clipboard and Close"
      return;
    }
    EXPECT_TRUE(ui::runStep("click 1018"));
    // Queued before the click, so the menu the click opens finds its choice waiting; the choice
    // then opens the settings-text box, which the branch above handles.
    ui::setScript("choose 32798");
    EXPECT_TRUE(ui::runStep("click 4"));  // "Menu...", then the settings text
    d.EndDialog(ui::kIdCancel);
  });
  FilterHost h(picture());
  h.setScript({{fourCC("dk__"), kTypeFloat, 0, 1.5}}, kPlayDialogDisplay);
  EXPECT_EQ(h.run(&PluginMain).code, kUserCanceledErr);
  // Base (1018) gives output mode 1, and the script gives edge strength 1.5: the text must match
  // the settings these make.
  FilterParams p = defaults();
  p.outputMode = 1;
  p.edgeStrength = 1.5;
  QString want = QString::fromStdString(formatSettingsText(p));
  want.replace("\r\n", "\n");  // the edit keeps lines as this system ends them
  EXPECT_EQ(QString::fromStdString(shown), want);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), want);
}

// ---- The dialog on its own, with parts that record what reaches them ------------------

struct Calls {
  // Every fake part appends to this one log, so tests can check what reached the parts and in what
  // order.
  std::vector<std::string> log;
  // Stays true only while every ResetDefaults call found the dialog's refreshAllowed false.
  bool refreshAllowedAtReset = true;
  int count(const std::string& what) const { return int(std::count(log.begin(), log.end(), what)); }
};

class FakePage : public ParamPage {
 public:
  // A page that records its calls under its resource id instead of moving values; the owner is
  // kept only to read refreshAllowed during a reset.
  FakePage(int id, Calls& c, MyMFCDialog& owner) : dialog_(id), calls_(c), owner_(owner) {}
  ui::Dialog& page() override { return dialog_; }
  void ParamsToControls(bool setUp) override { calls_.log.push_back(name() + (setUp ? " set up" : " shown")); }
  void ControlsToParams() override { calls_.log.push_back(name() + " stored"); }
  void ResetDefaults() override {
    calls_.log.push_back(name() + " reset");
    calls_.refreshAllowedAtReset = calls_.refreshAllowedAtReset && !owner_.refreshAllowed;
  }
  void ShowToolTips(bool on) override { calls_.log.push_back(name() + (on ? " tips on" : " tips off")); }

 private:
  std::string name() const { return "page " + std::to_string(dialog_.resourceId()); }
  ui::Dialog dialog_;
  Calls& calls_;
  MyMFCDialog& owner_;
};

class FakePreview : public PreviewPart {
 public:
  explicit FakePreview(Calls& c) : calls_(c) {}
  double getFitZoom() override { return 0.5; }
  // Any value under 0.5 is logged as a zoom to fit, others as a plain zoom.
  void setZoom(double z) override { calls_.log.push_back(z < 0.5 ? "zoom to fit" : "zoom"); }
  void SetupFilterRecordForProxy() override { calls_.log.push_back("request"); }
  int render() override {
    calls_.log.push_back("render");
    // With failRender set, the render raises a TextError with this text, which
    // AnErrorOfTheRenderEndsTheRunWithThatError expects to leave DoModal.
    if (failRender) raiseText("- procEngine: internal error");
    return 1;
  }
  // Static so the modal hook can set it without the instance; the test that sets it must clear it,
  // as it outlives the test.
  static inline bool failRender = false;
  void displayProxy(bool) override { calls_.log.push_back("display"); }
  void zoomCommand(int id) override { calls_.log.push_back("zoom command " + std::to_string(id)); }
  void setupNavigator() override { calls_.log.push_back("navigator"); }
  void firstRender() override { calls_.log.push_back("first render"); }
  void renderBeforeShowing() override { calls_.log.push_back("render before showing"); }
  void onMouse(const ui::MouseMessage&) override {}
  void onPaintItem(int, ui::PaintContext&) override {}

 private:
  Calls& calls_;
};

class FakePresets : public PresetPart {
 public:
  explicit FakePresets(Calls& c) : calls_(c) {}
  int loadThumbNails() override {
    calls_.log.push_back("thumbnails");
    return 0;
  }
  int readPreset(int item, bool) override {
    calls_.log.push_back("read preset " + std::to_string(item));
    return 1;
  }
  void command(int id) override { calls_.log.push_back("preset command " + std::to_string(id)); }

 private:
  Calls& calls_;
};

class FakePlacement : public PlacementPart {
 public:
  explicit FakePlacement(Calls& c) : calls_(c) {}
  void enable(const std::string&) override { calls_.log.push_back("placement"); }
  void save() override {}

 private:
  Calls& calls_;
};

// Builds the parts from recording fakes; every lambda holds `calls` by reference, so it must
// outlive the dialog. Randomize logs its tab and sets brightness to 0.25 so a test can see the
// block change.
DialogPartsFactory fakeParts(Calls& calls) {
  return [&calls](MyMFCDialog& d, DialogParts& parts) {
    parts.preview = std::make_unique<FakePreview>(calls);
    for (int id : {kIddPageDravel, kIddPageAdjust, kIddPageEdges})
      parts.pages.push_back(std::make_unique<FakePage>(id, calls, d));
    parts.presets = std::make_unique<FakePresets>(calls);
    parts.placement = std::make_unique<FakePlacement>(calls);
    parts.checkUpdate = [&calls] { calls.log.push_back("check update"); };
    parts.showSettingsText = [&calls](DialogFace&) { calls.log.push_back("settings text"); };
    parts.randomize = [&calls](FilterParams& p, int tab) {
      calls.log.push_back("random " + std::to_string(tab));
      p.brightness = 0.25;
    };
  };
}

class MainDialog : public DialogTest {
 protected:
  // The fake pages show the real page templates.
  static void SetUpTestSuite() { ensurePageResources(); }
  Calls calls;
  // The parameter block the dialog reads and writes; run points each dialog at it, so its values
  // outlast the dialog.
  FilterParams block = defaults();
  // Runs a dialog with the fake parts; `body` runs inside it and ends it.
  void run(std::function<void(MyMFCDialog&)> body) {
    MyMFCDialog dlg(fakeParts(calls));
    dlg.params = &block;
    kltest::runModal(dlg, [&](ui::Dialog&) { body(dlg); });
  }
  // Runs one step and reports a failure with the step and the layer's reason, while still
  // returning the outcome.
  static bool step(const std::string& s) {
    std::string why;
    bool ok = ui::runStep(s, &why);
    EXPECT_TRUE(ok) << s << ": " << why;
    return ok;
  }
};

TEST_F(MainDialog, StartUpCallsThePartsInOrder) {
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(d.ready);
    EXPECT_EQ(d.tabs.count(), 3);
    EXPECT_EQ(d.tabs.itemCaption(0), " Dravel ");
    EXPECT_EQ(d.tabs.itemCaption(1), "  Adjust  ");
    EXPECT_EQ(d.tabs.itemCaption(2), "  Edges   ");
    EXPECT_EQ(d.tabs.page(1)->resourceId(), kIddPageAdjust);
    EXPECT_EQ(d.selectedPreset, -1);
    EXPECT_TRUE(d.timerRunning(1));
    EXPECT_EQ(d.presetList.columnTitle(0), "Preset");
    EXPECT_TRUE(d.presetList.pictureMode());
    // Every entry of the table gets a tool on the real template.
    EXPECT_EQ(d.tooltip.tip.toolCount(), kMainToolCount);
    EXPECT_FALSE(d.itemEnabled(kIdcRecall1));
    EXPECT_FALSE(d.itemEnabled(kIdcRecall2));
    // Fit zoom 0.5 and zoom 1: "-" and "Fit" can go down, "100%" has nothing to do.
    EXPECT_TRUE(d.itemEnabled(kIdcZoomOut));
    EXPECT_TRUE(d.itemEnabled(kIdcZoomFit));
    EXPECT_FALSE(d.itemEnabled(kIdcZoom100));
    EXPECT_TRUE(d.itemEnabled(kIdcRefresh));
    d.EndDialog(ui::kIdOk);
  });
  const std::vector<std::string> startUp(calls.log.begin(), calls.log.begin() + 3);
  EXPECT_EQ(startUp, (std::vector<std::string>{"zoom to fit", "navigator", "request"}));
  // The first picture once the placement is restored, at the size it gives,
  // and then the list of that picture's view.
  const auto at = [&](const char* what) { return std::find(calls.log.begin(), calls.log.end(), what) - calls.log.begin(); };
  // Nothing runs between restoring the placement and the first picture, nor between that picture
  // and the thumbnails.
  EXPECT_EQ(at("placement") + 1, at("render before showing"));
  EXPECT_EQ(at("render before showing") + 1, at("thumbnails"));
  EXPECT_EQ(calls.count("thumbnails"), 1);
  EXPECT_EQ(calls.count("page 1004 tips on") + calls.count("page 1005 tips on") + calls.count("page 1006 tips on"), 3);
}

TEST_F(MainDialog, TheFirstRenderComesFromTheTimer) {
  run([&](MyMFCDialog& d) {
    EXPECT_EQ(calls.count("first render"), 0);
    // Timer 1 is restarted with 1 ms so the loop below need not wait for the start-up's delay;
    // after the render the timer is stopped and its id cleared.
    d.SetTimer(1, 1);  // as the start-up's, sooner
    // At most 200 rounds of event processing, stopping as soon as the render is logged.
    for (int i = 0; i < 200 && calls.count("first render") == 0; ++i) ui::processEvents();
    EXPECT_EQ(calls.count("first render"), 1);
    EXPECT_FALSE(d.timerRunning(1));
    EXPECT_EQ(d.timerId, 0);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(MainDialog, ResetAllRendersOnceAndResetTabOnlyItsPage) {
  run([&](MyMFCDialog& d) {
    calls.log.clear();
    // Ctrl+Alt+R resets every page and renders once; refreshAllowed is false during each reset and
    // true again after.
    EXPECT_TRUE(step("key ctrl+alt+r"));
    EXPECT_EQ(calls.count("render"), 1);
    EXPECT_EQ(calls.count("page 1004 reset") + calls.count("page 1005 reset") + calls.count("page 1006 reset"), 3);
    // In class order: Dravel (1), Edges (2), Adjust (3).
    std::vector<std::string> resets;
    for (const std::string& s : calls.log)
      if (s.find(" reset") != std::string::npos) resets.push_back(s);
    EXPECT_EQ(resets, (std::vector<std::string>{"page 1004 reset", "page 1005 reset", "page 1006 reset"}));
    EXPECT_TRUE(calls.refreshAllowedAtReset);
    EXPECT_TRUE(d.refreshAllowed);
    calls.log.clear();
    // With tab 1 selected, the reset-tab button resets only the page of that tab.
    EXPECT_TRUE(step("select 1014 1"));
    EXPECT_TRUE(step("click 1020"));
    EXPECT_EQ(calls.count("page 1006 reset"), 1);
    EXPECT_EQ(calls.count("page 1004 reset") + calls.count("page 1005 reset"), 0);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(MainDialog, TheEdgesTabTurnsTheOutputModeToEdgesAndBack) {
  run([&](MyMFCDialog& d) {
    // Selecting tab 2 turns the output mode to 2 and renders, which moves it into the block.
    EXPECT_TRUE(step("select 1014 2"));
    EXPECT_EQ(d.outputModeRadio, 2);
    EXPECT_EQ(d.itemChecked(kIdcEdges), 1);
    EXPECT_EQ(block.outputMode, 2);  // the render took the controls into the block
    EXPECT_TRUE(step("select 1014 0"));
    EXPECT_EQ(d.itemChecked(kIdcCombine), 1);
    // A user who picked Base on the Edges tab keeps it.
    EXPECT_TRUE(step("select 1014 2"));
    EXPECT_TRUE(step("click 1018"));
    EXPECT_TRUE(step("select 1014 1"));
    EXPECT_EQ(d.itemChecked(kIdcBase), 1);
    EXPECT_EQ(d.previousTab, 1);
    // OK stores Base, output mode 1, into the block checked after the run.
    EXPECT_TRUE(step("click 1"));
  });
  EXPECT_EQ(block.outputMode, 1);
}

TEST_F(MainDialog, SnapshotsAreRecalledOnlyOnceTaken) {
  run([&](MyMFCDialog& d) {
    std::string why;
    // The recall button is disabled before a snapshot, so the click step itself fails and names
    // the reason.
    EXPECT_FALSE(ui::runStep("click 1075", &why));
    EXPECT_NE(why.find("disabled"), std::string::npos);
    EXPECT_TRUE(step("key ctrl+1"));  // Recall 1 before Snap 1: nothing
    EXPECT_EQ(calls.count("render"), 0);
    EXPECT_TRUE(step("click 1018"));
    // Alt+1 takes snapshot 1 of the current controls: Base was just clicked, so it holds output
    // mode 1.
    EXPECT_TRUE(step("key alt+1"));
    EXPECT_TRUE(d.snapshot1.valid);
    EXPECT_EQ(d.snapshot1.params.outputMode, 1);
    EXPECT_TRUE(d.itemEnabled(kIdcRecall1));
    EXPECT_FALSE(d.itemEnabled(kIdcRecall2));
    EXPECT_TRUE(step("click 1021"));
    // After 1021 changes the mode, recalling puts Base back in the controls and the block, and the
    // pages show the restored values again.
    EXPECT_TRUE(step("click 1075"));
    EXPECT_EQ(d.itemChecked(kIdcBase), 1);
    EXPECT_EQ(block.outputMode, 1);
    EXPECT_GE(calls.count("page 1004 shown"), 1);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(MainDialog, MenusReachTheirServices) {
  // The shell handler is replaced so opening a page does nothing but record it; the old one is
  // restored after the dialog.
  win::ShellOpenHandler old = win::setShellOpenHandler([](const std::string&) { return true; });
  run([&](MyMFCDialog& d) {
    const char* const commands[] = {"32785", "32798", "32783", "32784", "32788"};
    // Each command is queued and then chosen from the menu the click on 4 opens.
    for (const char* c : commands) {
      ui::setScript(std::string("choose ") + c);
      EXPECT_TRUE(step("click 4"));
    }
    ui::setScript("choose 32779");
    // The click on 1093 opens a menu whose choice goes to the preset part; the click on 1027 goes
    // there directly.
    EXPECT_TRUE(step("click 1093"));
    EXPECT_TRUE(step("click 1027"));
    // Lucky on the Adjust tab: the Adjust page shows the new values.
    EXPECT_TRUE(step("select 1014 1"));
    // Randomizing from the Adjust tab passes tab 1 and sets that page's controls from the block
    // again.
    ui::setScript("choose 32801");
    EXPECT_TRUE(step("click 4"));
    EXPECT_EQ(block.brightness, 0.25);
    // This command randomizes with 100 in place of a tab.
    ui::setScript("choose 32804");
    EXPECT_TRUE(step("click 4"));
    d.EndDialog(ui::kIdOk);
  });
  win::setShellOpenHandler(old);
  EXPECT_EQ(calls.count("check update"), 1);
  EXPECT_EQ(calls.count("settings text"), 1);
  EXPECT_EQ(calls.count("preset command 32779"), 1);
  EXPECT_EQ(calls.count("preset command 1027"), 1);
  EXPECT_EQ(calls.count("random 1"), 1);
  EXPECT_EQ(calls.count("page 1006 set up"), 1);
  EXPECT_EQ(calls.count("random 100"), 1);
  // Support and information pages; no guide without an install path.
  EXPECT_EQ(win::shellOpenHistory(), (std::vector<std::string>{kSupportPage, kProductWebPage}));
}

TEST_F(MainDialog, AboutBoxIsARealBoxOverTheDialog) {
  run([&](MyMFCDialog&) {
    // The about box is answered with 1 by the queued step; the dialog is then left to the queued
    // click 1 rather than EndDialog.
    ui::setScript("choose 32786; answer 1");
    EXPECT_TRUE(step("click 4"));
    ui::setScript("click 1");
  });
  auto boxes = win::messageBoxHistory();
  ASSERT_FALSE(boxes.empty());
  const win::MessageBoxCall& about = boxes.back();
  // The text must start with this line: rfind at position 0 only matches a prefix.
  EXPECT_EQ(about.text.rfind("Kelvane Dravel 2  -  Version: 2.0.3\n\n", 0), 0u) << about.text;
  // Only the icon field of the box type is compared.
  EXPECT_EQ(about.type & 0xF0, unsigned(win::kMbIconInformation));
  EXPECT_EQ(about.answer, win::kIdOk);
}

TEST_F(MainDialog, SpaceBarHoldsTheOriginalWhileDown) {
  // Holding space shows the original without rendering: one display call on the way down and one
  // on the way up.
  run([&](MyMFCDialog& d) {
    calls.log.clear();
    EXPECT_TRUE(step("focus 1018"));
    EXPECT_TRUE(step("keydown space"));
    EXPECT_TRUE(d.holdButton.held);
    EXPECT_EQ(d.itemChecked(kIdcBase), 0);  // the key did not press the focused button
    EXPECT_TRUE(step("keyup space"));
    EXPECT_FALSE(d.holdButton.held);
    EXPECT_EQ(calls.count("display"), 2);
    EXPECT_EQ(calls.count("render"), 0);
    // Zoom keys go to the preview's commands.
    EXPECT_TRUE(step("key minus"));
    EXPECT_TRUE(step("key ctrl+0"));
    EXPECT_EQ(calls.count("zoom command 1006"), 1);
    EXPECT_EQ(calls.count("zoom command 1008"), 1);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(MainDialog, PreferencesAreKeptInTheSettingsStore) {
  run([&](MyMFCDialog& d) {
    EXPECT_FALSE(d.fastPan);
    // The queued steps pick preferences from the menu, click two of its options and close it with
    // OK; fast pan ends on and popup help off.
    ui::setScript("choose 32776; click 1024; click 1020; click 1");
    EXPECT_TRUE(step("click 4"));
    EXPECT_TRUE(d.fastPan);
    EXPECT_FALSE(d.popupHelp);
    // Turning popup help off removes the tools at once.
    EXPECT_EQ(d.tooltip.tip.toolCount(), 0);
    d.EndDialog(ui::kIdOk);
  });
  const std::string key = kProductKey;
  using win::SettingsHive;
  // Each preference is written under the product key; klskin is read as a number, the others as
  // strings.
  EXPECT_EQ(win::settingsReadNumber(SettingsHive::CurrentUser, key, "klskin"), 1u);
  EXPECT_EQ(win::settingsReadString(SettingsHive::CurrentUser, key, "klphelp"), "0");
  EXPECT_EQ(win::settingsReadString(SettingsHive::CurrentUser, key, "klpfast"), "1");
  EXPECT_EQ(win::settingsReadString(SettingsHive::CurrentUser, key, "klpview"), "0");
  // The next dialog starts with them; without popup help no tool is shown.
  win::settingsWriteString(SettingsHive::CurrentUser, key, "klpview", "1");
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(d.fastPan);
    EXPECT_FALSE(d.popupHelp);
    // klpview set to 1 gives a list-only view: text rows and no refresh.
    EXPECT_TRUE(d.listOnly);
    EXPECT_FALSE(d.presetList.pictureMode());
    EXPECT_FALSE(d.itemEnabled(kIdcRefresh));
    EXPECT_EQ(d.tooltip.tip.toolCount(), 0);
    d.EndDialog(ui::kIdCancel);
  });
}

TEST_F(MainDialog, TheInstallPathGivesPresetsAndTheGuide) {
  // Without an install path: two messages, no presets, no guide.
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(d.guidePath.empty());
    d.EndDialog(ui::kIdOk);
  });
  auto boxes = win::messageBoxHistory();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Error: cannot open registry");
  EXPECT_EQ(boxes[1].text, "Error: cannot read regitry");
  EXPECT_EQ(calls.count("load"), 0);
  // The path with and without a trailing slash must give the same folders, with exactly one slash
  // before each part.
  for (const char* install : {"/opt/kd2", "/opt/kd2/"}) {
    SCOPED_TRACE(install);
    // The install path lives in the machine hive, under the empty value name of kInstallPathKey.
    ASSERT_TRUE(win::settingsWriteString(win::SettingsHive::LocalMachine, kInstallPathKey, "", install));
    calls.log.clear();
    win::ShellOpenHandler old = win::setShellOpenHandler([](const std::string&) { return true; });
    win::clearShellOpenHistory();
    run([&](MyMFCDialog& d) {
      EXPECT_EQ(d.presetsFolder, "/opt/kd2/Presets/");
      EXPECT_EQ(d.etcFolder, "/opt/kd2/etc/");
      EXPECT_EQ(d.guidePath, "/opt/kd2/Docs/UsersGuide.pdf");
      EXPECT_EQ(d.presetCatalog.folder(), "/opt/kd2/Presets/");
      EXPECT_EQ(d.presetCatalog.productName(), "KelvaneDravel");
      ui::setScript("choose 32788");
      EXPECT_TRUE(step("click 4"));
      d.EndDialog(ui::kIdOk);
    });
    win::setShellOpenHandler(old);
    // Only the guide was opened: the history was cleared before the run.
    EXPECT_EQ(win::shellOpenHistory(), (std::vector<std::string>{"/opt/kd2/Docs/UsersGuide.pdf"}));
  }
}

TEST_F(MainDialog, ChoosingAPresetMarksItsName) {
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Preset_" + std::to_string(i);
    // Three preset files in the test's own folder; writePreset returns 1 for each file written.
    ASSERT_EQ(writePreset((dir / (name + ".kpp")).c_str(), name.c_str(), "", "User", defaults()), 1);
  }
  run([&](MyMFCDialog& d) {
    ASSERT_EQ(d.presetCatalog.Load(dir.path().c_str(), kPresetProductName), 3);
    for (int i = 0; i < 3; ++i) d.presetList.insertItem(i, d.presetCatalog.name(i));
    // The chosen item's name is wrapped in asterisks, and choosing another restores the old name
    // first.
    EXPECT_TRUE(step("select 1084 1"));
    EXPECT_EQ(d.presetList.itemText(1), "***Preset_1***");
    EXPECT_TRUE(step("select 1084 2"));
    EXPECT_EQ(d.presetList.itemText(1), "Preset_1");
    EXPECT_EQ(d.presetList.itemText(2), "***Preset_2***");
    EXPECT_EQ(d.selectedPreset, 2);
    d.EndDialog(ui::kIdOk);
  });
  EXPECT_EQ(calls.count("read preset 1"), 1);
  EXPECT_EQ(calls.count("read preset 2"), 1);
}

TEST_F(MainDialog, AnErrorOfTheRenderEndsTheRunWithThatError) {
  MyMFCDialog dlg(fakeParts(calls));
  dlg.params = &block;
  // The hook arms the failing render and clicks Base, whose render throws; the exception must
  // leave DoModal and reach the test.
  ui::setModalHook([](ui::Dialog&) {
    FakePreview::failRender = true;
    ui::runStep("click 1018");
  });
  try {
    dlg.DoModal();
    ADD_FAILURE() << "the run went on";
  } catch (const TextError& e) {
    EXPECT_EQ(e.text, "- procEngine: internal error");
  }
  FakePreview::failRender = false;
  // The failure still destroys the dialog and frees its processing guard.
  EXPECT_FALSE(dlg.created());
  EXPECT_FALSE(dlg.procBusy);  // the guard is free again
}

// Share of a control's area in a picture of its window that is the edit
// background, and the count of dark (drawn text) pixels in it.
struct AreaLook {
  // Share of sampled pixels in the edit background colour, 0 when no pixel was sampled.
  double base = 0;
  // Pixels with lightness under 100.
  int dark = 0;
  int unlikeWindow = 0;  // pixels of another colour than the window's
};

// Maps the control's top-left into the window, then samples its area two pixels in from each edge
// so the frame is left out; a control the page lacks gives all zeros.
AreaLook lookOf(const QImage& shot, const ui::Dialog& window, const ui::Dialog& page, int id) {
  AreaLook look;
  const QWidget* w = page.item(id);
  if (!w) return look;  // a page without the control looks like nothing
  const QPoint at = w->mapTo(window.window(), QPoint(0, 0));
  const QColor base = w->palette().color(QPalette::Base), back = window.window()->palette().color(QPalette::Window);
  int all = 0, baseCount = 0;
  for (int y = at.y() + 2; y < at.y() + w->height() - 2; ++y)
    for (int x = at.x() + 2; x < at.x() + w->width() - 2; ++x) {
      const QColor c = shot.pixelColor(x, y);
      ++all;
      baseCount += c == base;
      look.dark += c.lightness() < 100;
      look.unlikeWindow += c != back;
    }
  // A control 4 pixels or less across samples nothing and gets a share of 0.
  look.base = all ? double(baseCount) / all : 0;
  return look;
}

TEST_F(MainDialog, ThePictureOfTheDialog) {
  // The real pages with a preview that only records.
  MyMFCDialog dlg([this](MyMFCDialog& d, DialogParts& parts) {
    // The real parts with only the preview faked, so the pages draw their true controls.
    makeDialogParts(d, parts);
    parts.preview = std::make_unique<FakePreview>(calls);
  });
  dlg.params = &block;
  // A page, one of its edits, its slider and its list (0: none).
  struct Shown {
    int tab, page, edit, slider, list;
  };
  // Each tab with its page, an edit, a slider and a list; the Adjust page has no list to check.
  const Shown shown[] = {{0, kIddPageDravel, 1040, 1039, 1017}, {1, kIddPageAdjust, 1044, 1043, 0},
                         {2, kIddPageEdges, 1054, 1053, 1017}};
  kltest::runModal(dlg, [&](ui::Dialog&) {
    EXPECT_FALSE(dlg.window()->windowIcon().isNull());
    for (const Shown& s : shown) {
      SCOPED_TRACE(s.page);
      // Screenshots go to the test's folder and are removed with it; KL_KEEP_SCREENSHOT below
      // keeps copies.
      std::string path = dir / ("dialog-" + std::to_string(s.tab) + ".png");
      EXPECT_TRUE(step("select 1014 " + std::to_string(s.tab)));
      std::string why;
      EXPECT_TRUE(ui::grabToFile(dlg, path, &why)) << why;
      QImage shot(QString::fromStdString(path));
      ASSERT_FALSE(shot.isNull());
      EXPECT_EQ(shot.width(), 967);   // 645 dialog units
      EXPECT_EQ(shot.height(), 563);  // 347 dialog units
      const ui::Dialog& page = *dlg.findPage(s.page);
      // The edit: a light box with its value drawn in it.
      const AreaLook edit = lookOf(shot, dlg, page, s.edit);
      // More than 60% of the edit's inside is the base colour, and more than four dark pixels show
      // its value.
      EXPECT_GT(edit.base, 0.6);
      EXPECT_GT(edit.dark, 4);
      // The slider's groove and thumb, the list's frame and text.
      EXPECT_GT(lookOf(shot, dlg, page, s.slider).unlikeWindow, 50);
      if (s.list) {
        EXPECT_GT(lookOf(shot, dlg, page, s.list).dark, 10);
      }
      // When set, the variable's value is the prefix of a kept copy per tab, for example
      // prefix-0.png for the first.
      if (const char* keep = std::getenv("KL_KEEP_SCREENSHOT"))
        shot.save(QString::fromStdString(std::string(keep) + "-" + std::to_string(s.tab) + ".png"));
    }
    dlg.EndDialog(ui::kIdOk);
  });
}

}  // namespace
