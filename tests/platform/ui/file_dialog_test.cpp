// The open-file dialog and the folder chooser, answered by script steps.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/automation.h"
#include "platform/ui/file_dialog.h"
#include "tests/platform/ui/test_dialog.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using namespace ui;

// Id of the one-button host dialog the file dialogs are opened over.
constexpr int kHost = 9101;

// The static flag registers the host template once, however many tests call this.
void registerHost() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate d;
  d.id = kHost;
  d.caption = "Host";
  d.width = 100;
  d.height = 60;
  d.controls = {{1, ControlKind::DefPushButton, "OK", 50, 40, 40, 14, kStyleNone}};
  addDialogResource(d);
}

// What a file dialog gave back, and the script errors collected during the run.
struct Picked {
  std::optional<std::string> path;
  std::vector<std::string> errors;
};

// Runs `open` inside a modal host dialog with the script given.
Picked pickWith(const std::string& script, const std::function<std::optional<std::string>(Dialog&)>& open) {
  registerHost();
  kltest::TestDialog host(kHost);
  Picked picked;
  // Errors are cleared first so only those of this run are collected.
  clearScriptErrors();
  kltest::runModal(host, [&](Dialog& d) {
    // true makes a file dialog still open when the script ends be cancelled.
    setScript(script, true);
    picked.path = open(d);
    d.EndDialog(kIdOk);
  });
  picked.errors = scriptErrors();
  return picked;
}

// "file PATH" chooses PATH in both kinds of dialog, whether it comes at once
// or after the dialog had time to list its folder.
TEST(FileDialog, FileStepChoosesItsPathHoweverLateItComes) {
  kltest::TempDir dir;
  const std::string file = dir / "other/look.kpp", sub = dir / "other/sub2";
  ASSERT_EQ(mkdir((dir / "other").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  std::ofstream(file) << "x";
  const auto openFile = [](Dialog& d) { return openFileDialog("Select", "Preset File (*.kpp)|*.kpp||", &d); };
  const auto chooseSub = [](Dialog& d) { return chooseFolder("Export to", &d); };
  struct Case {
    const char* wait;
    std::function<std::optional<std::string>(Dialog&)> open;
    std::string path;
  };
  const Case cases[] = {
      {"", openFile, file}, {"wait 300; ", openFile, file}, {"", chooseSub, sub}, {"wait 300; ", chooseSub, sub}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait + c.path);
    Picked p = pickWith(c.wait + ("file " + c.path), c.open);
    EXPECT_TRUE(p.errors.empty());
    // A cancelled dialog shows as "(none)" in a failure message.
    EXPECT_EQ(p.path.value_or("(none)"), c.path);
  }
}

TEST(FileDialog, BareFileStepCancels) {
  Picked p = pickWith("file", [](Dialog& d) { return openFileDialog("Select", "", &d); });
  EXPECT_TRUE(p.errors.empty());
  // A file step with no path cancels the dialog without an error.
  EXPECT_FALSE(p.path.has_value());
}

TEST(FileDialog, AMissingFileIsAnErrorAndTheLeftoverDialogIsCancelled) {
  kltest::TempDir dir;
  Picked p = pickWith("file " + (dir / "none.kpp"), [](Dialog& d) { return openFileDialog("Select", "", &d); });
  ASSERT_EQ(p.errors.size(), 1u);
  // The missing path is one script error, and the dialog left open is cancelled, giving no path.
  EXPECT_NE(p.errors[0].find("no existing file"), std::string::npos);
  EXPECT_FALSE(p.path.has_value());
}

TEST(FileDialog, FolderChooserTakesFoldersOnly) {
  kltest::TempDir dir;
  const std::string sub = dir / "out";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  Picked p = pickWith("file " + sub, [](Dialog& d) { return chooseFolder("Export to", &d); });
  ASSERT_TRUE(p.path.has_value());
  EXPECT_EQ(*p.path, sub);

  std::ofstream(dir / "plain") << "x";
  // A plain file given to the folder chooser is one error and gives no path.
  Picked file = pickWith("file " + (dir / "plain"), [](Dialog& d) { return chooseFolder("Export to", &d); });
  EXPECT_FALSE(file.path.has_value());
  EXPECT_EQ(file.errors.size(), 1u);
}

TEST(FileDialog, NoStepWithoutAFileDialog) {
  registerHost();
  kltest::TestDialog host(kHost);
  std::string why;
  bool done = true;
  kltest::runModal(host, [&](Dialog& d) {
    // Outside any file dialog the step fails and says why.
    done = runStep("file /tmp", &why);
    d.EndDialog(kIdOk);
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(why, "no file dialog is open");
}

TEST(FileDialog, FilterTextsBecomeQtNameFilters) {
  // Description and pattern pairs split by '|' and ended by "||" become descriptions joined by
  // ";;"; text with no '|' is kept whole and empty stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Preset File (*.kpp)|*.kpp||", "Preset File (*.kpp)"},
      {"A (*.a)|*.a|B (*.b;*.c)|*.b;*.c||", "A (*.a);;B (*.b;*.c)"},
      {"", ""},
      {"Only (*.x)", "Only (*.x)"},
  };
  for (const auto& [filter, expected] : cases) EXPECT_EQ(qtNameFilters(filter), expected) << filter;
}

}  // namespace
