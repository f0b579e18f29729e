// The settings text: which parameters it lists, how, and in what order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "plugin/core/filter_params.h"
#include "tests/plugin/params_testing.h"
#include "plugin/core/settings_text.h"

namespace {

using paramtest::defaults;
using paramtest::info;
using plugin::FilterParams;

// Every output starts with these two lines, each ended by CRLF.
const std::string kHead =
    "==== Kelvane Dravel V2.0.3 Settings ====\r\n"
    "http://www.kelvanestudio.example/kelvanedravel2/\r\n";
// Every output ends with this line followed by an empty line.
const std::string kTail = "(Parameters not shown are at default values)\r\n\r\n";

// With every field at its default, no group or parameter line appears.
TEST(SettingsText, DefaultsGiveOnlyTheHeaderAndTheLastLine) {
  EXPECT_EQ(plugin::formatSettingsText(defaults()), kHead + kTail);
}

// One field changed at a time: its group heading and its line, as the
// label table gives them.
TEST(SettingsText, EveryFieldHasItsLabelAndFormat) {
  // One case: the field name to look up, the value to set, and the group heading and line expected
  // for it.
  struct Case {
    const char* field;
    double value;
    const char* heading;
    const char* line;
  };
  const Case cases[] = {
      {"outputMode", 2, "--Overall--", "Output: 2"},
      {"colorSpace", 1, "--Dravel tab--", "Colorspace: 1"},
      {"dravelSize", 0.5, "--Dravel tab--", "Dravel Size:  0.50"},
      {"featureBoost", 7.25, "--Dravel tab--", "Feature Boost:   7.2"},
      {"detailsStrength", 1.5, "--Dravel tab--", "Details Strength:  1.50"},
      {"detailsBoost", 2.346, "--Dravel tab--", "Details Boost:  2.35"},
      {"detailsSize", 0.9, "--Dravel tab--", "Details Size:  0.90"},
      {"removeSmall", 0.25, "--Dravel tab--", "Remove Small:  0.25"},
      {"removeWeak", 0.75, "--Dravel tab--", "Remove Weak:  0.75"},
      {"contrast", 2, "--Adjust tab--", "Constrast:  2.00"},
      {"brightness", -0.5, "--Adjust tab--", "Brightness: -0.50"},
      {"saturation", 3.5, "--Adjust tab--", "Saturation:  3.50"},
      {"saturationBoost", 4, "--Adjust tab--", "Saturation Boost:  4.00"},
      {"edgeType", 7, "--Edges tab--", "Edge Type: 7"},
      {"inverseEdge", 1, "--Edges tab--", "Inverse Edge Color: 1"},
      {"edgeStrength", 5, "--Edges tab--", "Edge Strength:  5.00"},
      {"dravelEdge", 0.1, "--Edges tab--", "Dravel Edge:  0.10"},
      {"reduceWeak", 12.3, "--Edges tab--", "Reduce Weak: 12.30"},  // two decimals, unlike its edit
      {"reduceSmall", 0.6, "--Edges tab--", "Reduce Small:  0.60"},
      {"fattenEdge", 10, "--Edges tab--", "Fatten Edge:  10.0"},
  };
  // Each case changes one field from the defaults. The expected text is the header, the heading,
  // the line indented by four spaces, and the tail; for example, featureBoost 7.25 is printed with
  // one decimal as 7.2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    FilterParams p = defaults();
    plugin::setParam(p, info(c.field), c.value);
    EXPECT_EQ(plugin::formatSettingsText(p), kHead + c.heading + "\r\n    " + c.line + "\r\n" + kTail);
  }
}

