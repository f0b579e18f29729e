// The dialog's three tab pages as a person uses them: values shown and
// taken back, renders when a change is finished, the edge-type rule, keys
// inside a page, resets and popup help. Renders are counted by a preview
// part that records the block it was asked to render.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "platform/host/filter_host.h"
#include "platform/ui/application.h"
#include "platform/ui/icon.h"
#include "platform/win/msgbox.h"
#include "plugin/core/plugin_app.h"
#include "plugin/dialog/dialog_icon.h"
#include "plugin/dialog/dialog_main.h"
#include "plugin/dialog/tab_pages.h"
#include "tests/platform/ui/test_dialog.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/plugin/dialog_fixture.h"
#include "tests/plugin/engine_reference.h"
#include "tests/plugin/params_testing.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace {

using namespace plugin;

using paramtest::asFloats;
using paramtest::defaults;

class RecordingPreview : public PreviewPart {
 public:
  RecordingPreview(std::vector<FilterParams>& renders, MyMFCDialog& d) : renders_(renders), dialog_(d) {}
  double getFitZoom() override { return 1.0; }
  void setZoom(double) override {}
  void SetupFilterRecordForProxy() override {}
  int render() override {
    renders_.push_back(*dialog_.params);
    return 1;
  }
  void displayProxy(bool) override {}
  void zoomCommand(int) override {}
  void setupNavigator() override {}
  void firstRender() override {}
  void onMouse(const ui::MouseMessage&) override {}
  void onPaintItem(int, ui::PaintContext&) override {}

 private:
  std::vector<FilterParams>& renders_;
  MyMFCDialog& dialog_;
};

class TabPages : public dialogtest::DialogFixture {
 protected:
  std::vector<FilterParams> renders;
  FilterParams block = defaults();

  // The dialog with this build's parts and a recording preview; `body`
  // runs inside the modal run and ends it.
  void run(std::function<void(MyMFCDialog&)> body) {
    MyMFCDialog dlg([this](MyMFCDialog& d, DialogParts& parts) {
      makeDialogParts(d, parts);
      parts.preview = std::make_unique<RecordingPreview>(renders, d);
    });
    dlg.params = &block;
    kltest::runModal(dlg, [&](ui::Dialog&) {
      body(dlg);
      if (dlg.running()) dlg.EndDialog(ui::kIdCancel);  // a body stopped by a failed assertion
    });
  }
  static CTabPageSSL& page(MyMFCDialog& d, int tab) {
    return dynamic_cast<CTabPageSSL&>(*d.parts.pages.at(size_t(tab)));
  }
  static bool step(const std::string& s) {
    std::string why;
    bool ok = ui::runStep(s, &why);
    EXPECT_TRUE(ok) << s << ": " << why;
    return ok;
  }
};

