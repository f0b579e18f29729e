// The shipped preset files: each one lists its look, reads back to the
// values chosen for it, is marked shipped, and is what writing the look
// anew gives byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_file.h"
#include "tests/plugin/xml/xml_testing.h"
#include "tools/presets/shipped_looks.h"

namespace {

// The .kpp files are read from the source tree, so these tests check the files kept beside the
// plug-in's code.
const std::string kShippedFolder = std::string(KL_SOURCE_DIR) + "/plugin/presets";

// Load must return exactly the number of looks, so the folder may hold no preset file that
// shippedLooks does not list, and there must be at least eight looks.
TEST(ShippedPresets, EachLookIsListedShippedAndReadsBackToItsValues) {
  plugin::CPresetCatalog catalog;
  const auto& looks = presets::shippedLooks();
  ASSERT_GE(looks.size(), 8u);
  ASSERT_EQ(catalog.Load(kShippedFolder.c_str(), plugin::kPresetProductName), int(looks.size()));
  for (const presets::ShippedLook& look : looks) {
    SCOPED_TRACE(look.name);
    const int i = catalog.FindByName(look.name);
    ASSERT_GE(i, 0);
    EXPECT_EQ(catalog.fileOf(i), std::string(look.name) + ".kpp");
    EXPECT_FALSE(plugin::isUserPreset(catalog, i));
    // Start from values unlike the look's, so every attribute must be there.
    plugin::FilterParams read;
    std::memset(&read, 0, sizeof read);
    read.detailsBoost = 4.321;
    read.reduceWeak = 99;
    // readPreset must return 1, and then every entry of kParamTable is compared through getParam,
    // so a parameter added to the table is checked without changing this test.
    ASSERT_EQ(plugin::readPreset(catalog, i, read), 1);
    const plugin::FilterParams chosen = presets::valuesOf(look);
    for (const plugin::ParamInfo& info : plugin::kParamTable)
      EXPECT_EQ(plugin::getParam(read, info), plugin::getParam(chosen, info)) << info.field;
  }
}

// memcmp compares the whole FilterParams byte for byte. Each look is compared once with every
// later look, which gives n(n-1)/2 pairs, for example 28 for eight looks.
TEST(ShippedPresets, LooksDifferFromEachOtherAndFromTheDefaults) {
  plugin::FilterParams defaults;
  plugin::setDefaults(defaults);
  const auto& looks = presets::shippedLooks();
  for (size_t a = 0; a < looks.size(); ++a) {
    const plugin::FilterParams pa = presets::valuesOf(looks[a]);
    EXPECT_NE(std::memcmp(&pa, &defaults, sizeof pa), 0) << looks[a].name;
    for (size_t b = a + 1; b < looks.size(); ++b) {
      const plugin::FilterParams pb = presets::valuesOf(looks[b]);
      EXPECT_NE(std::memcmp(&pa, &pb, sizeof pa), 0) << looks[a].name << " " << looks[b].name;
    }
    // Every setting a look lists must name a parameter that findParamByName knows, and its value
    // must already lie in range, since clampParamValue has to give it back unchanged.
    for (const auto& [field, value] : looks[a].settings) {
      const plugin::ParamInfo* info = plugin::findParamByName(field);
      ASSERT_NE(info, nullptr) << field;
      EXPECT_EQ(plugin::clampParamValue(*info, value), value) << looks[a].name << " " << field;
    }
  }
}

// Each look is written into a fresh temporary folder and compared with the shipped file of the
// same name, so writeShippedLook must reproduce the shipped bytes exactly.
TEST(ShippedPresets, TheFilesAreWhatWritingTheLooksGives) {
  xmltest::Folder dir;
  for (const presets::ShippedLook& look : presets::shippedLooks()) {
    SCOPED_TRACE(look.name);
    ASSERT_TRUE(presets::writeShippedLook(dir.path(), look));
    const std::string file = std::string("/") + look.name + ".kpp";
    EXPECT_EQ(xmltest::readFile(dir.path() + file), xmltest::readFile(kShippedFolder + file));
  }
}

TEST(ShippedPresets, SavingUnderAShippedNameLeavesTheFile) {
  xmltest::Folder dir;
  const presets::ShippedLook& look = presets::shippedLooks().front();
  ASSERT_TRUE(presets::writeShippedLook(dir.path(), look));
  const std::string path = dir.path() + "/" + look.name + ".kpp";
  const std::string before = xmltest::readFile(path);
  plugin::FilterParams p;
  plugin::setDefaults(p);
  // writePreset returns -1 when the path holds a shipped look, and the file's bytes must stay as
  // writeShippedLook made them.
  EXPECT_EQ(plugin::writePreset(path.c_str(), look.name, "mine", "User", p), -1);
  EXPECT_EQ(xmltest::readFile(path), before);
}

}  // namespace