// Fields are set out of table order, yet the output follows the group order Overall, Dravel tab,
// Adjust tab, Edges tab and the table's order inside each group: contrast before brightness, edge
// type before fatten edge. Saturation 0 is listed because it differs from its default.
TEST(SettingsText, GroupsAndLinesKeepTheirOrder) {
  FilterParams p = defaults();
  p.fattenEdge = 2;
  p.edgeType = 3;
  p.saturation = 0;
  p.brightness = 0.25;
  p.contrast = 1.5;
  p.removeWeak = 0.5;
  p.colorSpace = 1;
  p.outputMode = 1;
  EXPECT_EQ(plugin::formatSettingsText(p), kHead +
                                               "--Overall--\r\n    Output: 1\r\n"
                                               "--Dravel tab--\r\n    Colorspace: 1\r\n    Remove Weak:  0.50\r\n"
                                               "--Adjust tab--\r\n    Constrast:  1.50\r\n    Brightness:  0.25\r\n"
                                               "    Saturation:  0.00\r\n"
                                               "--Edges tab--\r\n    Edge Type: 3\r\n    Fatten Edge:   2.0\r\n" +
                                               kTail);
}

// -0.004 is within the threshold and is left out; -0.006 is beyond it and is shown rounded to
// -0.01.
TEST(SettingsText, SmallDifferencesAreLeftOut) {
  FilterParams p = defaults();
  p.brightness = -0.004;
  EXPECT_EQ(plugin::formatSettingsText(p), kHead + kTail);
  p.brightness = -0.006;
  EXPECT_EQ(plugin::formatSettingsText(p), kHead + "--Adjust tab--\r\n    Brightness: -0.01\r\n" + kTail);

  // The threshold is the float 0.005 widened (0.004999999888241291), compared strictly.
  struct Case {
    // One case: the field, the value passed to differsFromDefault, and whether it should count as
    // different.
    const char* field;
    double value;
    bool differs;
  };
  // 0.004999999888241291 equals the threshold and does not count because the comparison is strict,
  // while 0.0049999999 is just above it. A NaN value never differs because every comparison with
  // NaN is false.
  const Case cases[] = {
      {"dravelSize", 0.005, true},          {"dravelSize", 0.004999999888241291, false},
      {"dravelSize", 0.0049999999, true},   {"detailsBoost", 1.005, true},
      {"detailsBoost", 0.9951, false},      {"reduceWeak", 10.004, false},
      {"edgeType", 1, true},                {"outputMode", 0, false},
      {"dravelSize", std::nan(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    EXPECT_EQ(plugin::differsFromDefault(info(c.field), c.value), c.differs);
  }
}

// Setting every real parameter to 1e300 makes the full text longer than kSettingsTextCapacity.
// GetSettingsText must return the buffer itself, holding the first capacity-1 characters followed
// by the terminator.
TEST(SettingsText, TheBufferIsNeverOverrun) {
  // Values far outside the ranges (a scripted block) make very long lines.
  FilterParams p = defaults();
  for (const plugin::ParamInfo& i : plugin::kParamTable)
    if (i.kind == plugin::ParamKind::Real) plugin::setParam(p, i, 1e300);
  const std::string whole = plugin::formatSettingsText(p);
  ASSERT_GT(whole.size(), plugin::kSettingsTextCapacity);

  // The buffer has 16 extra '#' bytes past the capacity. They must come back untouched, showing
  // nothing was written beyond the capacity.
  std::string buffer(plugin::kSettingsTextCapacity + 16, '#');
  const char* text = plugin::GetSettingsText(p, &buffer[0], plugin::kSettingsTextCapacity);
  EXPECT_EQ(text, buffer.c_str());
  EXPECT_EQ(std::strlen(text), plugin::kSettingsTextCapacity - 1);
  EXPECT_EQ(std::string(text), whole.substr(0, plugin::kSettingsTextCapacity - 1));
  EXPECT_EQ(buffer.substr(plugin::kSettingsTextCapacity), std::string(16, '#'));

  const FilterParams d = defaults();
  EXPECT_EQ(std::string(plugin::GetSettingsText(d, &buffer[0], plugin::kSettingsTextCapacity)), kHead + kTail);
  // With a capacity of 1 only the terminator fits, so the text is empty.
  EXPECT_STREQ(plugin::GetSettingsText(d, &buffer[0], 1), "");
}

}  // namespace
