// The preset catalogue: which files it takes, which presets it lists, in
// what order, and where each lives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_file.h"
#include "tests/plugin/xml/xml_testing.h"

namespace {

using xmltest::writeFile;

// Builds the text of a preset file: the XML declaration, root, the KelvaneStudio element, then the
// product element with Version 2.0.3 around the given preset elements, every line ending in CR LF.
// The product defaults to the name the fixture loads, so passing another name makes a file that
// this catalogue skips.
std::string presetFile(const std::string& elements, const std::string& product = "KelvaneDravel") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n<root>\r\n\t<KelvaneStudio>\r\n\t\t<" +
         product + " Version=\"2.0.3\">\r\n" + elements + "\t\t</" + product + ">\r\n\t</KelvaneStudio>\r\n</root>\r\n";
}

// One preset element with Mod="1" and Disp="1", so the catalogue counts it as displayed and lists
// it.
std::string shown(const std::string& name) { return "\t\t\t<" + name + " Mod=\"1\" Disp=\"1\"/>\r\n"; }

// Collects the listed names in index order, 0 to listedCount() - 1, so a whole listing can be
// compared with one vector.
std::vector<std::string> names(const plugin::CPresetCatalog& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.listedCount(); ++i) out.push_back(c.name(i));
  return out;
}

// Each test gets its own temporary folder and a fresh catalogue; load() scans that folder for the
// KelvaneDravel product and returns how many presets were listed.
class Catalog : public testing::Test {
 protected:
  int load() { return catalog.Load(dir.path().c_str(), "KelvaneDravel"); }
  xmltest::Folder dir;
  plugin::CPresetCatalog catalog;
};

// Only A.kpp, C.KPP and b.kpp pass. c.txt fails the mask, x.y.kpp and the temporary file have text
// beyond what "*.kpp" can match, and sub.kpp is a folder. Byte order puts uppercase first, so
// "A.kpp" < "C.KPP" < "b.kpp", and presets are listed in their files' order.
TEST_F(Catalog, TakesPresetFilesInByteOrder) {
  writeFile(dir / "b.kpp", presetFile(shown("B")));
  writeFile(dir / "A.kpp", presetFile(shown("A")));
  writeFile(dir / "C.KPP", presetFile(shown("C")));  // the mask ignores case
  writeFile(dir / "c.txt", presetFile(shown("T")));
  writeFile(dir / "x.y.kpp", presetFile(shown("XY")));  // the first '.' is taken as the extension's
  writeFile(dir / "a.kpp.tmp-12-0", presetFile(shown("Tmp")));  // a save's temporary file
  ASSERT_EQ(mkdir((dir / "sub.kpp").c_str(), 0700), 0);  // a folder, not a file
  EXPECT_EQ(load(), 3);
  EXPECT_EQ(catalog.files(), (std::vector<std::string>{"A.kpp", "C.KPP", "b.kpp"}));
  EXPECT_EQ(names(catalog), (std::vector<std::string>{"A", "C", "B"}));
  std::string path;
  // Listed index 2 is preset B; its path is the folder joined with its file name, and the return
  // value 1 means it was found.
  ASSERT_EQ(catalog.GetPresetPath(2, path), 1);
  EXPECT_EQ(path, dir / "b.kpp");
  // fileOf maps a listed index to its file's name, and fileIndex maps it to a position in files():
  // preset 2 comes from the third file.
  EXPECT_EQ(catalog.fileOf(1), "C.KPP");
  EXPECT_EQ(catalog.fileIndex(2), 2);
}

// A preset is listed when Disp reads as a nonzero integer. " 7" passes despite its leading space,
// and so does "-1". "0", "x" and a missing Disp do not, and Mod plays no part. The entity in an
// element name is decoded, so a&amp;b lists as "a&b".
TEST_F(Catalog, ListsOnlyDisplayedPresetsWithAttributes) {
  writeFile(dir / "p.kpp", presetFile("\t\t\t<One Disp=\"1\"/>\r\n"
                                      "\t\t\t<Two Disp=\"0\"/>\r\n"
                                      "\t\t\t<Three Mod=\"1\"/>\r\n"
                                      "\t\t\t<Four/>\r\n"
                                      "\t\t\t<Five Disp=\"x\"/>\r\n"
                                      "\t\t\t<Six Disp=\" 7\"/>\r\n"
                                      "\t\t\t<Seven Disp=\"-1\"/>\r\n"
                                      "\t\t\t<a&amp;b Disp=\"1\"/>\r\n"));
  EXPECT_EQ(load(), 4);
  EXPECT_EQ(names(catalog), (std::vector<std::string>{"One", "Six", "Seven", "a&b"}));
}

// Duplicate names are all listed, in file order. FindByName returns the first index whose name
// matches exactly, and -1 for a name that differs only in case, an empty name or null; fileOf(3)
// shows that the last "Soft" comes from 2.kpp.
TEST_F(Catalog, SameNamesAreListedAgainAndFoundFirst) {
  writeFile(dir / "1.kpp", presetFile(shown("Soft") + shown("Hard")));
  writeFile(dir / "2.kpp", presetFile(shown("Soft") + shown("Soft")));
  EXPECT_EQ(load(), 4);
  EXPECT_EQ(names(catalog), (std::vector<std::string>{"Soft", "Hard", "Soft", "Soft"}));
  EXPECT_EQ(catalog.FindByName("Soft"), 0);
  EXPECT_EQ(catalog.FindByName("Hard"), 1);
  EXPECT_EQ(catalog.FindByName("soft"), -1);  // byte for byte
  EXPECT_EQ(catalog.FindByName(""), -1);
  EXPECT_EQ(catalog.FindByName(nullptr), -1);
  EXPECT_EQ(catalog.fileOf(3), "2.kpp");
}