TEST_F(TabPages, ThePagesHoldEveryControlOfTheirValues) {
  run([&](MyMFCDialog& d) {
    ASSERT_EQ(d.parts.pages.size(), 3u);
    const int order[3] = {kPageDravel, kPageAdjust, kPageEdges};
    size_t reals = 0;
    for (int tab = 0; tab < 3; ++tab) {
      CTabPageSSL& p = page(d, tab);
      EXPECT_EQ(p.resourceId(), order[tab]);
      EXPECT_EQ(d.tabs.page(tab), &p);
      for (const auto& pair : p.pairs()) {
        SCOPED_TRACE(pair->info->field);
        EXPECT_EQ(pair->info->page, order[tab]);
        EXPECT_EQ(pair->edit.linkedSlider(), &pair->slider);
        EXPECT_TRUE(pair->edit.realMode());
        EXPECT_EQ(pair->edit.minimum(), pair->info->minValue);
        EXPECT_EQ(pair->edit.maximum(), pair->info->maxValue);
        EXPECT_EQ(pair->edit.format(), pair->info->displayFormat);
        // The slider stands where the default's value lies.
        EXPECT_EQ(pair->slider.pos(), pair->edit.positionOfValue(double(float(pair->info->defaultValue))));
        ++reals;
      }
    }
    EXPECT_EQ(reals, 16u);
    // The edits show the values as the page's exchange writes a float.
    CTabPageSSL& dravel = page(d, 0);
    EXPECT_EQ(dravel.itemText(1040), "0");
    EXPECT_EQ(dravel.itemText(1064), "1");
    EXPECT_EQ(dravel.itemText(1066), "0.2");
    EXPECT_EQ(dravel.itemText(1070), "0.1");
    EXPECT_EQ(dravel.itemText(kIdcColorSpace), "RGB");
    CTabPageSSL& edges = page(d, 2);
    EXPECT_EQ(edges.itemText(1052), "10");
    EXPECT_EQ(edges.itemText(1056), "0.3");
    EXPECT_EQ(edges.itemText(kIdcEdgeType), "Color Edge-normal");
    EXPECT_EQ(edges.itemText(kIdcInverseEdge), "Inverse color");
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(TabPages, ATypedValueRendersOnceWhenTheEditLosesTheFocus) {
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(step("type 1004/1040 0.123"));
    EXPECT_TRUE(renders.empty());  // typing alone renders nothing
    EXPECT_EQ(page(d, 0).pairOf("dravelSize")->slider.pos(), 123);
    EXPECT_TRUE(step("focus 1004/1062"));
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].dravelSize, 0.123);  // the float's shortest decimal, as typed
    // Each edit losing the focus renders; a slider losing it does not.
    EXPECT_TRUE(step("focus 1004/1061"));
    EXPECT_EQ(renders.size(), 2u);
    EXPECT_TRUE(step("focus 1004/1063"));
    EXPECT_TRUE(step("focus 1004/1065"));
    EXPECT_EQ(renders.size(), 2u);
    EXPECT_TRUE(step("click 1"));

  });
  EXPECT_EQ(block.dravelSize, 0.123);  // not the float widened, 0.12300000339746475
}

TEST_F(TabPages, DraggingASliderRendersOnceOnRelease) {
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(step("select 1014 1"));
    EXPECT_TRUE(step("drag 1006/1043 2000"));
    ASSERT_EQ(renders.size(), 1u);
    // Position 2000 of 4000 over 0..4 shows the middle of its step, 2.0005.
    EXPECT_EQ(page(d, 1).itemText(1044), " 2.00");
    EXPECT_EQ(renders[0].contrast, 2.0);
    // A click on the bar ends at once, and renders once too.
    EXPECT_TRUE(step("slide 1006/1047 pagedown"));
    for (int i = 0; i < 20 && renders.size() < 2; ++i) ui::processEvents();
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[1].saturation, 1.4);  // a page of 400 positions from 1.0 on 0..4
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(TabPages, ChoicesRenderAtOnce) {
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(step("select 1004/1017 1"));
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].colorSpace, 1);
    EXPECT_TRUE(step("select 1014 2"));  // the Edges tab turns the output mode to Edges: one render
    EXPECT_TRUE(step("click 1005/1020"));
    ASSERT_EQ(renders.size(), 3u);
    EXPECT_EQ(renders[2].inverseEdge, 1);
    EXPECT_EQ(renders[2].outputMode, 2);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(TabPages, LineEdgeTypesDisableReduceSmall) {
  run([&](MyMFCDialog& d) {
    CTabPageSSL& edges = page(d, 2);
    EXPECT_TRUE(step("select 1014 2"));
    renders.clear();
    for (int type = 0; type < 8; ++type) {
      SCOPED_TRACE(type);
      EXPECT_TRUE(step("select 1005/1017 " + std::to_string(type)));
      const bool line = type == 2 || type == 3 || type == 6 || type == 7;
      EXPECT_EQ(edges.itemEnabled(1053), !line);
      EXPECT_EQ(edges.itemEnabled(1054), !line);
      ASSERT_EQ(renders.size(), size_t(type + 1));
      EXPECT_EQ(renders.back().edgeType, type);
    }
    d.EndDialog(ui::kIdOk);
  });
}

