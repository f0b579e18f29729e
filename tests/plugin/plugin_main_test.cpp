// PluginMain driven through the host side, selector by selector, in the
// host's order and out of it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/filter_host.h"
#include "platform/ui/automation.h"
#include "platform/ui/ui.h"
#include "platform/win/module.h"
#include "platform/win/msgbox.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/dialog/dialog_main.h"
#include "tests/platform/ui/offscreen.h"
#include "tests/platform/win/temp_dir.h"

// Declared with C linkage so that tests can hand it to FilterHost as an entry point or call it
// with a record of their own.
extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace host;
using plugin::FilterParams;

// TearDown checks this path after every test, so each selector that loads the engine must free it
// again.
const std::string kEngine = std::string(KL_TEST_BIN_DIR) + "/libklidravel20.so";

HostImage smallImage(int depth = 8) {
  HostImage im = HostImage::make(9, 7, 3, depth);
  // i*37+11, truncated to a byte, makes neighbouring samples differ. At 16 bits each sample is
  // then reduced modulo 32769, so it stays within 0 to 32768.
  for (size_t i = 0; i < im.data.size(); ++i) im.data[i] = uint8_t(i * 37 + 11);
  if (depth == 16)
    for (int32_t y = 0; y < im.height; ++y)
      for (int32_t x = 0; x < im.width; ++x)
        for (int p = 0; p < 3; ++p) im.setSample(x, y, p, im.sample(x, y, p) % 32769);
  return im;
}

// Reads the stored block through a host call of the test's own.
FilterParams* gReadInto = nullptr;
void readBlockEntry(int16_t, void* rec, intptr_t* data, int16_t*) {
  FilterRecord* r = static_cast<FilterRecord*>(rec);
  // The data word holds the handle that the plug-in stored, and it locks to the 144 bytes of the
  // block.
  Handle handle = reinterpret_cast<Handle>(*data);
  char* bytes = r->handleProcs->lockProc(handle, true);
  ASSERT_NE(bytes, nullptr);
  std::memcpy(gReadInto, bytes, sizeof(FilterParams));
  r->handleProcs->unlockProc(handle);
}
FilterParams blockOf(FilterHost& h) {
  FilterParams p{};
  gReadInto = &p;
  // readBlockEntry ignores the selector, so any selector serves.
  h.call(&readBlockEntry, kSelectorContinue);
  return p;
}

// Every test starts from the state a fresh library load leaves.
class PluginMainTest : public testing::Test {
 protected:
  void SetUp() override {
    // showDialog lives on the process-wide application object and outlasts a test, so it is reset
    // here. The box history is cleared for the About test.
    plugin::theApp().showDialog = false;
    win::clearMessageBoxHistory();
  }
  void TearDown() override { EXPECT_FALSE(win::isModuleLoaded(kEngine)) << "the engine library was left loaded"; }
  static std::vector<DescriptorItem> noKeys() { return {}; }
};

TEST_F(PluginMainTest, FilterRunInHostOrder) {
  FilterHost h(smallImage());
  h.setScript(noKeys(), kPlayDialogDontDisplay);
  FilterHost::RunResult rr = h.run(&PluginMain);
  ASSERT_EQ(rr.code, 0) << h.errorText();
  EXPECT_TRUE(rr.finished);
  EXPECT_EQ(h.selectorsCalled, (std::vector<int16_t>{1, 2, 3, 5}));
  // The plug-in writes this buffer space into the record during the run.
  EXPECT_EQ(h.record().bufferSpace, 60000000);
  EXPECT_EQ(h.lockedHandles(), 0);
  // Only the block and the descriptor written at Finish may outlive the run. Every token, buffer
  // and lock must be given back.
  EXPECT_EQ(h.liveHandles(), 2);  // the parameter block and the descriptor written at Finish
  EXPECT_EQ(h.liveTokens(), 0);
  EXPECT_EQ(h.liveBuffers(), 0);
  EXPECT_EQ(h.suiteAcquires, h.suiteReleases);
  EXPECT_EQ(h.misuses, 0);
  EXPECT_EQ(h.slackDamage, 0);
  EXPECT_EQ(h.advanceCalls, 1);  // one request for the whole filter rectangle
  // Continue emptied the rectangles.
  EXPECT_TRUE(rectEmpty(h.record().inRect));
  EXPECT_TRUE(rectEmpty(h.record().outRect));
}

