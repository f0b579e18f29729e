// Dialogs of the window layer: building from templates, the modal run,
// commands and notifications, data exchange, timers, keys, layout.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "platform/win/msgbox.h"
#include "tests/platform/ui/test_dialog.h"
#include "tests/platform/win/temp_dir.h"

namespace {

using namespace ui;
using kltest::TestDialog;
using kltest::runModal;

// Ids of the resources registered below: the main dialog, the child page, the popup menu and the
// accelerator table.
enum : int { kDlg = 9001, kPage = 9002, kMenu = 9003, kKeys = 9004 };

// Registers every resource the tests use; control positions and sizes are in dialog units, turned
// into pixels when a dialog is built.
void registerTemplates() {
  DialogTemplate d;
  d.id = kDlg;
  d.caption = "Test dialog";
  d.width = 200;
  d.height = 120;
  d.style = kDialogResizable;
  // Buttons 1 and 2 end a run with kIdOk and kIdCancel; kStyleGroup starts a radio group, so 20 to
  // 22 form one group and 23 to 24 another.
  d.controls = {
      {1, ControlKind::DefPushButton, "OK", 150, 100, 40, 14, kStyleNone},
      {2, ControlKind::PushButton, "Cancel", 100, 100, 40, 14, kStyleNone},
      {10, ControlKind::Edit, "start", 4, 4, 40, 12, kStyleNone},
      {11, ControlKind::Edit, "", 4, 20, 40, 12, kStyleRight},
      {12, ControlKind::Slider, "", 50, 4, 90, 12, kStyleNoTicks},
      {20, ControlKind::RadioButton, "A", 4, 40, 30, 10, kStyleGroup},
      {21, ControlKind::RadioButton, "B", 4, 52, 30, 10, kStyleNone},
      {22, ControlKind::RadioButton, "C", 4, 64, 30, 10, kStyleNone},
      {23, ControlKind::RadioButton, "X", 40, 40, 30, 10, kStyleGroup},
      {24, ControlKind::RadioButton, "Y", 40, 52, 30, 10, kStyleNone},
      {30, ControlKind::CheckBox, "Check", 80, 40, 40, 10, kStyleNone},
      {31, ControlKind::ComboList, "", 80, 52, 50, 40, kStyleNone},
      {32, ControlKind::Label, "Label", 80, 70, 40, 8, kStyleNone},
      {33, ControlKind::Picture, "", 130, 20, 60, 40, kStyleBorder},
      {34, ControlKind::GroupBox, "Group", 2, 36, 70, 42, kStyleNone},
      {35, ControlKind::PushButton, "Disabled", 4, 100, 40, 14, kStyleDisabled},
      {36, ControlKind::TabControl, "", 130, 64, 60, 30, kStyleNone},
  };
  addDialogResource(d);
  DialogTemplate p;
  p.id = kPage;
  p.width = 50;
  p.height = 20;
  p.style = kDialogChild;
  p.controls = {{40, ControlKind::Edit, "page", 2, 2, 40, 12, kStyleNone}};
  addDialogResource(p);
  // One submenu, "Menu", holding commands 101 and 102 with an entry of id 0 between them.
  addMenuResource({kMenu, {{0, "Menu", {{101, "First", {}}, {0, "", {}}, {102, "Second", {}}}}}});
  // Ctrl+1 maps to 201, Ctrl+Alt+R to 202 and plain minus to 203; the key test expects exactly
  // these.
  addAcceleratorResource({kKeys, {{'1', kModCtrl, 201}, {'R', kModCtrl | kModAlt, 202}, {kKeyMinus, kModNone, 203}}});
}

class DialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerTemplates(); }
  // Each test starts with no message box history, no script errors and an empty script.
  void SetUp() override {
    win::clearMessageBoxHistory();
    clearScriptErrors();
    setScript("");
  }
  // Any script error left at the end fails the test; the streamed front() is evaluated only when
  // the check fails, so it never reads an empty list.
  void TearDown() override { EXPECT_TRUE(scriptErrors().empty()) << scriptErrors().front(); }
};