// Closes each message box that opens, as a person reads it and clicks OK.
class BoxCloser {
 public:
  BoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) ui::runStep("answer 1");
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};

int boxesSaying(const std::string& text) {
  int n = 0;
  for (const win::MessageBoxCall& c : win::messageBoxHistory()) n += c.text == text;
  return n;
}

// Entries that are no number, typed into an edit that is then left: one
// message each, the focus back in the edit, and the value in force kept.
TEST_F(TabPages, ABadEntryGivesOneMessageAndKeepsTheValueInForce) {
  block.featureBoost = 2.5;
  const char* const entries[] = {"--1", "5e", "1.2.3", ".", ""};
  run([&](MyMFCDialog& d) {
    BoxCloser closer;
    CTabPageSSL& dravel = page(d, 0);
    const CTabPageSSL::Pair* boost = dravel.pairOf("featureBoost");  // 0 to 10: nothing typed here is clamped
    for (const char* typed : entries) {
      SCOPED_TRACE(std::string("typed '") + typed + "'");
      win::clearMessageBoxHistory();
      renders.clear();
      EXPECT_TRUE(step(std::string("type 1004/1042 ") + typed));
      if (!*typed) {
        EXPECT_TRUE(step("key backspace"));
      }
      EXPECT_TRUE(step("focus 1004/1062"));
      for (int i = 0; i < 20; ++i) ui::processEvents();
      EXPECT_EQ(boxesSaying("Please enter a number."), 1);
      EXPECT_EQ(win::messageBoxHistory().size(), 1u);
      // The edit has the focus again (the window's focus once it is active:
      // offscreen, nothing activates it after the box).
      EXPECT_EQ(dravel.window()->focusWidget(), dravel.item(1042));
      EXPECT_EQ(boost->value, 2.5f);
      EXPECT_TRUE(renders.empty());
      EXPECT_EQ(d.params->featureBoost, 2.5);
    }
    // A number then renders with it, and says nothing.
    win::clearMessageBoxHistory();
    EXPECT_TRUE(step("type 1004/1042 4"));
    EXPECT_TRUE(step("focus 1004/1062"));
    EXPECT_TRUE(win::messageBoxHistory().empty());
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0].featureBoost, 4.0);
    d.EndDialog(ui::kIdOk);
  });
}