TEST_F(PluginMainTest, ParametersCreatesTheDefaultBlockOnce) {
  FilterHost h(smallImage());
  // The result word starts at 77. A successful selector leaves it untouched, so 77 comes back.
  EXPECT_EQ(h.call(&PluginMain, kSelectorParameters, 77), 77);  // success leaves *result alone
  ASSERT_NE(h.dataWord(), 0);
  Handle first = reinterpret_cast<Handle>(h.dataWord());
  EXPECT_TRUE(h.isLiveHandle(first));
  EXPECT_EQ(h.lockedHandles(), 0);
  EXPECT_TRUE(plugin::theApp().showDialog);  // set by the selector's dispatch
  // A second Parameters finds the block already in the data word and allocates no new handle.
  EXPECT_EQ(h.call(&PluginMain, kSelectorParameters), 0);
  EXPECT_EQ(reinterpret_cast<Handle>(h.dataWord()), first);
  EXPECT_EQ(h.liveHandles(), 1);

  // Prepare alone, as a host that leaves Parameters out: creates the block
  // but does not ask for the dialog.
  plugin::theApp().showDialog = false;
  FilterHost h2(smallImage());
  EXPECT_EQ(h2.call(&PluginMain, kSelectorPrepare), 0);
  EXPECT_NE(h2.dataWord(), 0);
  EXPECT_FALSE(plugin::theApp().showDialog);
  EXPECT_EQ(h2.lockedHandles(), 0);
}

TEST_F(PluginMainTest, UnknownSelectorsDoNothing) {
  FilterHost h(smallImage());
  for (int16_t sel : {int16_t(6), int16_t(7), int16_t(100), int16_t(-1), int16_t(32767)}) {
    // Each unknown selector returns the result as it was passed in and allocates nothing.
    EXPECT_EQ(h.call(&PluginMain, sel, 1234), 1234) << sel;
  }
  EXPECT_EQ(h.liveHandles(), 0);
  EXPECT_EQ(h.dataWord(), 0);
}

TEST_F(PluginMainTest, NullRecordReportsTextErrorWithoutTouchingAnEarlierRecord) {
  FilterHost h(smallImage());
  ASSERT_EQ(h.call(&PluginMain, kSelectorParameters), 0);
  intptr_t data = h.dataWord();
  int16_t result = 0;
  // With no record there is nowhere to write the text, so only the result word reports the error.
  PluginMain(kSelectorPrepare, nullptr, &data, &result);
  EXPECT_EQ(result, kReportErrorStringErr);
  EXPECT_EQ(h.errorText(), "");  // the earlier call's record is not written
  EXPECT_EQ(h.lockedHandles(), 0);
}

TEST_F(PluginMainTest, ModesOtherThanRgbAreRefused) {
  for (int16_t mode : {0, 1, 2, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15}) {
    FilterHost h(smallImage());
    h.record().imageMode = mode;
    // Both Parameters and Prepare refuse each mode before any handle is made. Below, a 16-bit
    // image in the host's own mode passes.
    EXPECT_EQ(h.call(&PluginMain, kSelectorParameters), kBadModeErr) << mode;
    EXPECT_EQ(h.call(&PluginMain, kSelectorPrepare), kBadModeErr) << mode;
    EXPECT_EQ(h.liveHandles(), 0) << mode;
  }
  FilterHost wide(smallImage(16));
  EXPECT_EQ(wide.call(&PluginMain, kSelectorPrepare), 0);
}

