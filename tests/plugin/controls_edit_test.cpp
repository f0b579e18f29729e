// The parameter controls: a smart edit and its linked slider for every real
// parameter of the table, on a test dialog that holds all eighteen pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "plugin/core/filter_params.h"
#include "plugin/dialog/controls_edit.h"
#include "tests/platform/ui/test_dialog.h"

namespace {

using namespace plugin;
using kltest::runModal;

constexpr int kPairs = 9201, kVertical = 9202;

struct Pair {
  const ParamInfo* info;
  CSmartEdit edit;
  CLinkSlider slider;
};

// One dialog with the slider and edit of every real parameter, at the ids
// of the parameter table.
class PairsDialog : public ui::Dialog {
 public:
  PairsDialog() : ui::Dialog(kPairs) {
    for (const ParamInfo& p : kParamTable)
      if (p.kind == ParamKind::Real) pairs.emplace_back(new Pair{&p, {}, {}});
  }
  std::vector<std::unique_ptr<Pair>> pairs;
  Pair& pair(const char* field) {
    for (auto& p : pairs)
      if (std::string(p->info->field) == field) return *p;
    throw std::runtime_error(field);
  }

 protected:
  void DoDataExchange(ui::DataExchange& dx) override {
    for (auto& p : pairs) {
      dx.control(p->info->editId, p->edit);
      dx.control(p->info->controlId, p->slider);
    }
  }
  bool OnInitDialog() override {
    UpdateData(false);
    for (auto& p : pairs) {
      EXPECT_TRUE(p->edit.AttachSlider(*this, p->info->controlId));
      EXPECT_TRUE(p->edit.SetParams(p->info->minValue, p->info->maxValue, 3, p->info->displayFormat));
      p->edit.SetValue(p->info->defaultValue);
    }
    return true;
  }
};

class ParamControls : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::DialogTemplate d;
    d.id = kPairs;
    d.width = 400;
    d.height = 20 + 16 * 18;
    d.controls.push_back({ui::kIdOk, ui::ControlKind::DefPushButton, "OK", 340, 4, 50, 14, ui::kStyleNone});
    int row = 0;
    for (const ParamInfo& p : kParamTable) {
      if (p.kind != ParamKind::Real) continue;
      d.controls.push_back({p.controlId, ui::ControlKind::Slider, "", 4, 4 + 16 * row, 90, 12, ui::kStyleNoTicks});
      d.controls.push_back({p.editId, ui::ControlKind::Edit, "", 100, 4 + 16 * row, 24, 12, ui::kStyleCenter});
      ++row;
    }
    ui::addDialogResource(d);
    ui::addDialogResource({kVertical, "", 100, 100, "", 8, ui::kDialogNone,
                           {{1, ui::ControlKind::Slider, "", 4, 4, 12, 90, ui::kStyleVertical},
                            {2, ui::ControlKind::Edit, "", 30, 4, 40, 12, ui::kStyleNone}}});
  }
  void SetUp() override {
    ui::setScript("");
    ui::clearScriptErrors();
  }
};

// (range x 10^(d + 1) + 0.49) truncated, d the format's precision digit.
int expectedSteps(const ParamInfo& p) {
  const std::string f = p.displayFormat;
  const int digit = f[f.size() - 2] - '0';
  return int((p.maxValue - p.minValue) * std::pow(10.0, digit + 1) + 0.49);
}