// Values typed key by key into the boosts (0.2 to 5) are taken as typed,
// under 1 too: a text below the minimum waits until the edit is left, Enter
// is pressed or OK is clicked, and is the minimum then; beyond the maximum
// it is clamped at once. Remove Small (0 to 0.5) clamps 7 at once, as
// before; on OK a text that is no number keeps the dialog open with the
// framework's message.
TEST_F(TabPages, TypedValuesAreTakenAsTypedAndKeptInTheRange) {
  enum End { leave, enter, ok };
  const struct {
    const char* field;
    const char* typed;
    const char* atOnce;  // the text once the keys are in
    End end;
    const char* after;  // the text after a leave or Enter
    double taken;       // rendered (leave, Enter) or in the block after OK; NaN for none
  } cases[] = {
      {"detailsBoost", "0.25", "0.25", ok, nullptr, 0.25},
      {"detailsBoost", "0.75", "0.75", ok, nullptr, 0.75},
      {"detailsBoost", "0.25", "0.25", leave, "0.25", 0.25},
      {"detailsBoost", "0", "0", leave, " 0.20", 0.2},
      {"detailsBoost", "0.1", "0.1", enter, " 0.20", 0.2},
      {"detailsBoost", "0.05", "0.05", ok, nullptr, 0.2},
      {"detailsBoost", "9", " 5.00", leave, " 5.00", 5},
      {"detailsBoost", ".", ".", ok, nullptr, NAN},
      {"saturationBoost", "0.25", "0.25", ok, nullptr, 0.25},
      {"saturationBoost", "0.75", "0.75", ok, nullptr, 0.75},
      {"saturationBoost", "0.3", "0.3", enter, "0.3", 0.3},
      {"saturationBoost", "0", "0", leave, " 0.20", 0.2},
      {"saturationBoost", "-1", "-1", ok, nullptr, 0.2},
      {"saturationBoost", "12", " 5.00", ok, nullptr, 5},
      {"saturationBoost", "-", "-", ok, nullptr, NAN},
      {"removeSmall", "7", " 0.50", leave, " 0.50", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " typed '" + c.typed + "', then " +
                 (c.end == ok ? "OK" : c.end == enter ? "Enter" : "left"));
    const ParamInfo& info = *findParamByName(c.field);
    const std::string pageId = std::to_string(info.page);
    const int tab = info.page == kPageDravel ? 0 : info.page == kPageAdjust ? 1 : 2;
    block = defaults();
    renders.clear();
    win::clearMessageBoxHistory();
    run([&](MyMFCDialog& d) {
      BoxCloser closer;
      const CTabPageSSL::Pair& pair = *page(d, tab).pairOf(c.field);
      EXPECT_TRUE(step("select 1014 " + std::to_string(tab)));
      EXPECT_TRUE(step("type " + pageId + "/" + std::to_string(info.editId) + " " + c.typed));
      EXPECT_EQ(pair.edit.text(), c.atOnce);
      EXPECT_TRUE(renders.empty());
      if (c.end == ok) {
        EXPECT_TRUE(step("click 1"));
        for (int i = 0; i < 20; ++i) ui::processEvents();
        return;
      }
      // Another of the page's edits takes the focus.
      const int other = info.page == kPageAdjust ? 1044 : 1062;
      EXPECT_TRUE(step(c.end == leave ? "focus " + pageId + "/" + std::to_string(other) : "key enter"));
      EXPECT_EQ(pair.edit.text(), c.after);
      EXPECT_EQ(pair.slider.pos(), pair.edit.positionOfValue(std::atof(c.after)));
      ASSERT_EQ(renders.size(), 1u);
      EXPECT_DOUBLE_EQ(getParam(renders[0], info), c.taken);
      d.EndDialog(ui::kIdOk);
    });
    if (std::isnan(c.taken)) {
      EXPECT_EQ(boxesSaying("Please enter a number."), 1);
      EXPECT_EQ(getParam(block, info), info.defaultValue);  // nothing taken from the box
    } else {
      EXPECT_EQ(boxesSaying("Please enter a number."), 0);
      EXPECT_DOUBLE_EQ(getParam(block, info), c.taken);
    }
  }
}

TEST_F(TabPages, EnterInAnEditAppliesItsValueAndEscapeDoesNothing) {
  run([&](MyMFCDialog& d) {
    CTabPageSSL& dravel = page(d, 0);
    const struct {
      const char* key;
      const char* typed;
    } enters[] = {{"key enter", "0.25"}, {"key return", "0.5"}};
    for (const auto& e : enters) {
      SCOPED_TRACE(e.key);
      EXPECT_TRUE(step(std::string("type 1004/1040 ") + e.typed));
      renders.clear();
      EXPECT_TRUE(step(e.key));
      ASSERT_EQ(renders.size(), 1u);
      EXPECT_EQ(renders[0].dravelSize, double(float(std::atof(e.typed))));
      EXPECT_TRUE(d.running());
      EXPECT_EQ(d.focusedItem(), 0);  // the focus is in the page
      EXPECT_EQ(dravel.focusedItem(), 1040);
    }
    // Escape in an edit, and Enter elsewhere in a page, do nothing.
    const std::pair<const char*, const char*> others[] = {{"type 1004/1040 0.75", "key escape"},
                                                          {"focus 1004/1039", "key enter"}};
    for (const auto& [before, key] : others) {
      SCOPED_TRACE(key);
      EXPECT_TRUE(step(before));
      renders.clear();
      EXPECT_TRUE(step(key));
      EXPECT_TRUE(renders.empty());
      EXPECT_TRUE(d.running());
    }
    d.EndDialog(ui::kIdOk);
  });
  EXPECT_EQ(win::messageBoxHistory().size(), 2u);  // the two install-path messages only
}

