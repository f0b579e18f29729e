// The layout check finds what a person would see cut, and only that.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "tests/platform/ui/layout_check.h"
#include "tests/platform/ui/test_dialog.h"

namespace {

using namespace ui;

enum : int { kCutDialog = 9301 };

// The template is in dialog units. Edit 12 starts at 100 and is 40 wide, so it ends at 140, past
// the window's width of 120. Checkbox 14's top-left corner lies inside group box 13 (4..54 across,
// 34..74 down), so the box's frame check applies to it. Label 15 and the OK button must yield no
// fault.
TEST(LayoutCheck, FindsEachCutControlAndNothingElse) {
  DialogTemplate d;
  d.id = kCutDialog;
  d.caption = "Cut";
  d.width = 120;
  d.height = 80;
  d.controls = {
      {1, ControlKind::DefPushButton, "OK", 70, 60, 40, 14, kStyleNone},
      {10, ControlKind::Label, "A label far too long for its place", 4, 4, 30, 8, kStyleNone},
      {11, ControlKind::ComboList, "", 4, 16, 50, 40, kStyleNone},
      {12, ControlKind::Edit, "", 100, 16, 40, 12, kStyleNone},  // reaches out of the window
      {13, ControlKind::GroupBox, "Group", 4, 34, 50, 40, kStyleNone},
      {14, ControlKind::CheckBox, "Checked", 8, 48, 40, 10, kStyleNone},  // grows across the frame
      {15, ControlKind::Label, "Fits", 70, 40, 40, 8, kStyleNone},
  };
  addDialogResource(d);
  kltest::TestDialog dlg(kCutDialog);
  std::vector<std::string> faults;
  kltest::runModal(dlg, [&](Dialog& shown) {
    ComboBox list;
    ASSERT_TRUE(list.attach(shown, 11));
    // The entries are added after the dialog shows; shownTexts reads every item of the combo box,
    // so the wide entry is measured against the edit field's room.
    list.addString("Short");
    list.addString("An entry far too wide");
    // Only control 15 gets an extra text; "Fits too" must also fit, or a fifth fault would appear.
    const kltest::ExtraTexts extra = [](const Dialog&, int id) {
      return id == 15 ? std::vector<QString>{"Fits too"} : std::vector<QString>{};
    };
    faults = kltest::layoutFaults(shown, extra);
    shown.EndDialog(kIdCancel);
  });
  // layoutFaults reports each control's own faults in the order of the window's children, then all
  // group-box faults, so the crossing by control 14 comes last.
  ASSERT_EQ(faults.size(), 4u) << ::testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("control 10 (QLabel): \"A label far too long"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("control 11 (QComboBox): \"An entry far too wide\""), std::string::npos) << faults[1];
  EXPECT_NE(faults[2].find("control 12 (QLineEdit) at"), std::string::npos) << faults[2];
  EXPECT_NE(faults[3].find("control 14 (QCheckBox) at"), std::string::npos) << faults[3];
  EXPECT_NE(faults[3].find("crosses the frame"), std::string::npos) << faults[3];
}

}  // namespace