TEST_F(DialogTest, ControlsAreBuiltFromTheTemplateInDialogUnits) {
  TestDialog dlg(kDlg);
  int code = runModal(dlg, [](Dialog& d) {
    // 6/4 and 13/8 pixels a dialog unit.
    Rect r = d.itemRect(12);
    EXPECT_EQ(r.left, 75);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.width(), 135);
    EXPECT_EQ(r.height(), 19);
    // The 200 x 120 unit template gives a 300 x 195 pixel client area.
    EXPECT_EQ(d.clientRect().width(), 300);
    EXPECT_EQ(d.clientRect().height(), 195);
    EXPECT_EQ(d.itemText(10), "start");
    EXPECT_EQ(d.itemText(32), "Label");
    EXPECT_EQ(d.caption(), "Test dialog");
    EXPECT_EQ(d.itemKind(31), ControlKind::ComboList);
    EXPECT_FALSE(d.itemEnabled(35));
    EXPECT_TRUE(d.itemEnabled(1));
    EXPECT_FALSE(d.hasItem(99));
    // The group box lies over radio buttons 20 to 24, so it lets their mouse clicks through.
    EXPECT_TRUE(d.item(34)->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(windowShown());
    d.EndDialog(77);
  });
  EXPECT_EQ(code, 77);
  // Once the run ends the window is destroyed: the dialog is no longer created, its last log entry
  // is the destroy and no window is shown.
  EXPECT_FALSE(dlg.created());
  EXPECT_EQ(dlg.log.back(), "destroy");
  EXPECT_FALSE(windowShown());
}

TEST_F(DialogTest, OkAndCancelButtonsEndTheRunWithTheirIds) {
  // Each script runs in a fresh dialog; Return acts as the default OK button and Escape as Cancel.
  for (const char* script : {"click 1", "click 2", "key escape", "key return"}) {
    SCOPED_TRACE(script);
    TestDialog dlg(kDlg);
    setScript(script);
    int code = dlg.DoModal();
    std::string s = script;
    EXPECT_EQ(code, s == "click 2" || s == "key escape" ? kIdCancel : kIdOk);
  }
}

TEST_F(DialogTest, EndDialogDuringInitReturnsWithoutARun) {
  TestDialog dlg(kDlg);
  bool hookRan = false;
  // Ending inside init makes DoModal return 5 without entering the run, which the never-called
  // modal hook shows.
  dlg.init = [&] {
    dlg.EndDialog(5);
    return true;
  };
  // setModalHook returns the hook it replaces, and that hook is put back right after.
  ModalHook old = setModalHook([&](Dialog&) { hookRan = true; });
  EXPECT_EQ(dlg.DoModal(), 5);
  setModalHook(old);
  EXPECT_FALSE(hookRan);
}

TEST_F(DialogTest, ClicksAreCommandsAndReflectedHandlersComeFirst) {
  // The button counts clicks and keeps a click when take is true; a click it lets go reaches the
  // dialog as a command.
  struct Counting : Button {
    bool take = false;
    int clicks = 0;
    bool OnClicked() override {
      ++clicks;
      return take;
    }
  } button;
  TestDialog dlg(kDlg);
  dlg.exchange = [&](DataExchange& dx) { dx.control(35, button); };
  runModal(dlg, [&](Dialog& d) {
    // Loading runs the exchange, which attaches the button to control 35; the template starts that
    // button disabled, hence enableItem.
    d.UpdateData(false);
    d.enableItem(35, true);
    button.click();
    button.take = true;
    button.click();
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(button.clicks, 2);
  // Only the first click reached the dialog; the second one the button kept.
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "command 35"), 1);
  EXPECT_FALSE(button.attached());  // the window went, the attachment with it
}

TEST_F(DialogTest, SliderScrollsReachTheDialogFirstAndEndWithEndScroll) {
  // Logs each scroll the slider handles next to the dialog's own entries, so the order of both can
  // be compared.
  struct Recording : Slider {
    std::vector<std::string>* log = nullptr;
    void OnScroll(bool, int code, int position) override {
      log->push_back("slider scroll " + std::to_string(code) + " at " + std::to_string(position));
    }
  } slider;
  TestDialog dlg(kDlg);
  slider.log = &dlg.log;
  dlg.exchange = [&](DataExchange& dx) { dx.control(12, slider); };
  setScript("slide 12 linedown; wait 20; drag 12 40; slide 12 end; wait 20; click 1");
  // UpdateData(false) runs the exchange first, so the slider is attached before its range, steps
  // and position are set.
  dlg.init = [&] {
    dlg.UpdateData(false);
    slider.setRange(0, 50);
    slider.setLineSize(10);
    slider.setPageSize(25);
    slider.setPos(5);
    return true;
  };
  // Only this run's entries are kept, and only those mentioning a scroll are compared.
  dlg.log.clear();
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  std::vector<std::string> scrolls;
  for (const std::string& s : dlg.log)
    if (s.find("scroll") != std::string::npos) scrolls.push_back(s);
  // From 5 a line down adds the line size 10 to reach 15, the drag ends at 40 and "end" goes to
  // the range's top, 50; each action is followed by code 8, dialog before slider.
  const std::vector<std::string> want = {
      "dialog scroll 1 at 15", "slider scroll 1 at 15", "dialog scroll 8 at 15", "slider scroll 8 at 15",
      "dialog scroll 5 at 40", "slider scroll 5 at 40", "dialog scroll 4 at 40", "slider scroll 4 at 40",
      "dialog scroll 8 at 40", "slider scroll 8 at 40", "dialog scroll 7 at 50", "slider scroll 7 at 50",
      "dialog scroll 8 at 50", "slider scroll 8 at 50",
  };
  EXPECT_EQ(scrolls, want);
}