// All seven files pass the mask and fileCount() counts each one, but only a.kpp lists a preset. A
// file is skipped when its parse stops, when it has no product element, when it is empty or not
// XML, when it is larger than kXmlMaxFileSize, or when its preset name cannot be addressed as a
// section.
TEST_F(Catalog, FilesThatCannotBeListedAreSkipped) {
  writeFile(dir / "a.kpp", presetFile(shown("Good")));
  // An element without its end tag: the parse stops (status 2).
  writeFile(dir / "b.kpp", "<?xml version=\"1.0\"?>\r\n<root><KelvaneStudio><KelvaneDravel>" + shown("Cut") +
                               "</KelvaneDravel>");
  writeFile(dir / "c.kpp", presetFile(shown("Other"), "OtherProduct"));  // no KelvaneDravel element
  writeFile(dir / "d.kpp", "");                                        // empty
  writeFile(dir / "e.kpp", "\xFF\xFE\x00\xD8garbage");                 // not XML
  // One byte past the size limit.
  writeFile(dir / "f.kpp", std::string(plugin::kXmlMaxFileSize + 1, ' '));  // too large
  writeFile(dir / "g.kpp", presetFile("\t\t\t<a\\b Disp=\"1\"/>\r\n"));       // a name no section reaches
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(names(catalog), std::vector<std::string>{"Good"});
  EXPECT_EQ(catalog.fileCount(), 7);
}

// A null folder or product reuses the one from the previous Load; the scan still runs again, so
// the newly written b.kpp is found.
TEST_F(Catalog, NullArgumentsKeepTheFolderAndProduct) {
  writeFile(dir / "a.kpp", presetFile(shown("One")));
  ASSERT_EQ(load(), 1);
  writeFile(dir / "b.kpp", presetFile(shown("Two")));
  EXPECT_EQ(catalog.Load(nullptr, nullptr), 2);
  EXPECT_EQ(catalog.folder(), dir.path());
  EXPECT_EQ(catalog.productName(), "KelvaneDravel");
  // Another product name lists that product's presets.
  writeFile(dir / "c.kpp", presetFile(shown("Three"), "Other"));
  // Only c.kpp has an "Other" product element, so a.kpp and b.kpp list nothing this time.
  EXPECT_EQ(catalog.Load(nullptr, "Other"), 1);
  EXPECT_EQ(names(catalog), std::vector<std::string>{"Three"});
}

// A folder that does not exist, or an empty path, leaves zero listed presets and zero files.
// Queries on any index then fail: GetPresetPath returns 0 and leaves its output alone, name gives
// an empty string and fileIndex gives -1.
TEST_F(Catalog, AMissingFolderListsNothing) {
  EXPECT_EQ(catalog.Load((dir / "none").c_str(), "KelvaneDravel"), 0);
  EXPECT_EQ(catalog.listedCount(), 0);
  EXPECT_EQ(catalog.fileCount(), 0);
  EXPECT_EQ(catalog.Load("", "KelvaneDravel"), 0);
  std::string path = "untouched";
  EXPECT_EQ(catalog.GetPresetPath(0, path), 0);
  EXPECT_EQ(path, "untouched");
  EXPECT_EQ(catalog.name(0), "");
  EXPECT_EQ(catalog.fileIndex(0), -1);
  // A folder given with its trailing separator finds the same files.
  writeFile(dir / "a.kpp", presetFile(shown("One")));
  // The path built for the preset equals dir / "a.kpp", so the trailing separator is not doubled.
  EXPECT_EQ(catalog.Load((dir.path() + "/").c_str(), nullptr), 1);
  ASSERT_EQ(catalog.GetPresetPath(0, path), 1);
  EXPECT_EQ(path, dir / "a.kpp");
}

TEST_F(Catalog, CapacitiesCutTheListInOrder) {
  // 151 files: the last in byte order is left out.
  for (int i = 0; i <= plugin::CPresetCatalog::kMaxFiles; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "f%03d.kpp", i);
    writeFile(dir / name, presetFile(shown("P" + std::to_string(i))));
  }
  EXPECT_EQ(load(), 150);
  EXPECT_EQ(catalog.fileCount(), 150);
  EXPECT_EQ(catalog.name(149), "P149");

  // 151 presets in one file: the first 150 are listed.
  xmltest::Folder other;
  std::string elements;
  // kMaxListed + 1 elements, Q0 to Q150, all in one file; the listing stops at Q149.
  for (int i = 0; i <= plugin::CPresetCatalog::kMaxListed; ++i) elements += shown("Q" + std::to_string(i));
  writeFile(other / "one.kpp", presetFile(elements));
  // A null product keeps KelvaneDravel while the folder changes.
  EXPECT_EQ(catalog.Load(other.path().c_str(), nullptr), 150);
  EXPECT_EQ(catalog.name(149), "Q149");
}

// These free functions work on any loaded document. listDisplayedPresets applies the same Disp
// rule under the named product, and findProductElement returns null for "KelvaneStudio" because
// that is the container, not a product.
TEST(CatalogEntries, ListFromALoadedDocument) {
  plugin::CXmlDocument doc;
  doc.LoadText(presetFile(shown("X") + "\t\t\t<Y Disp=\"0\"/>\r\n"));
  EXPECT_EQ(plugin::listDisplayedPresets(doc, "KelvaneDravel"), std::vector<std::string>{"X"});
  EXPECT_TRUE(plugin::listDisplayedPresets(doc, "Other").empty());
  EXPECT_NE(plugin::findProductElement(doc, "KelvaneDravel"), nullptr);
  EXPECT_EQ(plugin::findProductElement(doc, "KelvaneStudio"), nullptr);
}

}  // namespace