TEST_F(ParamControls, SlidersDivideTheRangeByTheFormatsPrecision) {
  PairsDialog dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    for (auto& p : dlg.pairs) {
      SCOPED_TRACE(p->info->field);
      const int steps = expectedSteps(*p->info);
      EXPECT_EQ(p->edit.steps(), steps);
      EXPECT_EQ(p->slider.rangeMin(), 0);
      EXPECT_EQ(p->slider.rangeMax(), steps);
      EXPECT_EQ(p->slider.lineSize(), 10);
      EXPECT_EQ(p->slider.pageSize(), std::max(steps / 10, 20));
      EXPECT_EQ(p->slider.ticFreq(), 10);
      EXPECT_EQ(p->edit.allowedMask(), 0x04u);
      EXPECT_TRUE(p->edit.realMode());
    }
    // The figures the table's ranges and formats give.
    const std::pair<const char*, int> known[] = {
        {"dravelSize", 1000},     {"featureBoost", 1000}, {"reduceWeak", 1000},     {"removeSmall", 500},
        {"detailsStrength", 2000}, {"brightness", 2000},   {"contrast", 4000},       {"saturation", 4000},
        {"detailsBoost", 4800},   {"saturationBoost", 4800}, {"edgeStrength", 5000}, {"fattenEdge", 1000},
    };
    for (const auto& [field, steps] : known) EXPECT_EQ(dlg.pair(field).edit.steps(), steps) << field;
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(ParamControls, PositionsAndValuesMapBothWays) {
  PairsDialog dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    for (auto& p : dlg.pairs) {
      SCOPED_TRACE(p->info->field);
      const CSmartEdit& e = p->edit;
      const double range = p->info->maxValue - p->info->minValue;
      for (int pos = 0; pos < e.steps(); ++pos) {
        // Each position shows the middle of its step.
        const double v = e.valueOfPosition(pos);
        ASSERT_DOUBLE_EQ(v, (pos + 0.5) * range / e.steps() + p->info->minValue);
        ASSERT_GT(v, p->info->minValue);
        ASSERT_LT(v, p->info->maxValue);
        ASSERT_EQ(e.positionOfValue(v), pos);
      }
      EXPECT_EQ(e.positionOfValue(p->info->minValue), 0);
      EXPECT_EQ(e.positionOfValue(p->info->maxValue), e.steps());
    }
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(ParamControls, CharacterClasses) {
  const struct {
    char32_t ch;
    unsigned bits;
  } cases[] = {{'\b', 0xFF}, {0x1F, 0xFF}, {'0', 0x55}, {'9', 0x55}, {'E', 0x46}, {'e', 0x46}, {'X', 0x42},
               {'x', 0x42},  {'A', 0x42},  {'f', 0x42}, {'G', 0x02}, {'z', 0x02}, {'-', 0x14}, {'.', 0x04},
               {'_', 0x28},  {'+', 0x08},  {' ', 0x08}, {',', 0x08}};
  for (const auto& c : cases) EXPECT_EQ(CSmartEdit::CharClass(c.ch), c.bits) << uint32_t(c.ch);
  // The real-number mask lets through digits, 'e', 'E', '-', '.' and control keys.
  std::string passed;
  for (char32_t ch = 0x20; ch < 0x7F; ++ch)
    if (CSmartEdit::CharClass(ch) & CSmartEdit::kRealClasses) passed.push_back(char(ch));
  EXPECT_EQ(passed, "-.0123456789Ee");
}

TEST_F(ParamControls, TypingKeepsTheCharactersOfANumberAndTheRange) {
  PairsDialog dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    Pair& size = dlg.pair("dravelSize");
    Pair& small = dlg.pair("removeSmall");
    EXPECT_EQ(size.edit.text(), " 0.00");
    EXPECT_TRUE(ui::runStep("type 1040 abc"));
    EXPECT_EQ(size.edit.text(), " 0.00");  // nothing typed
    EXPECT_TRUE(ui::runStep("type 1040 1e-1"));
    EXPECT_EQ(size.edit.text(), "1e-1");
    EXPECT_DOUBLE_EQ(size.edit.value(), 0.1);
    EXPECT_EQ(size.slider.pos(), 100);
    // Above the range: replaced at once by the largest value, slider at its end.
    EXPECT_TRUE(ui::runStep("type 1068 7"));
    EXPECT_EQ(small.edit.text(), " 0.50");
    EXPECT_EQ(small.slider.pos(), 500);
    // Below the range, the same at the other end.
    EXPECT_TRUE(ui::runStep("type 1068 -3"));
    EXPECT_EQ(small.edit.text(), " 0.00");
    EXPECT_EQ(small.slider.pos(), 0);
    d.EndDialog(ui::kIdOk);
  });
}

