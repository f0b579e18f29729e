// What every test of the plug-in's dialog starts from and checks at its
// end: settings stores, documents folder and trace switch of its own, no
// message box, shell call or window-layer script left from another test,
// and afterwards no modal hook, no failed script step and no dialog alive.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/automation.h"
#include "platform/win/msgbox.h"
#include "platform/win/shell_open.h"
#include "plugin/core/plugin_app.h"
#include "tests/platform/win/temp_dir.h"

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
    win::clearMessageBoxHistory();
    win::clearShellOpenHistory();
    ui::setScript("");
    ui::clearScriptErrors();
  }
  void TearDown() override {
    ui::setModalHook(nullptr);
    EXPECT_TRUE(ui::scriptErrors().empty()) << ui::scriptErrors().front();
    EXPECT_EQ(plugin::theApp().liveDialog, nullptr);
  }
};

}  // namespace dialogtest
