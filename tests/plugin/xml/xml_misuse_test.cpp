// What the store refuses: files it cannot read whole, inputs past its
// bounds, trees that would not read back as written, and profile names that
// could not be found again. Each refusal says why and loses nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "plugin/xml/xml_document.h"
#include "plugin/xml/xml_profile.h"
#include "tests/plugin/xml/xml_testing.h"

namespace {

using plugin::CXmlAttribute;
using plugin::CXmlDocument;
using plugin::CXmlElement;
using plugin::CXmlNode;
using plugin::kXmlMaxDepth;
using plugin::kXmlMaxFileSize;
using plugin::kXmlMaxNodes;
using xmltest::Folder;
using xmltest::readFile;
using xmltest::writeFile;

constexpr size_t kNone = std::string::npos;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested(int levels, const std::string& innermost = "") {
  return "<?xml?>" + repeat("<e>", levels) + innermost + repeat("</e>", levels);
}

void expectStopped(const CXmlDocument& doc, const std::string& reason) {
  EXPECT_EQ(doc.GetStatus(), 2);
  EXPECT_NE(doc.GetError().find(reason), kNone) << doc.GetError();
  EXPECT_EQ(doc.GetPath(), nullptr);
  ASSERT_NE(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.IsValid(), 1);
}

TEST(XmlMisuse, ElementWithoutEndTagStopsTheLoadAndKeepsWhatCameBefore) {
  CXmlDocument doc;
  // "<c/ >" is a start tag to the parser, but the end scan takes its '/' as
  // self-closing and so finds no end for it.
  doc.LoadText("<?xml?><a><b/><c/ ></a>");
  expectStopped(doc, "element <c> at byte 14 has no end tag");
  EXPECT_EQ(doc.GetRoot()->RawName(), "a");
  ASSERT_EQ(doc.GetRoot()->GetChildCount(), 1u);
  EXPECT_EQ(doc.GetRoot()->GetChild(0)->RawName(), "b");
}

TEST(XmlMisuse, UnclosedRootLeavesAnEmptyRoot) {
  CXmlDocument doc;
  doc.LoadText("<?xml?><a><b></a>");
  expectStopped(doc, "element <a> at byte 7 has no end tag");
  EXPECT_EQ(doc.GetRoot()->RawName(), "root");
  EXPECT_EQ(doc.GetRoot()->GetChildCount(), 0u);
}

TEST(XmlMisuse, FileWhoseParseStoppedIsNeverWrittenBack) {
  Folder folder;
  const std::string path = folder / "broken.kpp";
  const std::string text = "<?xml?><root><KelvaneStudio><a></KelvaneStudio>";
  writeFile(path, text);
  CXmlDocument doc(path.c_str());
  EXPECT_EQ(doc.GetStatus(), 2);
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_EQ(plugin::WriteXmlProfileString("KelvaneStudio", "k", "v", path.c_str()), 1);
  EXPECT_EQ(readFile(path), text);
}

TEST(XmlMisuse, NestingDeeperThanTheLimitIsRefused) {
  CXmlDocument doc;
  doc.LoadText(nested(kXmlMaxDepth));
  EXPECT_EQ(doc.GetStatus(), 0) << doc.GetError();
  doc.LoadText(nested(kXmlMaxDepth + 1));
  expectStopped(doc, "nested deeper than " + std::to_string(kXmlMaxDepth) + " levels");
  doc.LoadText(nested(kXmlMaxDepth, "<x/>"));
  expectStopped(doc, "nested deeper than " + std::to_string(kXmlMaxDepth) + " levels");
}

TEST(XmlMisuse, MoreNodesThanTheLimitAreRefused) {
  // The root and its empty children: exactly at the limit, then one past it.
  CXmlDocument doc;
  doc.LoadText("<?xml?><r>" + repeat("<e/>", kXmlMaxNodes - 1) + "</r>");
  EXPECT_EQ(doc.GetStatus(), 0) << doc.GetError();
  EXPECT_EQ(doc.GetRoot()->GetChildCount(), kXmlMaxNodes - 1);
  doc.LoadText("<?xml?><r>" + repeat("<e/>", kXmlMaxNodes) + "</r>");
  expectStopped(doc, "more than " + std::to_string(kXmlMaxNodes));
}

TEST(XmlMisuse, FileLargerThanTheLimitIsNotRead) {
  Folder folder;
  const std::string path = folder / "huge.kpp";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kXmlMaxFileSize) + 1), 0);  // sparse: costs no disk
  close(fd);
  CXmlDocument doc(path.c_str());
  expectStopped(doc, "is larger than " + std::to_string(kXmlMaxFileSize) + " bytes");
  EXPECT_EQ(plugin::WriteXmlProfileString("A", "k", "v", path.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(path), kXmlMaxFileSize + 1);

  // At the limit it is read: all zeros, so the text is empty.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kXmlMaxFileSize)), 0);
  doc.Load(path.c_str());
  EXPECT_EQ(doc.GetStatus(), 1);
}

