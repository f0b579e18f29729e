// The README, CONTRIBUTING and the reference in docs/: every link leads to a
// file and heading that are there, every path of the source tree they name
// in code exists, and every file of docs/ is linked from one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/docs/doc_links.h"
#include "tests/platform/win/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// KL_SOURCE_DIR is a macro, so the checked tree is whatever the build passes in; every document
// path below is relative to it.
const std::string kRoot = KL_SOURCE_DIR;

// Only the two top-level files and the .md files directly inside docs/ are checked, since
// directory_iterator does not descend into subfolders.
std::vector<std::string> documents() {
  std::vector<std::string> docs{"README.md", "CONTRIBUTING.md"};
  for (const fs::directory_entry& e : fs::directory_iterator(kRoot + "/docs"))
    if (e.path().extension() == ".md") docs.push_back("docs/" + e.path().filename().string());
  return docs;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// ASSERT stops at a missing document before brokenReferences runs on it; SCOPED_TRACE puts the
// document's name on any failure inside the loop.
TEST(DocLinks, EveryLinkAndPathOfTheDocumentsResolves) {
  for (const std::string& doc : documents()) {
    SCOPED_TRACE(doc);
    ASSERT_TRUE(fs::is_regular_file(kRoot + "/" + doc));
    const std::vector<std::string> broken = doclinks::brokenReferences(kRoot, doc);
    EXPECT_TRUE(broken.empty()) << joined(broken);
  }
}

// The walk below is recursive and takes every regular file, images included, so a picture is only
// kept if some document links it; files are compared as paths relative to kRoot, such as
// docs/pic.png.
TEST(DocLinks, EveryFileOfDocsIsLinkedFromADocument) {
  std::set<std::string> linked;
  for (const std::string& doc : documents()) {
    const std::set<std::string> files = doclinks::linkedFiles(kRoot, doc);
    linked.insert(files.begin(), files.end());
  }
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(kRoot + "/docs")) {
    if (!e.is_regular_file()) continue;
    const std::string file = fs::path(e.path()).lexically_relative(kRoot).string();
    EXPECT_TRUE(linked.count(file)) << file << " is linked from no document";
  }
}

void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // Binary mode writes the text byte for byte, with no newline translation.
  std::ofstream(path, std::ios::binary) << text;
}

// Headings get anchors by their text, with code marks dropped ("klhost options" gives
// #klhost-options), and a repeated heading gets a suffix (the second Limits gives #limits-1, so
// #limits-2 is missing); the line in the fenced block is no heading. Relative links resolve from
// docs/page.md.
TEST(DocLinks, TheCheckerFindsWhatIsNotThere) {
  kltest::TempDir tree;
  put(tree / "README.md", "# Top\n\n## Quick start\n");
  put(tree / "docs/pic.png", "");
  put(tree / "docs/other.md", "## `klhost` options\n\n## Limits\n\n```\n## Not a heading\n```\n## Limits\n");
  put(tree / "tools/presets/shipped_looks.cpp", "");
  const struct {
    const char* text;
    const char* problem;  // "" when the text resolves
  } cases[] = {
      {"[a](other.md) and ![p](pic.png) and [b](<other.md>)", ""},
      {"[a](missing.md)", "missing.md: no such file"},
      {"[a](../README.md#quick-start)", ""},
      {"[a](../README.md#quick-starts)", "README.md has no heading #quick-starts"},
      {"[a](other.md#klhost-options) [b](other.md#limits) [c](other.md#limits-1)", ""},
      {"[a](other.md#limits-2)", "has no heading #limits-2"},
      {"[a](other.md#not-a-heading)", "has no heading #not-a-heading"},
      {"## Own heading\n[a](#own-heading)", ""},
      {"[a](#nowhere)", "docs/page.md has no heading #nowhere"},
      {"[a](../../outside.md)", "leads out of the source tree"},
      {"[a]()", "a link with no target"},
      {"[a](https://example.org/missing.md) [b](mailto:someone@example.org)", ""},
      {"`[a](missing.md)` ``[b](missing.md)``", ""},
      {"```\n[a](missing.md)\n```", ""},
      {"run `tools/presets/make_presets plugin`", "`tools/presets/make_presets` is not in the source tree"},
      {"```\npython3 tools/presets/contact.py --out=docs/pic.png\n```",
       "`tools/presets/contact.py` is not in the source tree"},
      {"```\nx --out=docs/sheet.png\n```", "`docs/sheet.png` is not in the source tree"},
      {"```\nbuild/tools/presets/make_presets tools/presets\n```", ""},
      {"`tools/presets/shipped_looks.cpp`, `KL_UI_SCRIPT=\"type 1006/1044 2\"`, `PREFIX/bin/klhost`, `../x/y`", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    put(tree / "docs/page.md", c.text);
    const std::vector<std::string> broken = doclinks::brokenReferences(tree.path(), "docs/page.md");
    // A case with an empty problem text expects no broken reference; any other expects exactly one
    // that names the problem.
    if (*c.problem == 0) {
      EXPECT_TRUE(broken.empty()) << joined(broken);
    } else {
      ASSERT_EQ(broken.size(), 1u) << joined(broken);
      EXPECT_NE(broken[0].find(c.problem), std::string::npos) << broken[0];
      // rfind with position 0 only matches at the start, so this checks that the message begins
      // with the document and a colon.
      EXPECT_EQ(broken[0].rfind("docs/page.md:", 0), 0u) << broken[0];
    }
  }
}

// Neither other.md nor pic.png is created: linkedFiles reports where links lead, anchor dropped,
// resolved from the document's folder, and leaves out web links, same-page anchors and links in
// inline code.
TEST(DocLinks, LinkedFilesAreThoseTheLinksLeadTo) {
  kltest::TempDir tree;
  put(tree / "docs/page.md", "[a](other.md#x) ![p](pic.png) [w](https://example.org/a.md) [s](#own)\n`[c](code.md)`\n");
  EXPECT_EQ(doclinks::linkedFiles(tree.path(), "docs/page.md"), (std::set<std::string>{"docs/other.md", "docs/pic.png"}));
}

}  // namespace