TEST_F(TabPages, KeysInsideAPage) {
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(step("type 1004/1040 0.5"));
    EXPECT_TRUE(step("keydown space"));
    EXPECT_TRUE(d.holdButton.held);
    EXPECT_TRUE(step("keyup space"));
    EXPECT_FALSE(d.holdButton.held);
    EXPECT_EQ(page(d, 0).itemText(1040), "0.5");  // the blank was not typed
    // A minus in an edit is a sign; Ctrl+minus zooms out, in an edit too.
    EXPECT_TRUE(step("select 1014 1"));
    EXPECT_TRUE(step("type 1006/1046 -0.25"));
    EXPECT_EQ(page(d, 1).itemText(1046), "-0.25");
    EXPECT_EQ(page(d, 1).pairOf("brightness")->slider.pos(), 750);
    EXPECT_TRUE(step("key ctrl+minus"));
    EXPECT_EQ(page(d, 1).itemText(1046), "-0.25");
    // Alt+1 takes a snapshot from inside the page (the block follows the
    // controls only at a render: none yet).
    EXPECT_TRUE(step("key alt+1"));
    EXPECT_TRUE(d.snapshot1.valid);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(TabPages, ResetTabOnAdjustResetsOnlyItsFourValues) {
  // Values a float holds exactly, so the exchange keeps every byte.
  const double values[] = {0.25, 2.5, 0.75, 3.5, 0.5, 0.125, 0.625, -0.5, 2.25, 3.0, 4.5, 4.25, 0.875, 37, 0.375, 7.5};
  FilterParams start = defaults();
  size_t k = 0;
  for (const ParamInfo& info : kParamTable)
    if (info.kind == ParamKind::Real) setParam(start, info, values[k++]);
  start.colorSpace = 1;
  start.edgeType = 5;
  start.inverseEdge = 1;
  block = start;
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(step("select 1014 1"));
    EXPECT_TRUE(step("click 1020"));
    d.EndDialog(ui::kIdOk);
  });
  ASSERT_FALSE(renders.empty());
  FilterParams want = start;
  want.contrast = 1, want.brightness = 0, want.saturation = 1, want.saturationBoost = 1;
  EXPECT_EQ(std::memcmp(&renders.back(), &want, sizeof want), 0);
  EXPECT_EQ(std::memcmp(&block, &want, sizeof want), 0);
}

TEST_F(TabPages, ResetAllRendersOnceWithTheDefaultsAsFloats) {
  block.dravelSize = 0.5, block.contrast = 3, block.edgeType = 6, block.colorSpace = 1, block.outputMode = 1;
  run([&](MyMFCDialog& d) {
    EXPECT_TRUE(step("key ctrl+alt+r"));
    d.EndDialog(ui::kIdOk);
  });
  ASSERT_EQ(renders.size(), 1u);
  FilterParams want = asFloats(defaults());
  want.outputMode = 1;  // the mode is the dialog's, not a page's
  EXPECT_EQ(std::memcmp(&renders[0], &want, sizeof want), 0);
  EXPECT_EQ(renders[0].detailsSize, 0.2);  // its float's shortest decimal
}