TEST(XmlMisuse, TextLargerThanTheLimitIsNotParsed) {
  CXmlDocument doc;
  doc.LoadText(std::string(kXmlMaxFileSize + 1, ' '));
  expectStopped(doc, "larger than");
}

TEST(XmlMisuse, PathThatIsNoRegularFileIsNotRead) {
  Folder folder;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
  for (const std::string& path : {folder.path(), folder / "fifo"}) {
    SCOPED_TRACE(path);
    CXmlDocument doc(path.c_str());  // a FIFO must not block the load
    expectStopped(doc, "is not a regular file");
    EXPECT_EQ(doc.Save(path.c_str()), 0);
  }
}

TEST(XmlMisuse, ReadOnlyFileIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  Folder folder;
  const std::string path = folder / "shipped.kpp";
  writeFile(path, "<?xml?><root/>");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  CXmlDocument doc(path.c_str());
  doc.GetRoot()->FindOrAddChild("x", true);
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_EQ(readFile(path), "<?xml?><root/>");
}

TEST(XmlMisuse, SaveWithoutPathOrIntoAMissingFolderWritesNothing) {
  CXmlDocument doc;
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_NE(doc.GetError().find("no file"), kNone);
  Folder folder;
  EXPECT_EQ(doc.Save((folder / "missing/x.kpp").c_str()), 0);
  // The folder and the system's reason, not the temporary's name.
  EXPECT_EQ(doc.GetError(), "cannot create a file in " + folder / "missing" + ": No such file or directory");
}

