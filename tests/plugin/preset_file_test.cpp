// Preset files: the value encoding, writing a preset, reading one by the
// file's version, hiding and telling user presets from shipped ones.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_file.h"
#include "tests/plugin/params_testing.h"
#include "tests/plugin/xml/xml_testing.h"

namespace {

using paramtest::defaults;
using paramtest::sameBytes;
using plugin::FilterParams;
using xmltest::readFile;
using xmltest::writeFile;

// Every file these tests build starts with this declaration; tests below show that a file without
// it can be read but not written.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n";

// A preset file holding the given preset elements (each a whole tag) under
// a KelvaneDravel element with the given attributes.
std::string presetFile(const std::string& productAttributes, const std::string& elements) {
  // No Version is added unless productAttributes carries one, so an empty string gives a file with
  // no version.
  return kDecl + "<root>\r\n\t<KelvaneStudio>\r\n\t\t<KelvaneDravel" + productAttributes + ">\r\n" + elements +
         "\t\t</KelvaneDravel>\r\n\t</KelvaneStudio>\r\n</root>\r\n";
}

// Reads preset `name` of a file text into a copy of start.
FilterParams readFrom(const std::string& text, const std::string& name, const FilterParams& start = defaults()) {
  plugin::CXmlDocument doc;
  doc.LoadText(text);
  FilterParams p = start;
  // Reading a preset that is absent from the file also goes through this check, so
  // readPresetValues returns true in that case as well.
  EXPECT_TRUE(plugin::readPresetValues(doc, plugin::kPresetProductName, name, p));
  return p;
}

TEST(PresetFile, ValuesAreStoredAsTruncatedThousandths) {
  struct Case {
    double x;
    int32_t stored;
  };
  const Case cases[] = {
      {0.5, 500},     {0.2, 200},     {0.0005, 0},        {0.0006, 1},   {100, 100000},
      {-0.3, -299},   {-0.5, -499},   {0, 0},             {1, 1000},     {0.0014999, 1},
      {4.9999, 5000}, {std::nan(""), 0}, {1e30, INT32_MAX}, {-1e300, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(plugin::encodePresetValue(c.x), c.stored);
  }
  // The value is taken as the dialog's float, then widened.
  EXPECT_EQ(plugin::encodePresetValue(static_cast<double>(0.1f)), 100);
}

// Only the first character counts: a digit gives its value, so "10.0" is 1. Empty text counts as
// 2, and any other first character, even a space or a minus sign, gives 0.
TEST(PresetFile, TheVersionIsTheFirstCharacter) {
  struct Case {
    const char* text;
    int version;
  };
  const Case cases[] = {{"", 2}, {"2.0.3", 2}, {"1.5", 1}, {"10.0", 1}, {"3", 3}, {"9.9", 9}, {"x", 0}, {" 2", 0},
                        {"-3", 0}};
  for (const Case& c : cases) EXPECT_EQ(plugin::presetFileVersion(c.text), c.version) << c.text;
}

// A new file gets Version 2.0.3 and one element with Mod="1" and Disp="1". Then come the
// description with & and " escaped, the author, and every value in a fixed key order. Reals are
// stored as thousandths: DRSZ 0.5 → 500, LB -0.3 → -299, DT 100 → 100000 and EFTN 0.0006 → 1. SCS,
// DMD and DINV are scaled as well, but OMD is written plain.
TEST(PresetFile, WritingANewPresetCreatesTheFileInItsLayout) {
  xmltest::Folder dir;
  const std::string path = dir / "my_look.kpp";
  FilterParams p = defaults();
  p.outputMode = 1;
  p.colorSpace = 1;
  p.dravelSize = 0.5;
  p.brightness = -0.3;
  p.reduceWeak = 100;
  p.fattenEdge = 0.0006;
  p.edgeType = 5;
  p.inverseEdge = 1;
  EXPECT_EQ(plugin::writePreset(path.c_str(), "my_look", "a & \"b\"", "User", p), 1);
  EXPECT_EQ(readFile(path),
            presetFile(" Version=\"2.0.3\"",
                       "\t\t\t<my_look Mod=\"1\" Disp=\"1\" DESCRIPTION=\"a &amp; &quot;b&quot;\" AUTHOR=\"User\" "
                       "OMD=\"1\" SCS=\"1000\" DRSZ=\"500\" FTBT=\"0\" DTK=\"0\" DTBT=\"1000\" DTLG=\"200\" "
                       "DTSM=\"0\" DTTH=\"100\" DMD=\"5000\" DINV=\"1000\" DT=\"100000\" DS=\"200\" EFTN=\"1\" "
                       "DDRV=\"300\" DK=\"0\" LK=\"1000\" LB=\"-299\" SAT=\"1000\" STBT=\"1000\"/>\r\n"));
}

// The existing element is updated in place. LB, Disp and Mod keep their order, Disp becomes 1, and
// the missing keys are added after them in the fixed order. The Other preset stays byte for byte,
// the Version becomes 2.0.3, and 0.25 is stored as LB="250".
TEST(PresetFile, RewritingKeepsTheAttributeOrderAndOtherPresets) {
  xmltest::Folder dir;
  const std::string path = dir / "set.kpp";
  writeFile(path, presetFile(" Version=\"1.0\"", "\t\t\t<Other Mod=\"0\" Disp=\"1\" LB=\"5\"/>\r\n"
                                                 "\t\t\t<Mine LB=\"7\" Disp=\"0\" Mod=\"1\"/>\r\n"));
  FilterParams p = defaults();
  p.brightness = 0.25;
  EXPECT_EQ(plugin::writePreset(path.c_str(), "Mine", "", "User", p), 1);
  EXPECT_EQ(readFile(path),
            presetFile(" Version=\"2.0.3\"",
                       "\t\t\t<Other Mod=\"0\" Disp=\"1\" LB=\"5\"/>\r\n"
                       "\t\t\t<Mine LB=\"250\" Disp=\"1\" Mod=\"1\" DESCRIPTION=\"\" AUTHOR=\"User\" OMD=\"0\" "
                       "SCS=\"0\" DRSZ=\"0\" FTBT=\"0\" DTK=\"0\" DTBT=\"1000\" DTLG=\"200\" DTSM=\"0\" DTTH=\"100\" "
                       "DMD=\"0\" DINV=\"0\" DT=\"10000\" DS=\"200\" EFTN=\"0\" DDRV=\"300\" DK=\"0\" LK=\"1000\" "
                       "SAT=\"1000\" STBT=\"1000\"/>\r\n"));
}

// Mod="0" marks a shipped preset: writing to it returns -1 and leaves the file unchanged.
TEST(PresetFile, AShippedPresetIsNeverOverwritten) {
  xmltest::Folder dir;
  const std::string path = dir / "shipped.kpp";
  const std::string before = presetFile(" Version=\"2.0.3\"", "\t\t\t<Soft Mod=\"0\" Disp=\"1\" LB=\"5\"/>\r\n");
  writeFile(path, before);
  EXPECT_EQ(plugin::writePreset(path.c_str(), "Soft", "d", "User", defaults()), -1);
  EXPECT_EQ(readFile(path), before);
}

// kPresetNotWritten is returned both for an existing file without a declaration, which is left as
// it was, and for a path inside a folder that does not exist.
TEST(PresetFile, AFileThatCannotBeWrittenIsReported) {
  xmltest::Folder dir;
  const std::string path = dir / "nodecl.kpp";
  const std::string before = "<root><KelvaneStudio><KelvaneDravel><P Mod=\"1\" LB=\"5\"/></KelvaneDravel>"
                             "</KelvaneStudio></root>";  // no declaration: read, never written
  writeFile(path, before);
  EXPECT_EQ(plugin::writePreset(path.c_str(), "P", "", "User", defaults()), plugin::kPresetNotWritten);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(plugin::writePreset((dir / "missing/new.kpp").c_str(), "P", "", "User", defaults()),
            plugin::kPresetNotWritten);
}

// Each refused name makes writePreset return 0, and no file is created.
TEST(PresetFile, NamesThatCannotBeAddressedAreRefused) {
  xmltest::Folder dir;
  const std::string path = dir / "x.kpp";
  for (const std::string& name : {std::string(""), std::string("a\\b"), std::string("a b"), std::string("a/b"),
                                 std::string("!x"), std::string("?x"), std::string("a\"b"), std::string("a>b"),
                                 std::string(300, 'n')}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(plugin::isAddressablePresetName(plugin::kPresetProductName, name));
    EXPECT_EQ(plugin::writePreset(path.c_str(), name.c_str(), "", "User", defaults()), 0);
  }
  EXPECT_FALSE(xmltest::exists(path));
  // The whole section "KelvaneStudio\KelvaneDravel\<name>" holds 255 characters.
  const size_t longest = 255 - std::string("KelvaneStudio\\KelvaneDravel\\").size();
  EXPECT_TRUE(plugin::isAddressablePresetName(plugin::kPresetProductName, std::string(longest, 'n')));
  EXPECT_FALSE(plugin::isAddressablePresetName(plugin::kPresetProductName, std::string(longest + 1, 'n')));
  EXPECT_TRUE(plugin::isAddressablePresetName(plugin::kPresetProductName, "my-look_2"));
}

// Writing clamps values: brightness 5 → 1, detailsBoost 0 → 0.2, edgeType 12 → 7 and outputMode -4
// → 0. 0.12345 is stored as 123 and read back as 0.123. back.brightness starts at 0.77, so reading
// 1.0 proves the value came from the file. dravelEdge was left at its default, so it returns as
// 0.3 through DDRV="300".
TEST(PresetFile, WrittenValuesAreBroughtIntoRangeAndReadBack) {
  xmltest::Folder dir;
  const std::string path = dir / "r.kpp";
  FilterParams p = defaults();
  p.brightness = 5;         // above 1
  p.detailsBoost = 0;       // below 0.2
  p.edgeType = 12;          // above 7
  p.outputMode = -4;        // below 0
  p.reduceSmall = 0.12345;  // kept, as thousandths
  ASSERT_EQ(plugin::writePreset(path.c_str(), "R", "", "User", p), 1);
  plugin::CXmlDocument doc(path.c_str());
  FilterParams back = defaults();
  back.brightness = 0.77;
  ASSERT_TRUE(plugin::readPresetValues(doc, plugin::kPresetProductName, "R", back));
  EXPECT_EQ(back.brightness, 1.0);
  EXPECT_EQ(back.detailsBoost, 0.2);
  EXPECT_EQ(back.edgeType, 7);
  EXPECT_EQ(back.outputMode, 0);
  EXPECT_EQ(back.reduceSmall, 123 / 1000.0);
  EXPECT_EQ(back.dravelEdge, 0.3);
}

TEST(PresetFile, TheVersionDecidesHowValuesAreRead) {
  struct Case {
    const char* what;
    const char* productAttributes;
    const char* attributes;
    double dtlg;  // detailsSize
    int omd, scs, dmd;
  };
  // Version 1 reads decimal text; "0.3" comes back as the double 0.3, not as a widened float.
  // Version 2 reads thousandths, keeps OMD plain, and reads "0.25" as its integer part 0. From
  // version 3, OMD is in thousandths too, and integer fields truncate: SCS 1999 → 1, DMD 7999 → 7.
  // A missing key keeps its default, such as DTLG 0.2. Version 0 reads decimal text, like version
  // 1.
  const Case cases[] = {
      {"version 1: decimal text", " Version=\"1.0\"", "DTLG=\"0.25\" OMD=\"2\" SCS=\"1\" DMD=\"6\"", 0.25f, 2, 1, 6},
      {"version 1 in single precision, as the decimal it says", " Version=\"1.0\"", "DTLG=\"0.3\"", 0.3, 0, 0, 0},
      {"version 2: thousandths, OMD plain", " Version=\"2.0.3\"", "DTLG=\"250\" OMD=\"2\" SCS=\"1000\" DMD=\"6000\"",
       0.25, 2, 1, 6},
      {"version 2 reads decimal text as its integer part", " Version=\"2\"", "DTLG=\"0.25\"", 0.0, 0, 0, 0},
      {"version 3: OMD in thousandths too", " Version=\"3.1\"", "OMD=\"2000\" SCS=\"1999\" DMD=\"7999\"", 0.2, 2, 1,
       7},
      {"version 10.0 reads as 1", " Version=\"10.0\"", "DTLG=\"0.75\" OMD=\"1\"", 0.75, 1, 0, 0},
      {"no version counts as 2", "", "DTLG=\"750\" OMD=\"1\" SCS=\"1000\"", 0.75, 1, 1, 0},
      {"an empty version counts as 2", " Version=\"\"", "DTLG=\"750\" OMD=\"1\"", 0.75, 1, 0, 0},
      {"a version that is not a digit reads as 0", " Version=\"v2\"", "DTLG=\"0.5\" OMD=\"1\"", 0.5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterParams p =
        readFrom(presetFile(c.productAttributes, std::string("\t\t\t<P Disp=\"1\" ") + c.attributes + "/>\r\n"), "P");
    EXPECT_EQ(p.detailsSize, c.dtlg);
    EXPECT_EQ(p.outputMode, c.omd);
    EXPECT_EQ(p.colorSpace, c.scs);
    EXPECT_EQ(p.edgeType, c.dmd);
  }
}

TEST(PresetFile, ValuesAreClampedNeverRejected) {
  struct Case {
    const char* version;
    const char* attribute;
    const char* field;
    double value;
  };
  // Nothing makes a read fail. Version 2: OMD 5 → 2, LB -2000 → -1, DT 250000 → 100, and DTBT
  // "abc" ends at 0.2. Version 1: LB -7.5 → -1, STBT 0 → 0.2, DK 1e99 → 5 and DINV -3 → 0. DINV
  // 99999 under version 3 and a huge DTSM still clamp, to 1 and 0.5.
  const Case cases[] = {
      {"2.0.3", "OMD=\"5\"", "outputMode", 2},        {"2.0.3", "LB=\"-2000\"", "brightness", -1},
      {"2.0.3", "DT=\"250000\"", "reduceWeak", 100},  {"2.0.3", "DTBT=\"abc\"", "detailsBoost", 0.2},
      {"1.0", "LB=\"-7.5\"", "brightness", -1},       {"1.0", "STBT=\"0\"", "saturationBoost", 0.2},
      {"1.0", "DK=\"1e99\"", "edgeStrength", 5},      {"1.0", "DINV=\"-3\"", "inverseEdge", 0},
      {"3", "DINV=\"99999\"", "inverseEdge", 1},      {"2.0.3", "DTSM=\"99999999999999\"", "removeSmall", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.attribute);
    const FilterParams p = readFrom(
        presetFile(std::string(" Version=\"") + c.version + "\"", std::string("\t\t\t<P ") + c.attribute + "/>\r\n"),
        "P");
    // The field name selects the parameter's info, so each case checks one value.
    EXPECT_EQ(plugin::getParam(p, paramtest::info(c.field)), c.value);
  }
}

TEST(PresetFile, MissingOrEmptyAttributesLeaveValuesExactlyAsTheyWere) {
  FilterParams start = defaults();
  // Many digits, so that any trip through float or short decimal text would change the bytes.
  start.detailsBoost = 1.23456789012345;  // not six decimals, not a float
  start.brightness = -0.333333333333;
  start.edgeType = 6;
  for (const char* version : {"1.0", "2.0.3", "3.0"}) {
    SCOPED_TRACE(version);
    const FilterParams p =
        readFrom(presetFile(std::string(" Version=\"") + version + "\"", "\t\t\t<P Disp=\"1\" LB=\"\" DMD=\"\"/>\r\n"),
                 "P", start);
    // An empty attribute leaves its field exactly as before, under every version.
    EXPECT_TRUE(sameBytes(p, start));
  }
  // A preset that is not in the file changes nothing either.
  EXPECT_TRUE(sameBytes(readFrom(presetFile("", ""), "Absent", start), start));
}

TEST(PresetFile, TheReadValuesAreTheThousandthsExactly) {
  // Every stored integer n of version 2 becomes n / 1000.0 (as a double).
  std::string attributes;
  FilterParams expected = defaults();
  // Each Real key gets n = 200, 207, 214 and so on, and any other kind is skipped.
  int n = 200;  // 0.2 to 0.305: inside every range
  for (const char* key : plugin::kPresetValueKeys) {
    const plugin::ParamInfo* i = plugin::findParamByName(key);
    ASSERT_NE(i, nullptr) << key;
    if (i->kind != plugin::ParamKind::Real) continue;
    attributes += std::string(key) + "=\"" + std::to_string(n) + "\" ";
    // The expected value uses the same division n / 1000.0, so sameBytes demands exactly that
    // double.
    plugin::setParam(expected, *i, n / 1000.0);
    n += 7;
  }
  EXPECT_TRUE(sameBytes(readFrom(presetFile("", "\t\t\t<P " + attributes + "/>\r\n"), "P"), expected));
}

// The operations on listed presets of a catalogue.
class ListedPresets : public testing::Test {
 protected:
  void SetUp() override {
    // One file with three displayed presets: Shipped with Mod="0", User with Mod="1", and NoMod
    // without Mod; LB is stored in thousandths.
    writeFile(dir / "a.kpp", presetFile(" Version=\"2.0.3\"",
                                        "\t\t\t<Shipped Mod=\"0\" Disp=\"1\" LB=\"500\"/>\r\n"
                                        "\t\t\t<User Mod=\"1\" Disp=\"1\" LB=\"-250\"/>\r\n"
                                        "\t\t\t<NoMod Disp=\"1\" LB=\"100\"/>\r\n"));
    ASSERT_EQ(catalog.Load(dir.path().c_str(), plugin::kPresetProductName), 3);
  }
  xmltest::Folder dir;
  plugin::CPresetCatalog catalog;
};

// Index 1 is User, and LB -250 reads as -0.25. An index that is not listed returns 0 and leaves
// the parameters untouched.
TEST_F(ListedPresets, ReadPresetLoadsListedPresetsOnly) {
  FilterParams p = defaults();
  EXPECT_EQ(plugin::readPreset(catalog, 1, p), 1);
  EXPECT_EQ(p.brightness, -0.25);
  const FilterParams before = p;
  for (int i : {-1, 3, 1000}) {
    EXPECT_EQ(plugin::readPreset(catalog, i, p), 0) << i;
    EXPECT_TRUE(sameBytes(p, before));
  }
}

// A preset is a user preset unless its Mod is "0"; an index outside the listing gives false.
TEST_F(ListedPresets, UserPresetsAreThoseWhoseModIsNotZero) {
  EXPECT_FALSE(plugin::isUserPreset(catalog, 0));
  EXPECT_TRUE(plugin::isUserPreset(catalog, 1));
  EXPECT_TRUE(plugin::isUserPreset(catalog, 2));  // no Mod: a user preset
  EXPECT_FALSE(plugin::isUserPreset(catalog, -1));
  EXPECT_FALSE(plugin::isUserPreset(catalog, 3));
}

// Hiding sets Disp to "0" in place, keeping the attribute order and the file; after a reload only
// two presets are listed.
TEST_F(ListedPresets, HidingKeepsTheElementAndTheFile) {
  EXPECT_EQ(plugin::hidePreset(catalog, 1), 0);
  EXPECT_NE(readFile(dir / "a.kpp").find("<User Mod=\"1\" Disp=\"0\" LB=\"-250\"/>"), std::string::npos);
  EXPECT_EQ(catalog.Load(nullptr, nullptr), 2);
  EXPECT_EQ(catalog.name(0), "Shipped");
  EXPECT_EQ(catalog.name(1), "NoMod");
  // Indices that are not listed change nothing.
  const std::string before = readFile(dir / "a.kpp");
  // After the reload, only indices 0 and 1 are listed; hidePreset returns 0 here too, as it does
  // after hiding.
  EXPECT_EQ(plugin::hidePreset(catalog, 2), 0);
  EXPECT_EQ(plugin::hidePreset(catalog, -1), 0);
  EXPECT_EQ(readFile(dir / "a.kpp"), before);
}

TEST_F(ListedPresets, HidingInAFileThatCannotBeWrittenIsReported) {
  const std::string undeclared = "<root><KelvaneStudio><KelvaneDravel><Old Mod=\"1\" Disp=\"1\"/></KelvaneDravel>"
                                 "</KelvaneStudio></root>";  // no declaration: read, never written
  // "0.kpp" sorts before "a.kpp", so Old becomes index 0.
  writeFile(dir / "0.kpp", undeclared);
  ASSERT_GT(catalog.Load(nullptr, nullptr), 0);
  ASSERT_EQ(catalog.name(0), "Old");
  EXPECT_EQ(plugin::hidePreset(catalog, 0), plugin::kPresetNotWritten);
  EXPECT_EQ(readFile(dir / "0.kpp"), undeclared);
}

TEST_F(ListedPresets, HidingAPresetGoneFromItsFileAddsNothing) {
  writeFile(dir / "a.kpp", presetFile(" Version=\"2.0.3\"", "\t\t\t<Shipped Mod=\"0\" Disp=\"1\"/>\r\n"));
  const std::string before = readFile(dir / "a.kpp");
  // The catalogue still holds its listing from load time. The file is looked up again and has no
  // User element, so nothing is added.
  EXPECT_EQ(plugin::hidePreset(catalog, 1), 0);  // "User" is listed, but no longer in the file
  EXPECT_EQ(readFile(dir / "a.kpp"), before);
}

}  // namespace
