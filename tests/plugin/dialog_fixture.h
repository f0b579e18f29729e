// What every test of the plug-in's dialog starts from and checks at its
// end: settings stores, documents folder and trace switch of its own, no
// message box, shell call or window-layer script left from another test,
// and afterwards no modal hook, no failed script step and no dialog alive;
// and the wait for the preview's renders off the dialog's thread. Its
// dialogs' workers run the engine behind the tests' gate (render_gate.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/automation.h"
#include "platform/win/msgbox.h"
#include "platform/win/shell_open.h"
#include "plugin/core/plugin_app.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/preview/render_worker.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/render_gate.h"

namespace dialogtest {

class DialogFixture : public testing::Test {
 protected:
  DialogFixture() : DialogFixture("") {}
  // The machine settings folder is `machineFolder` inside the test's folder
  // (the folder itself when empty).
  explicit DialogFixture(const std::string& machineFolder)
      : machine("KL_MACHINE_SETTINGS_DIR", (machineFolder.empty() ? dir.path() : dir / machineFolder).c_str()) {}

  kltest::TempDir dir;
  kltest::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
  kltest::ScopedEnv machine;
  kltest::ScopedEnv home{"HOME", dir.path().c_str()};
  kltest::ScopedEnv trace{"KLTRACE", nullptr};

  void SetUp() override {
    plugin::theApp().showDialog = false;
    shippedMaker_ = plugin::theApp().makeDialog;
    plugin::theApp().makeDialog = kltest::gatedDialogMaker();
    win::clearMessageBoxHistory();
    win::clearShellOpenHistory();
    ui::setScript("");
    ui::clearScriptErrors();
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    EXPECT_TRUE(ui::scriptErrors().empty()) << ui::scriptErrors().front();
    EXPECT_EQ(plugin::theApp().liveDialog, nullptr);
    plugin::theApp().makeDialog = shippedMaker_;
  }

 private:
  plugin::DialogMaker shippedMaker_;
};

// Runs the preview's pending work to its end now, as the dialog's timer
// would: each wait on the worker's preview lane ends when a render has
// finished or the lane is idle; idle with nothing taken ends it all (a
// render that will not come).
inline void finishPreview(plugin::MyMFCDialog& d) {
  while (d.ready && d.parts.preview && d.parts.preview->renderPending()) {
    plugin::PreviewPart& preview = *d.parts.preview;
    if (preview.renderStep()) continue;
    plugin::RenderWorker* worker = d.renderWorker();
    if (!worker) break;
    if (!worker->waitFinished(plugin::RenderLane::preview, 1000) && !preview.renderStep() &&
        !worker->busy(plugin::RenderLane::preview))
      break;
  }
}

}  // namespace dialogtest
