// Misuse of the window layer, each case named after what it does wrong: a
// clear error, nothing half built, and the layer usable afterwards.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "tests/platform/ui/test_dialog.h"

namespace {

using namespace ui;
using kltest::TestDialog;
using kltest::runModal;

// kUnknown has no dialog resource. kPage is registered with kDialogChild, so it can only be built
// as a page.
enum : int { kDlg = 9101, kPage = 9102, kUnknown = 9199 };

class UiMisuse : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Control 11 is a slider, so it fails wherever an edit is required. Control 12 is hidden
    // (kStyleHidden), so the script's "click 12" fails with "not shown".
    addDialogResource({kDlg, "Misuse", 100, 60, "MS Sans Serif", 8, kDialogNone,
                       {{1, ControlKind::DefPushButton, "OK", 4, 40, 30, 14, kStyleNone},
                        {10, ControlKind::Edit, "", 4, 4, 40, 12, kStyleNone},
                        {11, ControlKind::Slider, "", 4, 20, 40, 12, kStyleNone},
                        {12, ControlKind::Edit, "", 50, 4, 40, 12, kStyleHidden}}});
    addDialogResource({kPage, "", 40, 20, "MS Sans Serif", 8, kDialogChild, {}});
  }
  // No queued steps or errors from an earlier test can leak into this one.
  void SetUp() override {
    setScript("");
    clearScriptErrors();
  }
};

// A second call must not throw or make a second object. No window has been opened, so windowShown
// stays false.
TEST_F(UiMisuse, ApplicationIsMadeOnceAndKept) {
  ensureApplication();
  ensureApplication();
  EXPECT_TRUE(applicationExists());
  EXPECT_FALSE(windowShown());
}

TEST_F(UiMisuse, DialogWithoutResource) {
  TestDialog dlg(kUnknown);
  EXPECT_THROW(dlg.DoModal(), UiError);
  EXPECT_FALSE(dlg.created());
  // The template lookup fails the same way as DoModal did.
  EXPECT_THROW(dlg.dialogTemplate(), UiError);
}

TEST_F(UiMisuse, PageRunAsModalDialog) {
  TestDialog page(kPage);
  EXPECT_THROW(page.DoModal(), UiError);
  EXPECT_FALSE(page.created());
}

TEST_F(UiMisuse, ModalDialogBuiltAsPage) {
  TestDialog owner(kDlg), notAPage(kDlg);
  runModal(owner, [&](Dialog& d) {
    // kDlg is a modal template, not kDialogChild, so CreateChild refuses it and the owner gets no
    // page.
    EXPECT_THROW(notAPage.CreateChild(d, d.window()), UiError);
    EXPECT_FALSE(notAPage.created());
    EXPECT_TRUE(d.pages().empty());
    d.EndDialog(kIdOk);
  });
}

TEST_F(UiMisuse, DoModalWhileOpen) {
  TestDialog dlg(kDlg);
  runModal(dlg, [&](Dialog& d) {
    EXPECT_THROW(d.DoModal(), UiError);
    EXPECT_TRUE(d.running());
    d.EndDialog(kIdOk);
  });
}

TEST_F(UiMisuse, ControlsAttachedWrongly) {
  TestDialog dlg(kDlg), other(kDlg);
  runModal(dlg, [&](Dialog& d) {
    Edit edit, second;
    Slider slider;
    EXPECT_FALSE(edit.attach(d, 99));        // no such control
    EXPECT_FALSE(edit.attach(d, 11));        // a slider is no edit
    EXPECT_TRUE(edit.attach(d, 10));
    EXPECT_FALSE(edit.attach(d, 10));        // attached already
    EXPECT_FALSE(second.attach(d, 10));      // the id has its object
    EXPECT_TRUE(slider.attach(d, 11));
    edit.detach();
    // Detaching frees id 10, so the object that was refused before can now take it.
    EXPECT_TRUE(second.attach(d, 10));
    // Operations of an object attached to nothing do nothing.
    Edit loose;
    loose.setText("x");
    EXPECT_EQ(loose.text(), "");
    EXPECT_FALSE(loose.typeChar('1'));
    d.EndDialog(kIdOk);
  });
  // An exchange that attaches to a control that is not there is a program error.
  Slider wrong;
  // Control 10 is an edit, not a slider; UpdateData throws rather than returning false.
  other.exchange = [&](DataExchange& dx) { dx.control(10, wrong); };
  runModal(other, [&](Dialog& d) {
    EXPECT_THROW(d.UpdateData(false), UiError);
    d.EndDialog(kIdOk);
  });
}

