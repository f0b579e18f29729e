/*
 * Checks the profile-style functions that read and write keyed values in an XML file. A section
 * path split at backslashes names nested elements under the root, each key is an attribute of the
 * last of them, and values are stored escaped. Each test gets a fresh folder and file path from
 * the fixture, whose helpers also check the returned length and the success flag. A call without a
 * document loads the file anew every time; a document passed in is changed in memory only.
 */
#include "plugin/xml/xml_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/plugin/xml/xml_testing.h"

namespace {

using plugin::CXmlDocument;
using plugin::GetXmlProfileFloat;
using plugin::GetXmlProfileInt;
using plugin::GetXmlProfileString;
using plugin::WriteXmlProfileInt;
using plugin::WriteXmlProfileString;
using xmltest::Folder;
using xmltest::readFile;
using xmltest::writeFile;

// Every written file begins with this declaration. The expected texts also show tab indentation
// and CRLF line ends.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n";
// A two-level section path; each backslash separates element names.
const char* const kProduct = "KelvaneStudio\\KelvaneDravel";

class XmlProfile : public ::testing::Test {
 protected:
  // The buffer starts zeroed, and the returned length must equal the copied string's length. A
  // value too long for 200 bytes would leave it empty, and this check would then fail.
  std::string read(const char* section, const char* key, const char* def = "default") {
    char out[200] = {};
    const int length = GetXmlProfileString(section, key, def, out, sizeof out, file());
    EXPECT_EQ(static_cast<size_t>(length), std::string(out).size());
    return out;
  }
  void write(const char* section, const char* key, const char* value) {
    // Every write through this helper must report 1, including writes the store declines to put on
    // disk.
    EXPECT_EQ(WriteXmlProfileString(section, key, value, file()), 1);
  }
  const char* file() const { return path.c_str(); }
  std::string content() const { return readFile(path); }

