// The directory search of the preset catalogue: wildcard matching, masks,
// ordering, recursion.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plugin/presets/preset_file_finder.h"
#include "tests/plugin/xml/xml_testing.h"

namespace {

using plugin::CFileFinder;
using plugin::WildcardMatch;
using Names = std::vector<std::string>;

// Each case gives a pattern, a text, whether ASCII case is ignored, and the expected result. The
// match makes one forward pass: a star takes text up to the first place where the next pattern
// character appears and never retries. So "*b" matches "aab", but "*ab" stops at the first 'a',
// then fails on the second.
TEST(WildcardMatch, OneForwardPass) {
  struct Case {
    const char* pattern;
    const char* text;
    bool noCase;
    bool match;
  };
  const Case cases[] = {
      {"*", "", false, true},          {"*", "anything.at all", false, true},
      {"?a", "ba", false, true},       {"?a", "a", false, false},
      {"a*", "a", false, true},        {"a*", "abc", false, true},
      {"*.kpp", "", false, false},     {"*.kpp", "ab.kpp", true, true},
      {"*.kpp", "AB.KPP", true, true}, {"*.kpp", "AB.KPP", false, false},
      {"*.kpp", "a.b.kpp", true, false},  // the star stops at the first '.'
      {"*.kpp", ".kpp", true, true},   {"*.kpp", "a.kpp.tmp-1-0", true, false},
      {"a?c", "abc", false, true},     {"a?c", "ac", false, false},
      {"", "", false, true},           {"", "a", false, false},
      {"**", "x", false, true},        {"a**", "a", false, true},
      {"*b", "aab", false, true},      {"*ab", "aab", false, false},  // no backtracking
      {"A", "a", true, true},          {"\xC3\x89", "\xC3\xA9", true, false},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(WildcardMatch(c.pattern, c.text, c.noCase), c.match);
  }
  // A null pattern or a null text never matches.
  EXPECT_FALSE(WildcardMatch(nullptr, "a", false));
  EXPECT_FALSE(WildcardMatch("a", nullptr, false));
}

// Empty pieces between semicolons are dropped, so only nonempty masks remain, in their given
// order.
TEST(CFileFinder, SplitsMasksAtSemicolons) {
  EXPECT_EQ(CFileFinder::SplitMask(""), Names{});
  EXPECT_EQ(CFileFinder::SplitMask(";;;"), Names{});
  EXPECT_EQ(CFileFinder::SplitMask("*.kpp"), Names{"*.kpp"});
  EXPECT_EQ(CFileFinder::SplitMask(";;a;;b;"), (Names{"a", "b"}));
}

class Finder : public testing::Test {
 protected:
  void SetUp() override {
    // The tree has nested folders plus "dir.kpp", a folder named like a preset file, with files at
    // the top level and inside every folder; each file holds just "x".
    for (const char* d : {"sub", "sub/deep", "Zed", "dir.kpp"}) ASSERT_EQ(mkdir((dir / d).c_str(), 0700), 0);
    for (const char* f : {"b.kpp", "a.KPP", "a.txt", "ab", "sub/x.kpp", "sub/deep/y.kpp", "Zed/z.kpp", "dir.kpp/in.kpp"})
      xmltest::writeFile(dir / f, "x");
  }
  xmltest::Folder dir;
};

TEST_F(Finder, TakesFilesByTheMasksInByteOrder) {
  CFileFinder f;
  f.fileInclude = "*.kpp;*.txt";
  f.fileExclude = "a.t*";
  f.fileNoCase = true;
  f.Find(dir.path());
  EXPECT_EQ(f.files(), (Names{"a.KPP", "b.kpp"}));  // a folder named like a preset file is no file
  EXPECT_EQ(f.directories(), (Names{"Zed", "dir.kpp", "sub"}));
  f.fileNoCase = false;
  f.Find(dir.path() + "/");
  EXPECT_EQ(f.files(), Names{"b.kpp"});
  // An empty or missing path clears both lists left over from the previous Find.
  f.Find("");
  EXPECT_EQ(f.files(), Names{});
  EXPECT_EQ(f.directories(), Names{});
  f.Find(dir / "missing");
  EXPECT_EQ(f.files(), Names{});
}

// With recursion and prefixes, every name carries the folder path. A folder's own entries come
// before those of its subfolders, which are entered in byte order. dirExclude keeps dir.kpp and
// its in.kpp out, and a.KPP is absent because case counts here.
TEST_F(Finder, RecursesParentsFirstWithPrefixes) {
  CFileFinder f;
  f.fileInclude = "*.kpp";
  f.dirExclude = "dir.*";
  f.recurse = true;
  f.prefixDirectory = true;
  f.Find(dir.path());
  const std::string d = dir.path() + "/";
  EXPECT_EQ(f.directories(), (Names{d + "Zed", d + "sub", d + "sub/deep"}));
  EXPECT_EQ(f.files(), (Names{d + "b.kpp", d + "Zed/z.kpp", d + "sub/x.kpp", d + "sub/deep/y.kpp"}));
}

TEST_F(Finder, ALinkedFolderIsListedButNotEntered) {
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "sub/loop").c_str()), 0);
  CFileFinder f;
  f.recurse = true;
  f.dirInclude = "sub;loop";
  f.fileInclude = "*.kpp";
  f.Find(dir.path());
  EXPECT_EQ(f.directories(), (Names{"sub", "loop"}));
  EXPECT_EQ(f.files(), (Names{"b.kpp", "x.kpp"}));
}

}  // namespace