TEST_F(UiMisuse, RadioExchangeWithoutGroup) {
  TestDialog dlg(kDlg);
  int index = 0;
  // Control 10 is an edit, not the first of a radio group.
  dlg.exchange = [&](DataExchange& dx) { dx.radio(10, index); };
  runModal(dlg, [&](Dialog& d) {
    EXPECT_THROW(d.UpdateData(true), UiError);
    d.EndDialog(kIdOk);
  });
}

TEST_F(UiMisuse, MenuThatIsNotThere) {
  TestDialog dlg(kDlg);
  // Menu 9150 exists, but its only item has no popup, so tracking it throws just as tracking an
  // unknown id does.
  addMenuResource({9150, {{0, "no popup", {}}}});
  runModal(dlg, [&](Dialog& d) {
    EXPECT_THROW(trackPopupMenu(kUnknown, Point{0, 0}, d), UiError);
    EXPECT_THROW(trackPopupMenu(9150, Point{0, 0}, d), UiError);
    d.EndDialog(kIdOk);
  });
}

TEST_F(UiMisuse, TimersAndItemsOfAWindowThatIsNotBuilt) {
  TestDialog dlg(kDlg);
  // Before DoModal there is no window: every call fails quietly or returns its empty value. Only
  // the caption is read from the resource.
  EXPECT_EQ(dlg.SetTimer(1, 100), 0);
  EXPECT_FALSE(dlg.KillTimer(1));
  EXPECT_FALSE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.item(1), nullptr);
  EXPECT_EQ(dlg.itemText(1), "");
  dlg.setItemText(1, "nothing happens");
  EXPECT_FALSE(dlg.GetWindowPlacement());
  EXPECT_EQ(dlg.caption(), "Misuse");
}

TEST_F(UiMisuse, ScriptStepsThatCannotBeDone) {
  TestDialog dlg(kDlg);
  // A step that fails is recorded and the script goes on, so the closing "click 1" still ends the
  // dialog with kIdOk and adds no error of its own.
  const char* steps[] = {"frobnicate 1", "click 99", "click 12", "type 11 3", "select 10 1", "slide 11 sideways",
                         "choose 5", "answer 1", "key hyper+x", "click abc", "wait soon", "drag 10 3", "settext 9/1 x"};
  std::string script;
  for (const char* s : steps) script += std::string(s) + ";";
  setScript(script + "click 1");
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  std::vector<std::string> errors = scriptErrors();
  ASSERT_EQ(errors.size(), std::size(steps));
  EXPECT_NE(errors[0].find("unknown step"), std::string::npos);
  EXPECT_NE(errors[1].find("no control 99"), std::string::npos);
  EXPECT_NE(errors[2].find("not shown"), std::string::npos);
  EXPECT_NE(errors[3].find("not an edit"), std::string::npos);
  EXPECT_NE(errors[6].find("no popup menu"), std::string::npos);
  EXPECT_NE(errors[7].find("no message box"), std::string::npos);
  EXPECT_NE(errors[12].find("no page 9"), std::string::npos);
  std::string why;
  // DoModal has returned, so no dialog is open for the step to act on.
  EXPECT_FALSE(runStep("click 1", &why));  // no dialog open now
  EXPECT_NE(why.find("no dialog"), std::string::npos);
  // Clears the errors this test caused, so no later test sees them.
  clearScriptErrors();
}

// An unknown step's message lists the steps there are, and each of them is
// one the runner knows.
TEST_F(UiMisuse, AnUnknownStepNamesTheStepsThereAre) {
  ensureApplication();
  std::string why;
  EXPECT_FALSE(runStep("hover 1", &why));
  const std::string head = "unknown step 'hover'; the steps are ";
  ASSERT_EQ(why.rfind(head, 0), 0u) << why;
  std::vector<std::string> listed;
  std::stringstream names(why.substr(head.size()));
  // After each comma the name may start with one space; the bool converts to 0 or 1 and drops it.
  for (std::string name; std::getline(names, name, ',');) listed.push_back(name.substr(name[0] == ' '));
  EXPECT_EQ(listed.size(), 15u) << why;
  for (const std::string& name : listed) {
    std::string stepWhy;
    // A listed step may still fail, for example with no dialog open, but never as an unknown step.
    runStep(name + " 1", &stepWhy);
    EXPECT_EQ(stepWhy.find("unknown step"), std::string::npos) << name << ": " << stepWhy;
  }
}

}  // namespace