// The two boosts (0.2 to 5) read below their minimum on the way to a value
// under 1: such a text waits as typed, the slider where it was, until the
// value is taken (settleText), when it becomes the minimum. Above the
// maximum is clamped at once, as in every box; a comma is not typed.
TEST_F(ParamControls, ABoxAboveZeroLetsATextBelowItsMinimumWaitUntilItIsTaken) {
  const struct {
    const char* typed;
    const char* shown;    // after the last key
    bool sliderFollows;   // else it stays where it was
    const char* settled;  // after settleText
  } cases[] = {
      {"0.25", "0.25", true, "0.25"},   {"0.75", "0.75", true, "0.75"}, {"0.2", "0.2", true, "0.2"},
      {".5", ".5", true, ".5"},         {"4.99", "4.99", true, "4.99"}, {"0", "0", false, " 0.20"},
      {"0.1", "0.1", false, " 0.20"},   {"1e-1", "1e-1", false, " 0.20"}, {"-3", "-3", false, " 0.20"},
      {"0.", "0.", false, " 0.20"},     {"7", " 5.00", true, " 5.00"},  {"50", " 5.00", true, " 5.00"},
      {"0,3", "03", true, "03"},
      // No number: left as it is for the data exchange's message.
      {".", ".", false, "."},           {"-", "-", false, "-"},
  };
  PairsDialog dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    for (const char* field : {"detailsBoost", "saturationBoost"}) {
      Pair& boost = dlg.pair(field);
      const std::string edit = std::to_string(boost.info->editId);
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(field) + " typed '" + c.typed + "'");
        ASSERT_TRUE(boost.edit.SetValue(1));
        const int before = boost.slider.pos();
        ASSERT_EQ(before, boost.edit.positionOfValue(1));
        EXPECT_TRUE(ui::runStep("type " + edit + " " + c.typed));
        EXPECT_EQ(boost.edit.text(), c.shown);
        const int followed = boost.edit.positionOfValue(std::clamp(std::atof(c.shown), 0.2, 5.0));
        EXPECT_EQ(boost.slider.pos(), c.sliderFollows ? followed : before);
        const bool waited = std::string(c.settled) != c.shown;
        EXPECT_EQ(boost.edit.settleText(), waited);
        EXPECT_EQ(boost.edit.text(), c.settled);
        if (waited) {
          EXPECT_EQ(boost.slider.pos(), 0);
          EXPECT_DOUBLE_EQ(std::atof(boost.edit.text().c_str()), 0.2);
        }
      }
    }
    // A box whose minimum is zero or below clamps at once, as it always has,
    // and has nothing waiting.
    for (const char* field : {"removeSmall", "brightness"}) {
      Pair& p = dlg.pair(field);
      SCOPED_TRACE(field);
      EXPECT_TRUE(ui::runStep("type " + std::to_string(p.info->editId) + " -3"));
      EXPECT_EQ(p.edit.text(), field == std::string("removeSmall") ? " 0.00" : "-1.00");
      EXPECT_EQ(p.slider.pos(), 0);
      EXPECT_FALSE(p.edit.settleText());
    }
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(ParamControls, SliderPositionsShowTheMiddleOfTheirStep) {
  PairsDialog dlg;
  ui::setScript("");
  runModal(dlg, [&](ui::Dialog& d) {
    Pair& size = dlg.pair("dravelSize");
    // The drag shows the position's value; the edit's text then reads back
    // as the number shown.
    EXPECT_TRUE(ui::runStep("drag 1039 999"));
    EXPECT_EQ(size.edit.text(), " 1.00");
    EXPECT_DOUBLE_EQ(size.edit.valueOfPosition(999), 0.9995);
    EXPECT_EQ(size.edit.lastPosition(), 999);  // the release carried the dragged position
    EXPECT_DOUBLE_EQ(size.edit.value(), 1.0);
    EXPECT_EQ(size.slider.pos(), 1000);
    EXPECT_TRUE(ui::runStep("drag 1039 0"));
    EXPECT_EQ(size.edit.text(), " 0.00");
    EXPECT_DOUBLE_EQ(size.edit.valueOfPosition(0), 0.0005);
    EXPECT_EQ(size.edit.lastPosition(), 0);
    // A line down from 0 is 10 steps: 0.0105 shown with two decimals.
    EXPECT_TRUE(ui::runStep("slide 1039 linedown"));
    EXPECT_EQ(size.slider.pos(), 10);
    EXPECT_EQ(size.edit.text(), " 0.01");
    EXPECT_TRUE(ui::runStep("slide 1039 end"));
    EXPECT_EQ(size.edit.text(), " 1.00");
    EXPECT_EQ(size.edit.lastPosition(), 1000);
    // Reduce Weak shows no decimals.
    EXPECT_TRUE(ui::runStep("drag 1051 123"));
    EXPECT_EQ(dlg.pair("reduceWeak").edit.text(), "   12");
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(ParamControls, SetValueTakesOnlyValuesInTheRange) {
  PairsDialog dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    CSmartEdit& e = dlg.pair("dravelSize").edit;
    EXPECT_TRUE(e.SetValue(1.0009));
    EXPECT_EQ(e.text(), " 1.00");
    EXPECT_EQ(dlg.pair("dravelSize").slider.pos(), 1000);
    EXPECT_FALSE(e.SetValue(1.002));
    EXPECT_EQ(e.text(), " 1.00");
    EXPECT_TRUE(e.SetValue(-0.0009));
    EXPECT_FALSE(e.SetValue(-0.0011));
    EXPECT_FALSE(e.SetValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(dlg.pair("brightness").edit.SetValue(-0.5));
    EXPECT_EQ(dlg.pair("brightness").edit.text(), "-0.50");
    EXPECT_EQ(dlg.pair("brightness").slider.pos(), 500);
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(ParamControls, SetParamsRefusesWhatItCannotShow) {
  PairsDialog dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    const struct {
      double min, max;
      const char* format;
    } bad[] = {{0, 1, "%s"},   {0, 1, "%d"},    {0, 1, "%5.2f%n"}, {0, 1, "%5.2f %f"}, {0, 1, nullptr},
               {1, 1, "%5.2f"}, {2, 1, "%5.2f"}, {0, std::numeric_limits<double>::infinity(), "%5.2f"},
               {std::numeric_limits<double>::quiet_NaN(), 1, "%5.2f"}};
    for (const auto& b : bad) {
      CSmartEdit e;
      EXPECT_FALSE(e.SetParams(b.min, b.max, 3, b.format)) << (b.format ? b.format : "null");
      EXPECT_FALSE(e.realMode());
      EXPECT_EQ(e.allowedMask(), CSmartEdit::kAllClasses);
    }
    CSmartEdit ok;
    EXPECT_TRUE(ok.SetParams(0, 1, 3, "value %.3f%%"));
    EXPECT_EQ(ok.steps(), 1000);  // the character before the last is no digit
    d.EndDialog(ui::kIdOk);
  });
}

TEST_F(ParamControls, IntegerModeAndVerticalSliders) {
  struct Vertical : ui::Dialog {
    Vertical() : ui::Dialog(kVertical) {}
    CSmartEdit edit;
    CLinkSlider slider;
    void DoDataExchange(ui::DataExchange& dx) override {
      dx.control(2, edit);
      dx.control(1, slider);
    }
  } dlg;
  runModal(dlg, [&](ui::Dialog& d) {
    d.UpdateData(false);
    ASSERT_TRUE(dlg.edit.AttachSlider(d, 1));
    EXPECT_FALSE(dlg.edit.AttachSlider(d, 2));  // an edit is no slider
    EXPECT_TRUE(dlg.slider.reversed());
    dlg.slider.setRange(0, 1000);
    dlg.slider.setPageSize(100);
    // Integer mode: the text is the position, clamped to the steps.
    EXPECT_TRUE(ui::runStep("type 2 2000"));
    EXPECT_EQ(dlg.edit.text(), "1000");
    EXPECT_EQ(dlg.slider.pos(), 0);  // reversed: position 1000 is the slider's top
    EXPECT_TRUE(ui::runStep("type 2 250"));
    EXPECT_EQ(dlg.slider.pos(), 750);
    // A page down on the vertical slider passes minimum + maximum - position.
    EXPECT_TRUE(ui::runStep("slide 1 pagedown"));
    EXPECT_EQ(dlg.slider.pos(), 850);
    EXPECT_EQ(dlg.edit.text(), "150");
    d.EndDialog(ui::kIdOk);
  });
}

}  // namespace
