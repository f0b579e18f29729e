// Where the installed files are: the install path's folders and reading it
// from the machine-wide settings.
#include <gtest/gtest.h>

#include "platform/win/settings_store.h"
#include "plugin/core/product_info.h"
#include "plugin/presets/preset_folder.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using win::SettingsHive;

// Both spellings of the install path, with and without the trailing slash, must give the same
// three paths, so installFoldersOf ends up with exactly one separator before each folder or file
// name.
TEST(InstallFolders, FollowTheInstallPath) {
  for (const char* path : {"/opt/kelvane/dravel2", "/opt/kelvane/dravel2/"}) {
    SCOPED_TRACE(path);
    const plugin::InstallFolders f = plugin::installFoldersOf(path);
    EXPECT_EQ(f.presets, "/opt/kelvane/dravel2/Presets/");
    EXPECT_EQ(f.etc, "/opt/kelvane/dravel2/etc/");
    EXPECT_EQ(f.guide, "/opt/kelvane/dravel2/Docs/UsersGuide.pdf");
  }
}

TEST(InstallFolders, TheInstallPathComesFromTheMachineWideKey) {
  kltest::TempDir dir;
  // The settings variable points at an empty temporary folder, so the first read finds no key at
  // all.
  kltest::ScopedEnv machine("KL_MACHINE_SETTINGS_DIR", dir.path().c_str());
  // Seeded with "untouched" so the test can show that path is written only on an Ok read.
  std::string path = "untouched";
  EXPECT_EQ(plugin::readInstallPath(path), plugin::InstallPathRead::NoKey);
  ASSERT_TRUE(win::settingsCreateKey(SettingsHive::LocalMachine, plugin::kInstallPathKey));
  EXPECT_EQ(plugin::readInstallPath(path), plugin::InstallPathRead::NoValue);
  // A value that is present but empty still reads as NoValue, and it leaves path as it was.
  ASSERT_TRUE(win::settingsWriteString(SettingsHive::LocalMachine, plugin::kInstallPathKey, "", ""));
  EXPECT_EQ(plugin::readInstallPath(path), plugin::InstallPathRead::NoValue);
  EXPECT_EQ(path, "untouched");
  ASSERT_TRUE(win::settingsWriteString(SettingsHive::LocalMachine, plugin::kInstallPathKey, "", "/opt/kd2/"));
  EXPECT_EQ(plugin::readInstallPath(path), plugin::InstallPathRead::Ok);
  EXPECT_EQ(path, "/opt/kd2/");
}

}  // namespace
