// Menu buttons, the list without horizontal scroll bar, and the popup help.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include "platform/ui/application.h"
#include "plugin/dialog/controls_buttons.h"
#include "plugin/dialog/controls_tooltip.h"
#include "plugin/dialog/dialog_resources.h"
#include "tests/platform/ui/test_dialog.h"

namespace {

using namespace plugin;
using kltest::TestDialog;
using kltest::runModal;

// Resource id of the template SetUpTestSuite registers and every TestDialog here loads.
constexpr int kDlg = 9301;

class SmallControls : public testing::Test {
 protected:
  // Runs once for the suite: the shared dialog resources first, then a template with only four
  // controls, which the tooltip test relies on when it counts the tools added from kMainTools.
  static void SetUpTestSuite() {
    ensureDialogResources();
    ui::addDialogResource({kDlg, "", 200, 120, "", 8, ui::kDialogNone,
                           {{ui::kIdOk, ui::ControlKind::DefPushButton, "OK", 150, 100, 40, 14, ui::kStyleNone},
                            {kIdcMenu, ui::ControlKind::PushButton, "Menu...", 150, 80, 40, 14, ui::kStyleNone},
                            {kIdcPresetList, ui::ControlKind::ListView, "", 4, 4, 60, 60, ui::kStyleNone},
                            {kIdcSnap1, ui::ControlKind::PushButton, "Snap1", 70, 4, 30, 12, ui::kStyleNone}}});
  }
  // Each test starts with an empty window-layer script and no errors left from an earlier one.
  void SetUp() override {
    ui::setScript("");
    ui::clearScriptErrors();
  }
};

TEST_F(SmallControls, MenuButtonOpensItsMenuBelowItselfForTheDialog) {
  TestDialog dlg(kDlg);
  CMenuButton button;
  QPoint menuAt;
  ui::Rect buttonRect;
  runModal(dlg, [&](ui::Dialog& d) {
    ASSERT_TRUE(button.attach(d, kIdcMenu));
    // An unknown menu id is refused and leaves no menu attached.
    EXPECT_FALSE(button.AttachMenu(4242));
    EXPECT_EQ(button.menuId(), 0);
    ASSERT_TRUE(button.AttachMenu(kMenuMain));
    buttonRect = button.screenRect();
    // The zero timer fires once events are processed again, which the test expects while the menu
    // opened by the click below is showing: it records the popup's position and chooses an item so
    // the click can return.
    QTimer::singleShot(0, [&] {
      if (QWidget* menu = QApplication::activePopupWidget()) menuAt = menu->pos();
      EXPECT_TRUE(ui::runStep("choose 32801"));
    });
    EXPECT_TRUE(ui::runStep("click 4"));
    d.EndDialog(ui::kIdOk);
  });
  // The menu's top-left corner sits at the button's bottom-left in screen coordinates.
  EXPECT_EQ(menuAt, QPoint(buttonRect.left, buttonRect.bottom));
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "command 32801"), 1);
  // The click itself is the button's: no command 4 reached the dialog.
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "command 4"), 0);
}

TEST_F(SmallControls, ListNeverShowsAHorizontalScrollBar) {
  TestDialog dlg(kDlg);
  CListCtrlNoHS list;
  runModal(dlg, [&](ui::Dialog& d) {
    ASSERT_TRUE(list.attach(d, kIdcPresetList));
    list.setPictureMode(false);
    // Thirty items each over 200 characters wide, then a wider window and processed events, so a
    // relayout happens before the scroll bar is checked.
    for (int i = 0; i < 30; ++i) list.insertItem(i, std::string(200, 'w') + std::to_string(i));
    d.window()->resize(d.window()->width() + 40, d.window()->height());
    ui::processEvents();
    auto* w = qobject_cast<QListWidget*>(list.widget());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(list.horizontalScrollBarAllowed());
    EXPECT_FALSE(w->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list.count(), 30);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(SmallControls, PopupHelpIsSetUpFilledOnceAndDestroyed) {
  TestDialog dlg(kDlg);
  runModal(dlg, [&](ui::Dialog& d) {
    TooltipPair pair;
    // Without owner nothing is added, but the count comes back.
    EXPECT_EQ(AddToolTips(pair, kMainToolCount, kMainTools), kMainToolCount);
    EXPECT_EQ(pair.tip.toolCount(), 0);
    SetupToolTip(pair, d);
    EXPECT_EQ(pair.owner, &d);
    EXPECT_TRUE(pair.tip.created());
    EXPECT_EQ(pair.tip.options(), ui::kToolTipBalloon);
    EXPECT_EQ(pair.tip.effect(), 13);
    EXPECT_EQ(pair.tip.delay(ui::kToolTipDelayAutoPop), 10000);
    EXPECT_EQ(pair.tip.delay(ui::kToolTipDelayFadeOut), 30);
    EXPECT_EQ(pair.tip.delay(ui::kToolTipDelayInitial), 750);
    // A zero or negative count adds nothing and returns 0 instead of the count.
    EXPECT_EQ(AddToolTips(pair, 0, kMainTools), 0);
    EXPECT_EQ(AddToolTips(pair, -3, kMainTools), 0);
    // The table names controls this dialog lacks: only its own get tools.
    EXPECT_EQ(AddToolTips(pair, kMainToolCount, kMainTools), kMainToolCount);
    // Four is the whole template: each of its four controls has an entry in the table.
    EXPECT_EQ(pair.tip.toolCount(), 4);
    EXPECT_EQ(AddToolTips(pair, kMainToolCount, kMainTools), kMainToolCount);
    EXPECT_EQ(pair.tip.toolCount(), 4);  // twice never doubles
    EXPECT_EQ(pair.tip.toolText(kIdcSnap1),
              "(Alt-1) Temporarily save current settings as Snapshot 1.\n\nUse Recall 1 to apply it.");
    EXPECT_EQ(pair.tip.toolText(ui::kIdOk), "Close the filter dialog and start\t\nprocessing the image.");
    EXPECT_TRUE(pair.tip.showTool(kIdcSnap1));
    // Destroying undoes the setup completely: owner cleared, tip gone and its tools with it.
    DestroyToolTip(pair);
    EXPECT_EQ(pair.owner, nullptr);
    EXPECT_FALSE(pair.tip.created());
    EXPECT_EQ(pair.tip.toolCount(), 0);
    d.EndDialog(ui::kIdOk);
  });
}

}  // namespace