  Folder folder;
  // Declared after folder, so folder is constructed first and path can be built from it.
  std::string path = folder / "p.kpp";
};

// Reads on a missing file return the defaults and do not create it. The first write creates root,
// A and B, and an element without children goes on one self-closing line.
TEST_F(XmlProfile, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(read(kProduct, "Version"), "default");
  EXPECT_EQ(GetXmlProfileInt(kProduct, "Mod", -1, file()), -1);
  EXPECT_EQ(GetXmlProfileFloat(kProduct, "LB", 0.25f, file()), 0.25f);
  EXPECT_FALSE(xmltest::exists(path));
  write("A\\B", "k", "v");
  EXPECT_EQ(content(), kDeclaration +
                           "<root>\r\n"
                           "\t<A>\r\n"
                           "\t\t<B k=\"v\"/>\r\n"
                           "\t</A>\r\n"
                           "</root>\r\n");
  EXPECT_EQ(read("A\\B", "k"), "v");
}

// Integers are written as decimal text. Attributes keep the order of their first write, and '&',
// '"', '<' and '>' in values become entities.
TEST_F(XmlProfile, PresetWritesBuildThePresetFileLayout) {
  const std::string preset = std::string(kProduct) + "\\Soft";
  write(kProduct, "Version", "2.0.3");
  WriteXmlProfileInt(preset.c_str(), "Mod", 1, file());
  WriteXmlProfileInt(preset.c_str(), "Disp", 1, file());
  write(preset.c_str(), "DESCRIPTION", "Soft & \"round\" <edges>");
  write(preset.c_str(), "AUTHOR", "User");
  WriteXmlProfileInt(preset.c_str(), "LB", -499, file());
  EXPECT_EQ(content(), kDeclaration +
                           "<root>\r\n"
                           "\t<KelvaneStudio>\r\n"
                           "\t\t<KelvaneDravel Version=\"2.0.3\">\r\n"
                           "\t\t\t<Soft Mod=\"1\" Disp=\"1\" DESCRIPTION=\"Soft &amp; &quot;round&quot; "
                           "&lt;edges&gt;\" AUTHOR=\"User\" LB=\"-499\"/>\r\n"
                           "\t\t</KelvaneDravel>\r\n"
                           "\t</KelvaneStudio>\r\n"
                           "</root>\r\n");
  EXPECT_EQ(read(preset.c_str(), "DESCRIPTION"), "Soft & \"round\" <edges>");
  EXPECT_EQ(GetXmlProfileInt(preset.c_str(), "LB", 0, file()), -499);
}

// A rewrite replaces the value in place, so A stays first.
TEST_F(XmlProfile, RewritingAKeyKeepsTheAttributeOrder) {
  write("S", "A", "1");
  write("S", "B", "2");
  write("S", "A", "3");
  EXPECT_NE(content().find("<S A=\"3\" B=\"2\"/>"), std::string::npos) << content();
}

TEST_F(XmlProfile, EscapedValuesReadBackUnchanged) {
  const char* value = "a&b<c>d\"e'f";
  write("S", "k", value);
  EXPECT_NE(content().find("k=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\""), std::string::npos) << content();
  EXPECT_EQ(read("S", "k"), value);
}

// An empty stored value counts as absent: the default comes back, or an empty string when the
// default is null, and the integer reader returns its default too.
TEST_F(XmlProfile, EmptyValueReadsAsTheDefault) {
  write("S", "k", "");
  EXPECT_NE(content().find("k=\"\""), std::string::npos);
  EXPECT_EQ(read("S", "k", "fallback"), "fallback");
  EXPECT_EQ(read("S", "k", nullptr), "");
  EXPECT_EQ(GetXmlProfileInt("S", "k", 7, file()), 7);
}

TEST_F(XmlProfile, NamesAndKeysAreCaseSensitive) {
  write("Section", "Key", "v");
  EXPECT_EQ(read("section", "Key"), "default");
  EXPECT_EQ(read("Section", "key"), "default");
  EXPECT_EQ(read("Section", "Key"), "v");
}

// The section "a&b" matches the element stored raw as "a&amp;b", and a write updates that element
// instead of adding a second one.
TEST_F(XmlProfile, SectionPartsAreMatchedWithUnescapedNames) {
  writeFile(path, "<?xml?><root><a&amp;b k=\"1\"/></root>");
  EXPECT_EQ(read("a&b", "k"), "1");
  write("a&b", "k", "2");
  EXPECT_NE(content().find("<a&amp;b k=\"2\"/>"), std::string::npos) << content();
}

// A value needs its length plus one byte for the NUL. Six characters do not fit in 6 bytes, so the
// buffer is left as it was but 6 is still returned; 7 bytes suffice.
TEST_F(XmlProfile, ValueThatDoesNotFitReturnsItsLengthAndLeavesTheBuffer) {
  write("S", "k", "123456");
  char out[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetXmlProfileString("S", "k", "d", out, sizeof out, file()), 6);
  EXPECT_EQ(std::string(out, 6), "xxxxxx");
  char fits[7] = {};
  EXPECT_EQ(GetXmlProfileString("S", "k", "d", fits, sizeof fits, file()), 6);
  EXPECT_EQ(std::string(fits), "123456");
}

// The integer reader goes through a 100-byte buffer. 99 characters plus the NUL fit and parse as
// 42, while 100 characters give 0 rather than the default 5. Overflow clamps to INT_MAX.
TEST_F(XmlProfile, IntegersReadLikeAtoiAndLongTextsReadAsZero) {
  const struct {
    std::string stored;
    int value;
  } cases[] = {
      {"-7", -7},
      {"  12abc", 12},
      {"abc", 0},
      {std::string(97, '0') + "42", 42},  // 99 characters: fits the 100-byte buffer
      {std::string(98, '0') + "42", 0},   // 100 characters: does not
      {"99999999999", 2147483647},
  };
  for (const auto& c : cases) {
    write("S", "k", c.stored.c_str());
    EXPECT_EQ(GetXmlProfileInt("S", "k", 5, file()), c.value) << c.stored;
  }
  EXPECT_EQ(GetXmlProfileInt("S", "missing", -3, file()), -3);
  // Writing -2147483647 - 1 gives INT_MIN without an overflowing literal, and it must come back as
  // full decimal text.
  WriteXmlProfileInt("S", "k", -2147483647 - 1, file());
  EXPECT_EQ(read("S", "k"), "-2147483648");
}

// The float reader uses a 30-byte buffer: 29 characters parse, 30 give 0. Values out of float
// range give plus or minus HUGE_VALF, and "nan" reads as 0.
TEST_F(XmlProfile, FloatsReadLikeAtofRoundedToFloat) {
  const struct {
    std::string stored;
    float value;
  } cases[] = {
      {"0.499", 0.499f},
      {"-0.3", -0.3f},
      {"  2.5e1x", 25.0f},
      {"abc", 0.0f},
      {"nan", 0.0f},  // not a number reads as 0
      {"1e40", HUGE_VALF},
      {"-1e40", -HUGE_VALF},
      {"0." + std::string(27, '5'), 0.5555555555555555f},  // 29 characters
      {"0." + std::string(28, '5'), 0.0f},                  // 30: does not fit
  };
  for (const auto& c : cases) {
    write("S", "f", c.stored.c_str());
    EXPECT_EQ(GetXmlProfileFloat("S", "f", 9.0f, file()), c.value) << c.stored;
  }
}

// The default passes through six-decimal text, so 0.1234567 comes back as the float nearest
// 0.123457. 3.0e25 would need more than 30 characters, and then the default is returned unchanged.
TEST_F(XmlProfile, MissingFloatGivesTheDefaultThroughSixDecimals) {
  EXPECT_EQ(GetXmlProfileFloat("S", "none", 0.1234567f, file()), static_cast<float>(std::strtod("0.123457", nullptr)));
  EXPECT_EQ(GetXmlProfileFloat("S", "none", -1.0f, file()), -1.0f);
  // Beyond the 30 characters the text of "%f" could hold: still the default.
  EXPECT_EQ(GetXmlProfileFloat("S", "none", 3.0e25f, file()), 3.0e25f);
}

// A null value removes only that key. A null key removes the last element of the section path, so
// B goes, and A, now without children, is written self-closing.
TEST_F(XmlProfile, NullValueRemovesTheKeyAndNullKeyTheElement) {
  write("A\\B", "k", "1");
  write("A\\B", "j", "2");
  write("A\\B", "k", nullptr);
  EXPECT_NE(content().find("<B j=\"2\"/>"), std::string::npos) << content();
  write("A\\B", nullptr, nullptr);
  EXPECT_EQ(content(), kDeclaration + "<root>\r\n\t<A/>\r\n</root>\r\n");
}

TEST_F(XmlProfile, NullValueOnAMissingKeyCreatesOnlyTheSectionPath) {
  // The key is absent, so nothing is removed, but A and B are still created and saved.
  write("A\\B", "k", nullptr);
  EXPECT_EQ(content(), kDeclaration + "<root>\r\n\t<A>\r\n\t\t<B/>\r\n\t</A>\r\n</root>\r\n");
}

TEST_F(XmlProfile, NullKeyOnAMissingSectionCreatesThePathThenRemovesItsLastElement) {
  // The path A\B is built first, then B is removed as the section's last element, and the value is
  // not used.
  write("A\\B", nullptr, "ignored");
  EXPECT_EQ(content(), kDeclaration + "<root>\r\n\t<A/>\r\n</root>\r\n");
}

// An empty section and a null section both address the root element itself.
TEST_F(XmlProfile, EmptySectionMeansTheRootElement) {
  write("", "k", "v");
  write(nullptr, "j", "w");
  EXPECT_EQ(content(), kDeclaration + "<root k=\"v\" j=\"w\"/>\r\n");
  EXPECT_EQ(read(nullptr, "k"), "v");
  EXPECT_EQ(read("", "j"), "w");
}

// The file is read normally, but both writes leave it byte for byte as it was, while still
// reporting 1.
TEST_F(XmlProfile, FileWithoutDeclarationIsReadButNeverWritten) {
  const std::string text = "<root><A k=\"1\"/></root>";
  writeFile(path, text);
  EXPECT_EQ(read("A", "k"), "1");
  write("A", "k", "2");
  WriteXmlProfileInt("A", "n", 3, file());
  EXPECT_EQ(content(), text);
}

// The parse stops at "<B/ >", which has no end tag. A, which comes before it, stays readable, and
// the write leaves the file untouched.
TEST_F(XmlProfile, FileWhoseParseStoppedIsReadAsFarAsItGot) {
  const std::string text = "<?xml?><root><A k=\"1\"/><B/ ></root>";
  writeFile(path, text);
  EXPECT_EQ(read("A", "k"), "1");
  write("A", "k", "2");
  EXPECT_EQ(content(), text);
}

// With a document passed in, reads and writes use it, and the path may be null. Nothing reaches
// disk until Save, after which a plain read of the file sees the value.
TEST_F(XmlProfile, GivenDocumentIsChangedButNotSaved) {
  CXmlDocument doc(file());
  EXPECT_EQ(WriteXmlProfileString("S", "k", "v", file(), &doc), 1);
  EXPECT_EQ(WriteXmlProfileInt("S", "n", 12, nullptr, &doc), 1);
  EXPECT_FALSE(xmltest::exists(path));
  char out[10] = {};
  EXPECT_EQ(GetXmlProfileString("S", "k", "d", out, sizeof out, nullptr, &doc), 1);
  EXPECT_EQ(std::string(out), "v");
  EXPECT_EQ(GetXmlProfileInt("S", "n", 0, nullptr, &doc), 12);
  EXPECT_EQ(GetXmlProfileFloat("S", "n", 0, nullptr, &doc), 12.0f);
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_EQ(read("S", "n"), "12");
}

// The file is replaced between two calls, and the read returns the new content, so nothing is
// cached from the earlier write.
TEST_F(XmlProfile, EverySingleCallSeesTheFileAsItIsOnDisk) {
  write("S", "k", "1");
  writeFile(path, "<?xml?><root><S k=\"changed\"/></root>");
  EXPECT_EQ(read("S", "k"), "changed");
}

}  // namespace