TEST_F(PluginMainTest, ForeignOrWrongSizedBlocksGetAClearError) {
  // A handle the host does not know.
  FilterHost h(smallImage());
  int local = 0;
  // The address of a local is not a handle the host made, so the size check sees 0 bytes. Start
  // and Finish refuse it too, and the local is never written.
  h.dataWord() = reinterpret_cast<intptr_t>(&local);
  EXPECT_EQ(h.call(&PluginMain, kSelectorPrepare), kReportErrorStringErr);
  EXPECT_NE(h.errorText().find("Parameter block of 0 bytes"), std::string::npos) << h.errorText();
  EXPECT_EQ(h.call(&PluginMain, kSelectorStart), kReportErrorStringErr);
  EXPECT_EQ(h.call(&PluginMain, kSelectorFinish), kReportErrorStringErr);
  EXPECT_EQ(local, 0);

  // A block of another size.
  struct Maker {
    static void entry(int16_t, void* rec, intptr_t* data, int16_t*) {
      *data = reinterpret_cast<intptr_t>(static_cast<FilterRecord*>(rec)->handleProcs->newProc(100));
    }
  };
  FilterHost h2(smallImage());
  h2.call(&Maker::entry, kSelectorParameters);
  EXPECT_EQ(h2.call(&PluginMain, kSelectorParameters), 0);  // a block is there: nothing to do
  EXPECT_EQ(h2.call(&PluginMain, kSelectorPrepare), kReportErrorStringErr);
  // The size check names the found size, the expected 144 and the selector's function.
  EXPECT_EQ(h2.errorText(), "Parameter block of 100 bytes instead of 144 in CMFCPlugInApp::Prepare");
  EXPECT_EQ(h2.lockedHandles(), 0);
  EXPECT_EQ(h2.liveHandles(), 1);

  // No handle procedures at all.
  HostOptions bare;
  bare.handleProcs = false;
  FilterHost h3(smallImage(), bare);
  EXPECT_EQ(h3.call(&PluginMain, kSelectorParameters), kReportErrorStringErr);
  EXPECT_EQ(h3.errorText(), "No handle procedures in CMFCPlugInApp::Parameters");
}

TEST_F(PluginMainTest, HandleFailuresLeaveNothingAllocated) {
  FilterHost h(smallImage());
  // Index 0 makes the first newProc fail, and -1 turns that fault off again. With failLock the new
  // handle is created but cannot be locked; the plug-in disposes of it and leaves the data word at
  // 0.
  h.faults.failNewHandleAt = 0;
  EXPECT_EQ(h.call(&PluginMain, kSelectorParameters), kReportErrorStringErr);
  EXPECT_EQ(h.errorText(), "No handle created in CMFCPlugInApp::Parameters");
  EXPECT_EQ(h.liveHandles(), 0);
  h.faults.failNewHandleAt = -1;
  h.faults.failLock = true;
  EXPECT_EQ(h.call(&PluginMain, kSelectorParameters), kReportErrorStringErr);
  EXPECT_EQ(h.errorText(), "No pointer to data in CMFCPlugInApp::Parameters");
  EXPECT_EQ(h.liveHandles(), 0);
  EXPECT_EQ(h.dataWord(), 0);
}

TEST_F(PluginMainTest, OutOfOrderSelectors) {
  FilterHost h(smallImage());
  // Continue on its own only empties the rectangles. Start and Finish without a block fail, naming
  // their function.
  EXPECT_EQ(h.call(&PluginMain, kSelectorContinue), 0);  // empties the rectangles, nothing else
  EXPECT_TRUE(rectEmpty(h.record().inRect));
  EXPECT_EQ(h.call(&PluginMain, kSelectorStart), kReportErrorStringErr);
  EXPECT_EQ(h.errorText(), "No parameter block in CMFCPlugInApp::Start");
  EXPECT_EQ(h.call(&PluginMain, kSelectorFinish), kReportErrorStringErr);
  EXPECT_EQ(h.errorText(), "No parameter block in CMFCPlugInApp::Finish");
  EXPECT_EQ(h.liveHandles(), 0);
  // Start and Finish twice after one Prepare: each call takes its own lock.
  h.setScript(noKeys(), kPlayDialogDontDisplay);
  ASSERT_EQ(h.call(&PluginMain, kSelectorPrepare), 0);
  EXPECT_EQ(h.call(&PluginMain, kSelectorStart), 0) << h.errorText();
  EXPECT_EQ(h.call(&PluginMain, kSelectorStart), 0) << h.errorText();  // no descriptor left: no dialog either
  EXPECT_EQ(h.call(&PluginMain, kSelectorFinish), 0);
  EXPECT_EQ(h.call(&PluginMain, kSelectorFinish), 0);
  EXPECT_EQ(h.lockedHandles(), 0);
  EXPECT_EQ(h.misuses, 0);
}