// A file read without its declaration, or not whole, keeps its content and
// says why it is not written.
TEST(XmlMisuse, AFileThatIsNeverWrittenBackSaysWhy) {
  Folder folder;
  const struct {
    const char* content;
    const char* reason;
  } cases[] = {
      {"<root><a/></root>", "the file lacks an XML declaration or an element, and such a file is never written back"},
      {"<?xml?><root><a>", "the file could not be read whole, and such a file is never written back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    writeFile(folder / "f.kpp", c.content);
    CXmlDocument doc((folder / "f.kpp").c_str());
    doc.GetRoot()->FindOrAddChild("b", true);
    EXPECT_EQ(doc.Save(), 0);
    EXPECT_EQ(doc.GetError(), c.reason);
    EXPECT_EQ(readFile(folder / "f.kpp"), c.content);
  }
}

// Trees built through the programming interface that the writer could put
// down but the reader would take differently: refused, the file kept.
TEST(XmlMisuse, TreeThatWouldNotReadBackIsNotSaved) {
  const struct {
    const char* what;
    std::function<void(CXmlElement&)> spoil;
  } cases[] = {
      {"empty element name", [](CXmlElement& r) { r.AddChild(std::make_unique<CXmlElement>("")); }},
      {"blank in an element name", [](CXmlElement& r) { r.AddChild(std::make_unique<CXmlElement>("a b")); }},
      {"element named like a comment", [](CXmlElement& r) { r.AddChild(std::make_unique<CXmlElement>("!--x")); }},
      {"'<' in a text", [](CXmlElement& r) { r.AddText(std::make_unique<CXmlNode>("a<b"), 0); }},
      {"'>' in a comment", [](CXmlElement& r) { r.AddComment(std::make_unique<CXmlNode>("a>b"), 0); }},
      {"\"]]>\" in a CDATA section", [](CXmlElement& r) { r.AddCData(std::make_unique<CXmlNode>("a]]>b"), 0); }},
      {"'=' in an attribute name",
       [](CXmlElement& r) { r.AddAttribute(std::make_unique<CXmlAttribute>("x=y", "1")); }},
      // On an element with content the end scan takes the '/' as "/>".
      {"'/' in an attribute name", [](CXmlElement& r) { r.FindOrAddAttribute("a/b", true, "1"); }},
      {"raw quote in a value",
       [](CXmlElement& r) { r.AddAttribute(std::make_unique<CXmlAttribute>("k", "a\"b", true)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string path = folder / "p.kpp";
    const std::string text = "<?xml?><root><kept/></root>";
    writeFile(path, text);
    CXmlDocument doc(path.c_str());
    ASSERT_EQ(doc.GetStatus(), 0);
    c.spoil(*doc.GetRoot());
    std::string out = "untouched";
    EXPECT_FALSE(doc.SaveToString(out));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(doc.Save(), 0);
    EXPECT_NE(doc.GetError().find("would not read back"), kNone) << doc.GetError();
    EXPECT_EQ(readFile(path), text);
  }
}

TEST(XmlMisuse, TreeDeeperThanTheLimitIsNotSaved) {
  CXmlDocument doc;
  CXmlElement* e = doc.GetRoot();
  for (int level = 1; level < kXmlMaxDepth; ++level) e = e->AddChild(std::make_unique<CXmlElement>("e"));
  std::string out;
  EXPECT_TRUE(doc.SaveToString(out));  // the root and the levels below it: the limit
  e->AddChild(std::make_unique<CXmlElement>("e"));
  EXPECT_EQ(doc.IsValid(), 0);
  EXPECT_FALSE(doc.SaveToString(out));
  EXPECT_NE(doc.GetError().find("deeper than " + std::to_string(kXmlMaxDepth)), kNone) << doc.GetError();
}

TEST(XmlMisuse, DocumentWhoseTextWouldPassTheSizeLimitIsNotSaved) {
  CXmlDocument doc;
  doc.GetRoot()->FindOrAddAttribute("big", true, std::string(kXmlMaxFileSize, 'a'));
  std::string out;
  EXPECT_FALSE(doc.SaveToString(out));
  EXPECT_NE(doc.GetError().find("larger than"), kNone) << doc.GetError();
}

// Section parts and keys that would be stored under another name, so that
// the next write with the same text would add yet another element or key.
TEST(XmlMisuse, ProfileNamesThatCouldNotBeFoundAgainChangeNothing) {
  const struct {
    const char* section;
    const char* key;
  } cases[] = {
      {"A\\My preset", "k"},  // a blank cuts the element name
      {"A\\", "k"},           // empty part
      {"A\\\\B", "k"},
      {"A\\a<b", "k"},        // '<' vanishes from names
      {"A\\a\"b", "k"},
      {"A\\a/b", "k"},
      {"A\\a>b", "k"},
      {"A\\&#65;", "k"},      // reads back as "A"
      {"A\\!x", "k"},
      {"A\\?x", "k"},
      {"A", "k "},            // trailing blanks are cut from keys
      {"A", " k"},
      {"A", "a=b"},
      {"A", "a/b"},
      {"A", ""},
      {"A", "&#65;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    Folder folder;
    const std::string path = folder / "p.kpp";
    EXPECT_EQ(plugin::WriteXmlProfileString(c.section, c.key, "v", path.c_str()), 1);
    EXPECT_FALSE(xmltest::exists(path));
    CXmlDocument doc;
    EXPECT_FALSE(doc.WriteProfileValue(c.section, c.key, "v"));
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), 0u);
  }
}

TEST(XmlMisuse, ProfileNullKeyOnTheRootRemovesNothing) {
  CXmlDocument doc;
  EXPECT_FALSE(doc.WriteProfileValue("", nullptr, "v"));
  EXPECT_FALSE(doc.WriteProfileValue(nullptr, nullptr, nullptr));
  ASSERT_NE(doc.GetRoot(), nullptr);
  EXPECT_EQ(doc.GetRoot()->RawName(), "root");
}

TEST(XmlMisuse, ProfileDefaultThatDoesNotFitIsNotCopied) {
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(plugin::GetXmlProfileString("A", "k", "long default", out, sizeof out, nullptr), 12);
  EXPECT_EQ(std::string(out, 4), "xxxx");
  EXPECT_EQ(plugin::GetXmlProfileString("A", "k", "abc", out, sizeof out, nullptr), 3);
  EXPECT_EQ(std::string(out), "abc");
  EXPECT_EQ(plugin::GetXmlProfileString("A", "k", "abc", nullptr, 0, nullptr), 3);
}

}  // namespace