TEST_F(DialogTest, EditsFilterTypedCharactersAndReportEveryChange) {
  struct DigitsOnly : Edit {
    int updates = 0, refused = 0;
    // Only digits pass; each refused character calls OnBadInput.
    bool OnChar(char32_t ch) override { return ch >= '0' && ch <= '9'; }
    void OnBadInput() override { ++refused; }
    // Returning false passes the update on to the dialog, which logs it as "dialog notify 1 from
    // 11".
    bool OnUpdate() override {
      ++updates;
      return false;
    }
  } edit;
  TestDialog dlg(kDlg);
  dlg.exchange = [&](DataExchange& dx) { dx.control(11, edit); };
  std::string typed;
  runModal(dlg, [&](Dialog& d) {
    d.UpdateData(false);
    // Typing "1a2-3" keeps 1, 2 and 3 and refuses 'a' and '-', so the text becomes "123" with two
    // refusals.
    EXPECT_TRUE(runStep("type 11 1a2-3"));
    typed = d.itemText(11);
    int before = edit.updates;
    d.setItemText(11, "45");  // a program's change is an update too
    EXPECT_EQ(edit.updates, before + 1);
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(typed, "123");
  EXPECT_EQ(edit.refused, 2);
  // The dialog saw the updates the edit let pass.
  EXPECT_EQ(std::count_if(dlg.log.begin(), dlg.log.end(),
                          [](const std::string& s) { return s.rfind("dialog notify 1 from 11", 0) == 0; }),
            edit.updates);
}

TEST_F(DialogTest, DataExchangeMovesValuesBothWays) {
  struct Values {
    std::string text = "hello";
    int number = -42;
    float real = 0.1f;
    double precise = 0.125;
    int radio = 2, radio2 = -1, check = 1, combo = 1;
  } v, out;
  TestDialog dlg(kDlg);
  dlg.exchange = [&](DataExchange& dx) {
    // Loading reads v and saving writes out, so the values that come back can be told apart from
    // those sent.
    Values& x = dx.saving() ? out : v;
    dx.text(32, x.text);
    dx.integer(11, x.number);
    dx.real(10, x.real);
    // A radio value is the index of the checked button in the group that starts at the given id,
    // -1 when none is checked.
    dx.radio(20, x.radio);
    dx.radio(23, x.radio2);
    dx.check(30, x.check);
    dx.comboIndex(31, x.combo);
  };
  runModal(dlg, [&](Dialog& d) {
    ComboBox combo;
    ASSERT_TRUE(combo.attach(d, 31));
    EXPECT_EQ(combo.curSel(), -1);  // a new list has nothing selected
    // Items are added before loading so that index 1 can be selected.
    combo.addString("zero");
    combo.addString("one");
    EXPECT_EQ(combo.curSel(), -1);
    ASSERT_TRUE(d.UpdateData(false));
    EXPECT_EQ(d.itemText(11), "-42");
    EXPECT_EQ(d.itemText(10), "0.1");  // six significant digits
    // radio 2 checks the third button, 22, and radio2 -1 leaves 23 and 24 unchecked.
    EXPECT_EQ(d.itemChecked(22), 1);
    EXPECT_EQ(d.itemChecked(20) + d.itemChecked(21), 0);
    EXPECT_EQ(d.itemChecked(23) + d.itemChecked(24), 0);
    EXPECT_EQ(combo.curSel(), 1);
    EXPECT_TRUE(runStep("click 21"));
    EXPECT_TRUE(runStep("click 24"));
    d.setItemText(10, " 2.5 ");
    d.setItemText(11, "17");
    ASSERT_TRUE(d.UpdateData(true));
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(out.text, "hello");  // the label shows what was loaded
  EXPECT_EQ(out.number, 17);
  EXPECT_EQ(out.real, 2.5f);
  EXPECT_EQ(out.radio, 1);
  EXPECT_EQ(out.radio2, 1);
  EXPECT_EQ(out.check, 1);
  EXPECT_EQ(out.combo, 1);
}

TEST_F(DialogTest, ANumberThatIsNotOneStopsTheExchangeWithAMessage) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"1.5", true}, {"", false}, {"abc", false}, {"1.5x", false}, {"1e400", false}, {" -3 ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    float real = 9;
    int after = 7;
    TestDialog dlg(kDlg);
    dlg.exchange = [&](DataExchange& dx) {
      // The real comes before the integer, so a failed real stops the exchange before control 11
      // is read.
      dx.real(10, real);
      dx.integer(11, after);
    };
    win::clearMessageBoxHistory();
    bool saved = false;
    runModal(dlg, [&](Dialog& d) {
      d.setItemText(10, c.text);
      d.setItemText(11, "8");
      if (!c.ok) setScript("answer 1");  // the box is real while the dialog is up
      saved = d.UpdateData(true);
      d.EndDialog(kIdOk);
    });
    EXPECT_EQ(saved, c.ok);
    if (c.ok) {
      EXPECT_EQ(after, 8);
      EXPECT_TRUE(win::messageBoxHistory().empty());
    } else {
      EXPECT_EQ(after, 7);  // the exchange stopped at the bad value
      ASSERT_EQ(win::messageBoxHistory().size(), 1u);
      EXPECT_EQ(win::messageBoxHistory()[0].text, "Please enter a number.");
      // The script's "answer 1" closes the box with kIdOk.
      EXPECT_EQ(win::messageBoxHistory()[0].answer, win::kIdOk);
    }
  }
}

TEST_F(DialogTest, MessageBoxesAreRealWhileAWindowIsShownAndPrintedOtherwise) {
  // With no window shown the box is only printed and recorded; a yes/no box then gives kIdNo.
  EXPECT_EQ(win::messageBox("printed", "t", win::kMbYesNo), win::kIdNo);
  TestDialog dlg(kDlg);
  int answer = 0;
  // "answer 6" answers the real box, which returns kIdYes; both boxes end up in the history.
  setScript("answer 6");
  runModal(dlg, [&](Dialog& d) {
    answer = d.MessageBox("real", "t", win::kMbYesNo | win::kMbIconQuestion);
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(answer, win::kIdYes);
  auto h = win::messageBoxHistory();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[1].text, "real");
  EXPECT_EQ(h[1].answer, win::kIdYes);
}

TEST_F(DialogTest, AThrowingHandlerEndsTheRunAndDoModalRethrows) {
  TestDialog dlg(kDlg);
  // OK's command throws; DoModal ends the run, destroys the window and rethrows.
  dlg.command = [](int id) -> bool {
    if (id == 1) throw std::runtime_error("from a handler");
    return false;
  };
  setScript("click 1");
  EXPECT_THROW(
      {
        try {
          dlg.DoModal();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "from a handler");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(dlg.created());
  // Nested: the inner dialog's failure ends both runs.
  TestDialog outer(kDlg), inner(kDlg);
  inner.command = dlg.command;
  outer.command = [&](int id) {
    if (id == 35) inner.DoModal();
    return id == 35;
  };
  setScript("");
  EXPECT_THROW(runModal(outer,
                        [&](Dialog& d) {
                          // Set before the inner run starts, so the click lands on the inner
                          // dialog's OK and its handler throws.
                          setScript("click 1");
                          d.enableItem(35, true);
                          runStep("click 35");
                        }),
               std::runtime_error);
  EXPECT_FALSE(outer.created());
  EXPECT_FALSE(inner.created());
  // And the dialog runs again afterwards.
  setScript("click 2");
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
}

TEST_F(DialogTest, TimersRepeatUntilKilled) {
  TestDialog dlg(kDlg);
  int fired = 0;
  // Counts ticks of timer 7 into fired and, at the third, kills the timer and ends the run.
  struct Timed : TestDialog {
    using TestDialog::TestDialog;
    int* fired = nullptr;
    void OnTimer(int id) override {
      EXPECT_EQ(id, 7);
      if (++*fired == 3) {
        KillTimer(7);
        EndDialog(kIdOk);
      }
    }
  } timed(kDlg);
  timed.fired = &fired;
  runModal(timed, [](Dialog& d) {
    // A zero interval is refused with 0; a valid timer returns its id and runs until killed.
    EXPECT_EQ(d.SetTimer(7, 0), 0);
    EXPECT_EQ(d.SetTimer(7, 5), 7);
    EXPECT_TRUE(d.timerRunning(7));
  });
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(dlg.SetTimer(1, 10), 0);  // no window
}

// A post from another thread runs OnPosted on the dialog's thread at a
// later turn of its loop, with no timer: posts before it runs make one, a
// post during it comes again, and posts while there is no window, or still
// waiting when the window goes, never arrive (nor after the dialog is gone).
TEST_F(DialogTest, PostsFromOtherThreadsRunOnTheDialogsThreadOnce) {
  struct Posted : TestDialog {
    using TestDialog::TestDialog;
    std::thread::id runsOn;
    std::function<void()> again;  // posted while OnPosted runs, once
    void OnPosted(int id) override {
      log.push_back("posted " + std::to_string(id));
      runsOn = std::this_thread::get_id();
      // std::exchange empties again before calling it, so the post it makes happens once and the
      // next OnPosted does not post again.
      if (again) std::exchange(again, nullptr)();
    }
  };
  // The thread is joined before returning, so every post has been made when the test goes on.
  const auto fromAnotherThread = [](const std::function<void()>& post, int times) {
    std::thread t([&] {
      for (int i = 0; i < times; ++i) post();
    });
    t.join();
  };
  const auto turns = [](int n) {
    for (int i = 0; i < n; ++i) ui::processEvents();
  };
  std::function<void()> five, six;
  {
    Posted dlg(kDlg);
    // The posters are kept as function objects so they can still be called after the dialog is
    // gone.
    five = dlg.poster(5), six = dlg.poster(6);
    fromAnotherThread(five, 1);  // no window yet
    runModal(dlg, [&](Dialog& d) {
      turns(3);
      EXPECT_TRUE(dlg.log.empty());
      // Three posts of 5 made before the loop turns arrive as a single "posted 5".
      fromAnotherThread(five, 3);
      fromAnotherThread(six, 1);
      EXPECT_TRUE(dlg.log.empty());  // not before the loop's turn
      turns(3);
      EXPECT_EQ(dlg.log, (std::vector<std::string>{"posted 5", "posted 6"}));
      EXPECT_EQ(dlg.runsOn, std::this_thread::get_id());
      EXPECT_FALSE(d.timerRunning(5));
      dlg.log.clear();
      dlg.again = five;
      // This post's OnPosted posts 5 once more, which arrives as a second entry.
      fromAnotherThread(five, 1);
      turns(3);
      EXPECT_EQ(dlg.log, (std::vector<std::string>{"posted 5", "posted 5"}));
      dlg.log.clear();
      fromAnotherThread(six, 1);  // still waiting as the run ends
      d.EndDialog(kIdOk);
    });
    // Posted while there is no window, so it must not reach the next run either.
    fromAnotherThread(six, 1);
    turns(3);
    runModal(dlg, [&](Dialog& d) {
      turns(3);
      d.EndDialog(kIdOk);
    });
    // Only destroy entries: neither the 6 left waiting at the end of the first run nor the one
    // posted with no window arrived.
    for (const std::string& entry : dlg.log) EXPECT_EQ(entry, "destroy");
  }
  fromAnotherThread(five, 1);  // the dialog is gone
  turns(3);
}

TEST_F(DialogTest, KeysGoThroughPreTranslateAndAccelerators) {
  TestDialog dlg(kDlg);
  std::vector<int> commands;
  dlg.preTranslate = [&](const KeyMessage& m) {
    // A nonzero result is the command of a matching accelerator, recorded and swallowed.
    if (int cmd = translateAccelerator(kKeys, m)) {
      commands.push_back(cmd);
      return true;
    }
    return m.key == kKeySpace;  // swallowed both ways
  };
  // The keys go to edit 10; Ctrl+2 matches no entry and space is swallowed, so the recorded
  // commands are exactly 201, 202 and 203.
  setScript("focus 10; key ctrl+1; key ctrl+alt+r; key minus; key ctrl+2; key space; click 1");
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(commands, (std::vector<int>{201, 202, 203}));
}

TEST_F(DialogTest, PagesAskFirstAndKeepEnterAndEscapeToThemselves) {
  struct Page : TestDialog {
    using TestDialog::TestDialog;
    // Enter and Escape inside the page reach these handlers instead of ending the owner's run,
    // which still ends by clicking 1.
    void OnOK() override { log.push_back("page ok"); }
    void OnCancel() override { log.push_back("page cancel"); }
  } page(kPage);
  std::vector<std::string> order;
  page.preTranslate = [&](const KeyMessage& m) {
    if (m.down) order.push_back("page");
    return false;
  };
  TestDialog dlg(kDlg);
  dlg.preTranslate = [&](const KeyMessage& m) {
    if (m.down) order.push_back("owner");
    return false;
  };
  TabControl tabs;
  dlg.init = [&] {
    EXPECT_TRUE(tabs.attach(dlg, 36));
    tabs.insertItem(0, "one", &page);
    tabs.insertItem(1, "two");
    return true;
  };
  // "9002/40" names edit 40 of the page kPage; focusing it sends the keys to the page first.
  setScript("focus 9002/40; key return; key escape; type 9002/40 typed; click 1");
  EXPECT_EQ(dlg.DoModal(), kIdOk);
  EXPECT_EQ(std::count(page.log.begin(), page.log.end(), "page ok"), 1);
  EXPECT_EQ(std::count(page.log.begin(), page.log.end(), "page cancel"), 1);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "page");
  EXPECT_EQ(order[1], "owner");
  EXPECT_FALSE(page.created());  // gone with its owner's window
  EXPECT_EQ(page.log.back(), "destroy");
}

TEST_F(DialogTest, TabSelectionByTheUserIsNotifiedAndByTheProgramNot) {
  TestDialog dlg(kDlg);
  TabControl tabs;
  dlg.init = [&] {
    tabs.attach(dlg, 36);
    tabs.insertItem(0, " a ");
    tabs.insertItem(1, " b ");
    tabs.insertItem(2, " c ");
    tabs.setCurSel(1);
    return true;
  };
  setScript("select 36 2; click 1");
  dlg.DoModal();
  int sel = 0;
  // Counts notifications of the user's selection of tab 2.
  for (const std::string& s : dlg.log) sel += s.rfind("dialog notify 4 from 36 index 2", 0) == 0;
  EXPECT_EQ(sel, 1);
  // The one notification of kind 4 overall is the user's, so the setCurSel made none.
  EXPECT_EQ(std::count_if(dlg.log.begin(), dlg.log.end(),
                          [](const std::string& s) { return s.rfind("dialog notify 4", 0) == 0; }),
            1);
}

TEST_F(DialogTest, AnchorsMoveAndStretchControlsWithTheDialog) {
  TestDialog dlg(kDlg);
  runModal(dlg, [](Dialog& d) {
    d.AddAnchor(1, kAnchorBottomRight);                     // moves, keeps its size
    d.AddAnchor(33, kAnchorTopLeft, kAnchorBottomRight);    // stretches
    d.AddAnchor(36, kAnchorBottomCenter);                   // half the growth
    Rect ok = d.itemRect(1), pic = d.itemRect(33), tab = d.itemRect(36);
    d.window()->resize(d.window()->width() + 100, d.window()->height() + 40);
    processEvents();
    Rect ok2 = d.itemRect(1), pic2 = d.itemRect(33), tab2 = d.itemRect(36);
    EXPECT_EQ(ok2.left, ok.left + 100);
    EXPECT_EQ(ok2.top, ok.top + 40);
    EXPECT_EQ(ok2.width(), ok.width());
    EXPECT_EQ(pic2.left, pic.left);
    EXPECT_EQ(pic2.width(), pic.width() + 100);
    EXPECT_EQ(pic2.height(), pic.height() + 40);
    // Bottom-center moves the tab by half the width growth, 50, and the full height growth, 40.
    EXPECT_EQ(tab2.left, tab.left + 50);
    EXPECT_EQ(tab2.top, tab.top + 40);
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(dlg.lastSize.x, 400);
}

// A placement applied before the window shows takes effect at once: the
// anchored controls are laid out for its size while the dialog starts up.
TEST_F(DialogTest, PlacementRoundTripsAndIsAppliedBeforeTheWindowShows) {
  TestDialog dlg(kDlg);
  Placement set;
  // Rect holds left, top, right and bottom, so this placement is 700 x 550.
  set.normal = Rect{100, 50, 800, 600};
  set.showCommand = kShowNormal;
  Rect before, after;
  dlg.init = [&] {
    dlg.AddAnchor(33, kAnchorTopLeft, kAnchorBottomRight);
    before = dlg.itemRect(33);
    // Applied during init, the anchored picture is stretched at once, before the window shows.
    EXPECT_TRUE(dlg.SetWindowPlacement(set));
    after = dlg.itemRect(33);
    return true;
  };
  std::optional<Placement> got;
  runModal(dlg, [&](Dialog& d) {
    got = d.GetWindowPlacement();
    d.EndDialog(kIdOk);
  });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->normal.width(), 700);
  EXPECT_EQ(got->normal.height(), 550);
  EXPECT_EQ(got->showCommand, kShowNormal);
  EXPECT_EQ(after.width(), before.width() + 700 - 300);  // the template is 300 wide
  EXPECT_GT(after.height(), before.height());
  // Smaller than the template is not allowed: the dialog keeps its minimum.
  TestDialog small(kDlg);
  small.init = [&] {
    small.SetWindowPlacement({Rect{0, 0, 10, 10}, kShowNormal, 0});
    return true;
  };
  runModal(small, [&](Dialog& d) {
    got = d.GetWindowPlacement();
    d.EndDialog(kIdOk);
  });
  EXPECT_EQ(got->normal.width(), 300);
}

TEST_F(DialogTest, PopupMenusSendTheChosenCommandToTheirOwner) {
  TestDialog dlg(kDlg);
  int returned = -1;
  dlg.command = [&](int id) {
    if (id != 35) return false;
    // The menu opens below the button's bottom-left corner, in screen coordinates.
    Rect r = dlg.itemScreenRect(35);
    // The script's "choose 102" picks the second command: trackPopupMenu returns it and it also
    // reaches the owner as a command.
    returned = trackPopupMenu(kMenu, Point{r.left, r.bottom}, dlg);
    return true;
  };
  setScript("choose 102; click 1");
  runModal(dlg, [](Dialog& d) {
    d.enableItem(35, true);
    runStep("click 35");
  });
  EXPECT_EQ(returned, 102);
  EXPECT_EQ(std::count(dlg.log.begin(), dlg.log.end(), "command 102"), 1);
}

// A bordered picture's client area is inside its 1-pixel border: the
// dialog paints it from its (0, 0) on, and painting past it leaves the
// border alone.
TEST_F(DialogTest, PicturesArePaintedByTheirDialogInsideTheirBorderAndGrabbed) {
  kltest::TempDir dir;
  TestDialog dlg(kDlg);
  Rect painted{};
  dlg.paint = [&](int id, PaintContext& c) {
    EXPECT_EQ(id, 33);
    painted = c.area();
    const Rect a = c.area();
    // The fill reaches 5 pixels past the area on every side; the border checks below show it stops
    // at the client edge.
    c.fill(Rect{a.left - 5, a.top - 5, a.right + 5, a.bottom + 5}, 0x102030);
    const uint8_t rgb[2 * 3] = {255, 0, 0, 0, 0, 255};
    // One red and one blue pixel, 6 bytes a row, at the client's (0, 0).
    c.drawRgb(0, 0, 2, 1, rgb, 6);
    // The blue pixel alone at the client's last pixel: the area is 88 x 63, so (87, 62).
    c.drawRgb(a.right - 1, a.bottom - 1, 1, 1, rgb + 3, 3);
  };
  Picture picture;
  Rect item{}, client{};
  std::string why;
  runModal(dlg, [&](Dialog& d) {
    ASSERT_TRUE(picture.attach(d, 33));
    item = d.itemRect(33);
    client = picture.clientRect();
    EXPECT_TRUE(grabToFile(d, dir / "shot.png", &why)) << why;
    d.EndDialog(kIdOk);
  });
  const int w = item.width(), h = item.height();
  EXPECT_EQ(w, 90);  // 60 x 40 dialog units
  EXPECT_EQ(h, 65);
  for (const Rect& r : {client, painted}) {
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width(), w - 2);
    EXPECT_EQ(r.height(), h - 2);
  }
  QImage shot(QString::fromStdString(dir / "shot.png"));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 300);
  EXPECT_EQ(shot.height(), 195);
  const int x0 = 195, y0 = 32;  // the picture's top-left: 130 and 20 dialog units
  ASSERT_EQ(item.left, x0);
  ASSERT_EQ(item.top, y0);
  // Offsets are from the picture's outer corner, so the client's (0, 0) is at (1, 1).
  auto at = [&](int x, int y) { return shot.pixel(x0 + x, y0 + y) & 0xFFFFFF; };
  EXPECT_EQ(at(w / 2, h / 2), 0x102030u);
  EXPECT_EQ(at(1, 1), 0xFF0000u);  // the client's (0, 0)
  EXPECT_EQ(at(2, 1), 0x0000FFu);
  // w - 2 = 88 is the client's last column, 87, moved by the 1-pixel border.
  EXPECT_EQ(at(w - 2, h - 2), 0x0000FFu);  // its last pixel
  const uint32_t border = at(0, 0);
  EXPECT_NE(border, 0x102030u);
  // Each side's middle and the far corner show the same border color as (0, 0).
  for (auto [x, y] : {std::pair{w / 2, 0}, {0, h / 2}, {w - 1, h / 2}, {w / 2, h - 1}, {w - 1, h - 1}})
    EXPECT_EQ(at(x, y), border) << x << "," << y;
}

TEST_F(DialogTest, ScriptEndingWithAWindowOpenCancelsIt) {
  TestDialog dlg(kDlg);
  // The true argument cancels the windows still open when the script ends, so the run returns
  // kIdCancel.
  setScript("focus 10", true);
  EXPECT_EQ(dlg.DoModal(), kIdCancel);
  // Without being asked to, a script leaves the windows to the program.
  TestDialog kept(kDlg);
  int code = runModal(kept, [](Dialog& d) {
    setScript("focus 10");
    // The program ends the run itself after 30 ms, when the script has no steps left.
    QTimer::singleShot(30, d.window(), [&d] { d.EndDialog(9); });
  });
  EXPECT_EQ(code, 9);
  EXPECT_EQ(scriptStepsLeft(), 0);
}

// A box or a popup menu over the dialog takes the clicks meant for the
// dialog (a click beside an open menu only closes it): the step fails naming
// that window, the steps after it are dropped (here an answer or a choice
// that would have been taken), and the windows left open are cancelled
// innermost first, the box as if closed without a button, the menu without
// a choice.
TEST_F(DialogTest, AStepForADialogUnderAnotherWindowEndsTheScript) {
  struct Case {
    std::string script;
    std::function<int(Dialog&)> openOver;  // opens the window over the dialog; what it gave back
    int given;
    std::string error;
  };
  const std::string ends = " is open over the dialog; the script ends here";
  // A box closed without a button gives kIdCancel and a menu without a choice gives 0; the box's
  // newline shows as a space in the error.
  const Case cases[] = {
      {"click 1; answer 1",
       [](Dialog& d) { return d.MessageBox("Over the dialog.\nSecond line", "Box title", win::kMbOkCancel); },
       kIdCancel, "'click 1': the message box \"Box title\" (\"Over the dialog. Second line\")" + ends},
      {"click 1; choose 102", [](Dialog& d) { return trackPopupMenu(kMenu, Point{0, 0}, d); }, 0,
       "'click 1': the popup menu \"Menu\"" + ends},
      {"settext 10 typed; choose 101", [](Dialog& d) { return trackPopupMenu(kMenu, Point{0, 0}, d); }, 0,
       "'settext 10 typed': the popup menu \"Menu\"" + ends},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TestDialog dlg(kDlg);
    int given = -1;
    std::string text;
    const int code = runModal(dlg, [&](Dialog& d) {
      // Set just before the window opens, so its first step runs with that window over the dialog.
      setScript(c.script, true);
      given = c.openOver(d);
      text = d.itemText(10);
    });
    EXPECT_EQ(code, kIdCancel);
    EXPECT_EQ(given, c.given);
    EXPECT_EQ(text, "start");
    // Neither the click nor the choice reached the dialog.
    for (const std::string& line : dlg.log) EXPECT_TRUE(line.rfind("command", 0) != 0 || line == "command 2") << line;
    EXPECT_EQ(scriptStepsLeft(), 0);
    const std::vector<std::string> errors = scriptErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.error);
    // Cleared so the next case and TearDown start from no errors.
    clearScriptErrors();
  }
}

}  // namespace