TEST_F(PluginMainTest, AboutShowsTheTextAndTouchesNoFilterRecord) {
  FilterHost h(smallImage());
  ASSERT_EQ(h.call(&PluginMain, kSelectorParameters), 0);
  // Whatever About writes to stderr is captured and dropped.
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.call(&PluginMain, kSelectorAbout, 55), 55);
  testing::internal::GetCapturedStderr();
  auto boxes = win::messageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Kelvane Dravel 2 - Reduce image details for paiting drawing effects\n");
  EXPECT_EQ(boxes[0].caption, "Kelvane Dravel 2");
  EXPECT_EQ(h.lockedHandles(), 0);
  EXPECT_EQ(h.misuses, 0);
}

TEST_F(PluginMainTest, AnErrorInStartRestoresTheBlockSavedAtPrepare) {
  FilterHost h(smallImage());
  // The script sets Edge Strength, then names a key the plug-in does not know.
  DescriptorItem strength{fourCC("dk__"), kTypeFloat, 0, 3.0};
  DescriptorItem unknown{fourCC("zzzz"), kTypeFloat, 0, 1.0};
  // Edge Strength is read before the unknown key fails Start, so only restoring the saved copy
  // brings it back to its default of 0.
  h.setScript({strength, unknown}, kPlayDialogDontDisplay);
  FilterHost::RunResult rr = h.run(&PluginMain);
  // The failure ends the run at Start, so Finish is never called.
  EXPECT_EQ(rr.code, kReadErr);
  EXPECT_EQ(rr.failedSelector, kSelectorStart);
  EXPECT_EQ(h.selectorsCalled, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(h.lockedHandles(), 0);
  FilterParams p = blockOf(h);
  EXPECT_EQ(p.edgeStrength, 0.0);  // back to the Prepare copy
}

TEST_F(PluginMainTest, DialogIsAskedForByPlayInfoOrByParameters) {
  kltest::TempDir settings;
  // Both settings locations point at a temporary directory, so the dialog's stored settings and
  // placement stay out of the user's own.
  kltest::ScopedEnv config("XDG_CONFIG_HOME", settings.path().c_str());
  kltest::ScopedEnv machine("KL_MACHINE_SETTINGS_DIR", settings.path().c_str());
  int shown = 0;
  // The hook cancels every modal dialog at once, so each run that shows one ends with
  // kUserCanceledErr.
  ui::setModalHook([&](ui::Dialog& d) {
    ++shown;
    d.EndDialog(ui::kIdCancel);
  });
  FilterHost h(smallImage());
  h.setScript(noKeys(), kPlayDialogDisplay);
  EXPECT_EQ(h.run(&PluginMain).code, kUserCanceledErr);
  EXPECT_EQ(shown, 1);

  // Parameters without any descriptor: the dialog is what the host asked for.
  FilterHost h2(smallImage());
  EXPECT_EQ(h2.run(&PluginMain).code, kUserCanceledErr);
  EXPECT_EQ(shown, 2);
  ui::setModalHook(nullptr);
  // After the cancel, no dialog stays referenced by the application object.
  EXPECT_EQ(plugin::theApp().liveDialog, nullptr);

  // A replay without dialog.
  FilterHost h3(smallImage());
  h3.setScript({{fourCC("dk__"), kTypeFloat, 0, 2.0}, {fourCC("omd_"), kTypeInteger, 1, 0}}, kPlayDialogDontDisplay);
  ASSERT_EQ(h3.run(&PluginMain).code, 0) << h3.errorText();
  FilterParams p = blockOf(h3);
  EXPECT_EQ(p.edgeStrength, 2.0);
  EXPECT_EQ(p.outputMode, 1);
  // Only the keys in the replay change. Contrast keeps its default of 1.
  EXPECT_EQ(p.contrast, 1.0);
}

TEST(ErrorString, LongTextsAreCutAt255) {
  for (size_t n : {size_t(0), size_t(1), size_t(254), size_t(255), size_t(256), size_t(300)}) {
    Str255 s;
    // The 0x11 fill shows any byte that is left unwritten. The final 'E' shows whether the cut
    // keeps the last character: 255 keeps it and 256 drops it.
    std::memset(s, 0x11, sizeof s);
    std::string text(n, 'x');
    if (n) text[n - 1] = 'E';
    plugin::writeErrorString(s, text);
    size_t kept = std::min<size_t>(n, 255);
    EXPECT_EQ(s[0], kept) << n;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), kept), text.substr(0, kept)) << n;
  }
}

}  // namespace