TEST_F(TabPages, PopupHelpOfEachPageFollowsThePreference) {
  run([&](MyMFCDialog& d) {
    EXPECT_EQ(page(d, 0).tooltip.tip.toolCount(), 15);
    EXPECT_EQ(page(d, 1).tooltip.tip.toolCount(), 8);
    EXPECT_EQ(page(d, 2).tooltip.tip.toolCount(), 12);
    EXPECT_EQ(page(d, 0).tooltip.tip.toolText(1039), page(d, 0).tooltip.tip.toolText(1040));
    EXPECT_EQ(page(d, 0).tooltip.tip.toolText(1040),
              "Dravel image by removing features with size smaller than this number.");
    EXPECT_EQ(page(d, 1).tooltip.tip.toolText(1048), "Increase or decrease color saturaton");
    EXPECT_EQ(page(d, 2).tooltip.tip.toolText(1020), "Check to extract edge on a black background");
    ui::setScript("choose 32776; click 1020; click 1");  // popup help off
    EXPECT_TRUE(step("click 4"));
    for (int tab = 0; tab < 3; ++tab) EXPECT_EQ(page(d, tab).tooltip.tip.toolCount(), 0);
    ui::setScript("choose 32776; click 1020; click 1");  // and on again, not doubled
    EXPECT_TRUE(step("click 4"));
    EXPECT_EQ(page(d, 0).tooltip.tip.toolCount(), 15);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(TabPages, AnOutsideOutputModeIsShownClamped) {
  run([&](MyMFCDialog& d) {
    block.outputMode = 9;
    d.ParamsToControls();
    d.UpdateAllData(false);
    EXPECT_EQ(d.itemChecked(kIdcEdges), 1);
    block.outputMode = -4;
    d.ParamsToControls();
    d.UpdateAllData(false);
    EXPECT_EQ(d.itemChecked(kIdcCombine), 1);
    EXPECT_TRUE(step("click 1"));
  });
  EXPECT_EQ(block.outputMode, 0);
}

TEST_F(TabPages, TheDialogHasItsIcon) {
  ensureDialogResources();  // also when the test runs alone
  const ui::IconResource* icon = ui::findIconResource(kIconMain);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, kIconSize);
  // A round picture: clear corners, an opaque middle.
  EXPECT_EQ(icon->argb.front() >> 24, 0u);
  EXPECT_EQ(icon->argb[size_t(kIconSize / 2) * kIconSize + kIconSize / 2] >> 24, 0xFFu);
  run([&](MyMFCDialog& d) {
    EXPECT_FALSE(d.window()->windowIcon().isNull());
    d.EndDialog(ui::kIdOk);
  });
}

// Every one of the twenty parameters set from the dialog, and the final run
// made with them.
TEST_F(TabPages, EveryParameterIsSetFromTheDialogAndOkRunsWithIt) {
  FilterParams want = defaults();
  std::string steps;
  const char* tabOf[] = {"", "select 1014 0", "select 1014 2", "select 1014 1"};  // by page 1004, 1005, 1006
  for (const ParamInfo& info : kParamTable) {
    if (info.kind != ParamKind::Real) continue;
    // A value of the edit's own precision, away from the default.
    const double v = info.minValue + 0.37 * (info.maxValue - info.minValue);
    char text[32];
    std::snprintf(text, sizeof text, info.maxValue - info.minValue >= 100 ? "%.0f" : "%.2f", v);
    steps += std::string(tabOf[info.page - kPageDravel + 1]) + "; type " + std::to_string(info.page) + "/" +
             std::to_string(info.editId) + " " + text + "; ";
    setParam(want, info, double(float(std::atof(text))));
  }
  steps += "select 1014 0; select 1004/1017 1; select 1014 2; select 1005/1017 4; click 1005/1020; click 1018; click 1";
  want.colorSpace = 1, want.edgeType = 4, want.inverseEdge = 1, want.outputMode = 1;
  host::HostImage picture = host::HostImage::make(20, 14, 3, 8);
  for (size_t i = 0; i < picture.data.size(); ++i) picture.data[i] = uint8_t((i * 37 + i / 5) % 253);
  host::FilterHost h(picture);
  h.setScript({}, host::kPlayDialogDisplay);
  ui::setScript(steps);
  host::FilterHost::RunResult rr = h.run(&PluginMain);
  ASSERT_EQ(rr.code, 0) << h.errorText();
  EXPECT_EQ(h.image().data, kltest::referenceRun(h.source(), {0, 0, 14, 20}, want).data);
}

}  // namespace
