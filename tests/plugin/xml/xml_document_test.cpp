/*
 * Exercises `CXmlDocument`, which builds a tree from the programming interface, loads it from a
 * file or from memory, and saves it to a file or a string. Output always uses a fixed layout: the
 * UTF-8 declaration, one tab per level and CR LF line ends. Comments, texts and CDATA are kept per
 * element, each with a position that places it among the children. Loading sets a status of 0 or 1
 * and may keep the file's path, and a later `Save()` writes back to that path. The tests also
 * cover UTF-16 input and output, lenient parsing, and the way saving replaces files.
 */
#include "plugin/xml/xml_document.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "plugin/xml/xml_writer.h"
#include "tests/plugin/xml/xml_testing.h"

namespace {

using plugin::CXmlAttribute;
using plugin::CXmlDocument;
using plugin::CXmlElement;
using plugin::CXmlNode;
using xmltest::Folder;
using xmltest::readFile;
using xmltest::utf16le;
using xmltest::writeFile;

// Every save starts with this declaration, whatever declaration was read; the byte-order-mark test
// shows this.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>";

// The layout of a preset file: declaration, one tab per level, CR LF.
const std::string kPresetFile = kDeclaration +
                                "\r\n"
                                "<root>\r\n"
                                "\t<KelvaneStudio>\r\n"
                                "\t\t<KelvaneDravel Version=\"2.0.3\">\r\n"
                                "\t\t\t<Soft Mod=\"1\" Disp=\"1\" DESCRIPTION=\"a &amp; b &lt;c&gt;\"/>\r\n"
                                "\t\t\t<Hard Mod=\"0\" Disp=\"0\"/>\r\n"
                                "\t\t</KelvaneDravel>\r\n"
                                "\t</KelvaneStudio>\r\n"
                                "</root>\r\n";

// Comments, texts and CDATA in the order the writer puts them.
const std::string kMixedFile = kDeclaration +
                               "\r\n"
                               "<!-- before -->\r\n"
                               "<root>\r\n"
                               "\t<!-- first -->\r\n"
                               "\tsome text &amp; more\r\n"
                               "\t<![CDATA[<raw> & ]]>\r\n"
                               "\t<a x=\"1\"/>\r\n"
                               "\t<b>\r\n"
                               "\t\tinner\r\n"
                               "\t</b>\r\n"
                               "\t<!-- last -->\r\n"
                               "</root>\r\n"
                               "<!-- after -->\r\n";

// Fails the current test when `SaveToString` returns false and prints the document's error.
std::string saved(CXmlDocument& doc) {
  std::string text;
  EXPECT_TRUE(doc.SaveToString(text)) << doc.GetError();
  return text;
}

// `FindOrAddChild` and `FindOrAddAttribute` with `true` create what is missing under the default
// "root" element. The value "a & b <c>" is written escaped as "a &amp; b &lt;c&gt;".
TEST(XmlDocument, WritesThePresetLayoutFromTheProgrammingInterface) {
  CXmlDocument doc;
  CXmlElement* product = doc.GetRoot()->FindOrAddChild("KelvaneStudio", true)->FindOrAddChild("KelvaneDravel", true);
  product->FindOrAddAttribute("Version", true, "2.0.3");
  CXmlElement* soft = product->FindOrAddChild("Soft", true);
  soft->FindOrAddAttribute("Mod", true, "1");
  soft->FindOrAddAttribute("Disp", true, "1");
  soft->FindOrAddAttribute("DESCRIPTION", true, "a & b <c>");
  CXmlElement* hard = product->FindOrAddChild("Hard", true);
  hard->FindOrAddAttribute("Mod", true, "0");
  hard->FindOrAddAttribute("Disp", true, "0");
  EXPECT_EQ(saved(doc), kPresetFile);
}

// `Save` with a path writes a copy there. `Save()` without one writes back to the file it was
// loaded from, and both must match the input byte for byte.
TEST(XmlDocument, FilesWrittenByTheStoreReadBackByteIdentical) {
  for (const std::string& text : {kPresetFile, kMixedFile}) {
    Folder folder;
    writeFile(folder / "in.kpp", text);
    CXmlDocument doc((folder / "in.kpp").c_str());
    EXPECT_EQ(doc.GetStatus(), 0);
    EXPECT_EQ(doc.GetError(), "");
    EXPECT_EQ(doc.IsValid(), 1);
    ASSERT_EQ(doc.Save((folder / "out.kpp").c_str()), 1) << doc.GetError();
    EXPECT_EQ(readFile(folder / "out.kpp"), text);
    ASSERT_EQ(doc.Save(), 1);  // its own path
    EXPECT_EQ(readFile(folder / "in.kpp"), text);
  }
}

// A node's position is the index of the child it precedes. "last" follows both children, so its
// position is 2. In the header, the comment before the root element gets 0 and the one after it
// gets 1.
TEST(XmlDocument, CommentsTextsAndCDataKeepTheirPlaces) {
  CXmlDocument doc;
  doc.LoadText(kMixedFile);
  ASSERT_EQ(doc.GetStatus(), 0);
  const CXmlElement* root = doc.GetRoot();
  ASSERT_EQ(root->GetChildCount(), 2u);
  ASSERT_EQ(root->GetCommentCount(), 2u);
  EXPECT_EQ(root->GetComment(0)->RawText(), " first ");
  EXPECT_EQ(root->GetComment(0)->GetPosition(), 0u);
  EXPECT_EQ(root->GetComment(1)->RawText(), " last ");
  EXPECT_EQ(root->GetComment(1)->GetPosition(), 2u);
  ASSERT_EQ(root->GetTextCount(), 1u);
  EXPECT_EQ(root->GetText(0)->GetText(), "some text & more");
  ASSERT_EQ(root->GetCDataCount(), 1u);
  EXPECT_EQ(root->GetCData(0)->RawText(), "<raw> & ");
  EXPECT_EQ(root->GetChild(1)->GetText(0)->RawText(), "inner");
  ASSERT_EQ(doc.GetHeader().GetCommentCount(), 2u);
  EXPECT_EQ(doc.GetHeader().GetComment(0)->GetPosition(), 0u);
  EXPECT_EQ(doc.GetHeader().GetComment(1)->GetPosition(), 1u);
}

// With two children, any position of 2 or more, such as m3, m5, t9 or d9, lands after the last
// child. m1 and t1 both come before c1, the comment first.
TEST(XmlDocument, WriterPutsNodesBeforeTheChildOfTheirPositionOrAfterAll) {
  CXmlDocument doc;
  CXmlElement* r = doc.GetRoot();
  r->AddChild(std::make_unique<CXmlElement>("c0"));
  r->AddChild(std::make_unique<CXmlElement>("c1"));
  r->AddText(std::make_unique<CXmlNode>("t9"), 9);
  r->AddComment(std::make_unique<CXmlNode>("m1"), 1);
  r->AddCData(std::make_unique<CXmlNode>("d9"), 9);
  r->AddText(std::make_unique<CXmlNode>("t1"), 1);
  r->AddComment(std::make_unique<CXmlNode>("m0"), 0);
  r->AddComment(std::make_unique<CXmlNode>("m5"), 5);
  r->AddComment(std::make_unique<CXmlNode>("m3"), 3);
  // Before child j: comments, texts, CDATA of position <= j; after the
  // children: comments, then CDATA, then texts, in the order added.
  EXPECT_EQ(saved(doc), kDeclaration +
                            "\r\n<root>\r\n"
                            "\t<!--m0-->\r\n"
                            "\t<c0/>\r\n"
                            "\t<!--m1-->\r\n"
                            "\tt1\r\n"
                            "\t<c1/>\r\n"
                            "\t<!--m5-->\r\n"
                            "\t<!--m3-->\r\n"
                            "\t<![CDATA[d9]]>\r\n"
                            "\tt9\r\n"
                            "</root>\r\n");
}

// The byte-order mark and the ISO-8859-1 declaration are kept in the header, but the save replaces
// them with `kDeclaration`.
TEST(XmlDocument, ByteOrderMarkAndOtherDeclarationsAreNotWrittenBack) {
  CXmlDocument doc;
  doc.LoadText("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root a=\"1\"/>");
  EXPECT_EQ(doc.GetStatus(), 0);
  EXPECT_EQ(doc.GetHeader().GetDeclaration(), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  EXPECT_EQ(saved(doc), kDeclaration + "\r\n<root a=\"1\"/>\r\n");
}

// A UTF-16LE file is converted on load, so its names and values come back as UTF-8 and it saves
// exactly like the UTF-8 file.
TEST(XmlDocument, Utf16FileReadsLikeItsUtf8Equivalent) {
  Folder folder;
  writeFile(folder / "wide.kpp", utf16le(u"<?xml version=\"1.0\"?>\r\n<root><Caf\u00e9 v=\"\u20ac 5\"/></root>"));
  writeFile(folder / "narrow.kpp", "<?xml version=\"1.0\"?>\r\n<root><Caf\xC3\xA9 v=\"\xE2\x82\xAC 5\"/></root>");
  CXmlDocument wide((folder / "wide.kpp").c_str());
  CXmlDocument narrow((folder / "narrow.kpp").c_str());
  EXPECT_EQ(wide.GetStatus(), 0);
  ASSERT_EQ(wide.GetRoot()->GetChildCount(), 1u);
  EXPECT_EQ(wide.GetRoot()->GetChild(0)->GetName(), "Caf\xC3\xA9");
  EXPECT_EQ(wide.GetRoot()->GetChild(0)->GetAttribute(0)->GetValue(), "\xE2\x82\xAC 5");
  EXPECT_EQ(saved(wide), saved(narrow));
}

// The emoji outside the basic plane is written as a surrogate pair and decodes back to the same
// UTF-8 bytes.
TEST(XmlDocument, Utf16SaveWritesTheMarkAndTheWideDeclarationAndReadsBack) {
  Folder folder;
  CXmlDocument doc;
  doc.LoadText(kDeclaration + "\r\n<root><Caf\xC3\xA9 v=\"\xE2\x82\xAC \xF0\x9F\x8E\xA8\"/></root>");
  ASSERT_EQ(doc.SaveUtf16((folder / "wide.kpp").c_str()), 1) << doc.GetError();
  EXPECT_EQ(readFile(folder / "wide.kpp"),
            utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\" ?>\r\n"
                    u"<root>\r\n\t<Caf\u00e9 v=\"\u20ac \U0001F3A8\"/>\r\n</root>\r\n"));
  CXmlDocument back((folder / "wide.kpp").c_str());
  EXPECT_EQ(back.GetStatus(), 0);
  EXPECT_EQ(saved(back), saved(doc));
  // A later plain save writes UTF-8 again.
  ASSERT_EQ(back.Save(), 1);
  EXPECT_EQ(readFile(folder / "wide.kpp"), saved(doc));
}

// Each byte that cannot start or continue a valid sequence becomes one U+FFFD. The overlong form
// gives two, the encoded surrogate three and the cut sequence two. A leading byte-order mark in
// the text is dropped.
TEST(XmlDocument, Utf16TextMarksBytesThatAreNoCharacter) {
  struct Case {
    const char* utf8;
    std::u16string units;
  };
  const Case cases[] = {
      {"a\xFFz", u"a\uFFFDz"},                   // a byte no sequence starts with
      {"\xC0\xAF", u"\uFFFD\uFFFD"},             // an overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // a surrogate written as UTF-8
      {"\xE2\x82", u"\uFFFD\uFFFD"},             // cut short at the end
      {"\xEF\xBB\xBFx", u"x"},                    // the text's own mark is the file's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(plugin::XmlEncodeUtf16le(c.utf8), utf16le(c.units));
  }
}

// `AppendToString` adds to the end of the string and never clears what it already holds.
TEST(XmlDocument, AppendingToMemoryKeepsWhatWasThere) {
  CXmlDocument doc;
  doc.LoadText(kPresetFile);
  std::string out = "kept|";
  ASSERT_TRUE(doc.AppendToString(out));
  EXPECT_EQ(out, "kept|" + kPresetFile);
  ASSERT_TRUE(doc.AppendToString(out));
  EXPECT_EQ(out, "kept|" + kPresetFile + kPresetFile);
}

// A file that does not exist loads as the default document with status 0 and keeps its path, so
// the first `Save` creates the file.
TEST(XmlDocument, MissingFileLoadsEmptyKeepsItsPathAndIsCreatedBySave) {
  Folder folder;
  const std::string path = folder / "new.kpp";
  CXmlDocument doc(path.c_str());
  EXPECT_EQ(doc.GetStatus(), 0);
  ASSERT_NE(doc.GetPath(), nullptr);
  EXPECT_EQ(doc.GetPath(), path);
  EXPECT_EQ(doc.GetRoot()->RawName(), "root");
  EXPECT_EQ(doc.GetHeader().GetDeclaration(), kDeclaration);
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_EQ(readFile(path), kDeclaration + "\r\n<root/>\r\n");
}

// An existing but empty file gets status 1 and loses its path, so `Save` returns 0, sets an error
// and leaves the file empty. Its default declaration starts with a byte-order mark.
TEST(XmlDocument, EmptyFileIsReplacedAndNeverWrittenBack) {
  Folder folder;
  const std::string path = folder / "empty.kpp";
  writeFile(path, "");
  CXmlDocument doc(path.c_str());
  EXPECT_EQ(doc.GetStatus(), 1);
  EXPECT_EQ(doc.GetPath(), nullptr);
  EXPECT_EQ(doc.GetRoot()->RawName(), "root");
  EXPECT_EQ(doc.GetRoot()->GetChildCount(), 0u);
  EXPECT_EQ(doc.GetHeader().GetDeclaration(), "\xEF\xBB\xBF" + kDeclaration);
  doc.GetRoot()->FindOrAddChild("x", true);
  EXPECT_EQ(doc.Save(), 0);
  EXPECT_EQ(readFile(path), "");
  EXPECT_FALSE(doc.GetError().empty());
}

// Unlike an empty file, empty text in memory gets status 0 and saves as the bare default document.
TEST(XmlDocument, EmptyTextInMemoryIsTheEmptyDocument) {
  CXmlDocument doc;
  doc.LoadText("");
  EXPECT_EQ(doc.GetStatus(), 0);
  EXPECT_EQ(saved(doc), kDeclaration + "\r\n<root/>\r\n");
}

// Status 1 means the declaration or an element is missing. A text without a declaration is still
// parsed, and its element becomes the root. Without any element, the root is a default "root" with
// no children.
TEST(XmlDocument, TextsWithoutDeclarationOrElementGetStatusOne) {
  const struct {
    std::string text;
    std::string rootName;
    size_t children;
  } cases[] = {
      {"<root><a/></root>", "root", 1},  // no declaration: parsed all the same
      {"<other/>", "other", 0},
      {"<?xml version=\"1.0\"?>", "root", 0},
      {"<?xml?>just text", "root", 0},
      {"<?xml?><!-- only a comment -->", "root", 0},
      {"no markup at all", "root", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CXmlDocument doc;
    doc.LoadText(c.text);
    EXPECT_EQ(doc.GetStatus(), 1);
    EXPECT_FALSE(doc.GetError().empty());
    EXPECT_EQ(doc.GetRoot()->RawName(), c.rootName);
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), c.children);
  }
}

// Any end tag closes the innermost open element: `</c>` closes b, and `</a>` closes a.
TEST(XmlDocument, EndTagNamesAreNotCompared) {
  CXmlDocument doc;
  doc.LoadText("<?xml?><r><a><b></c></a></r>");
  ASSERT_EQ(doc.GetStatus(), 0);
  const CXmlElement* a = doc.GetRoot()->GetChild(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->RawName(), "a");
  ASSERT_EQ(a->GetChildCount(), 1u);
  EXPECT_EQ(a->GetChild(0)->RawName(), "b");
}

// The first '>' ends the start tag even inside quotes. The unfinished attribute is dropped, and
// `b">` becomes the element's text.
TEST(XmlDocument, RawGreaterThanInAValueCutsTheStartTag) {
  CXmlDocument doc;
  doc.LoadText("<?xml?><r><p v=\"a>b\"></p></r>");
  ASSERT_EQ(doc.GetStatus(), 0);
  const CXmlElement* p = doc.GetRoot()->GetChild(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetAttributeCount(), 0u);  // the value lost its closing quote
  ASSERT_EQ(p->GetTextCount(), 1u);
  EXPECT_EQ(p->GetText(0)->RawText(), "b\">");
}

// The root is the last top-level element that has content. When none has content, it is the first
// element, so "<a/><c/>" yields a.
TEST(XmlDocument, OfSeveralTopLevelElementsTheLastWithContentIsTheRoot) {
  const struct {
    const char* text;
    const char* root;
  } cases[] = {
      {"<?xml?><a></a><b></b>", "b"},
      {"<?xml?><a/><b></b><c/>", "b"},
      {"<?xml?><a/><c/>", "a"},
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    doc.LoadText(c.text);
    EXPECT_EQ(doc.GetStatus(), 0);
    EXPECT_EQ(doc.GetRoot()->RawName(), c.root) << c.text;
  }
}

// A processing instruction becomes a comment holding what follows its name, minus trailing blanks.
// "<?>" and "<!-->" become empty comments, and all four are written back as `<!--…-->`.
TEST(XmlDocument, ProcessingInstructionsAndShortCommentsBecomeComments) {
  CXmlDocument doc;
  doc.LoadText("<?xml?><r><?pi data ?><!-- x --><?><!--></r>");
  ASSERT_EQ(doc.GetStatus(), 0);
  const CXmlElement* r = doc.GetRoot();
  ASSERT_EQ(r->GetCommentCount(), 4u);
  EXPECT_EQ(r->GetComment(0)->RawText(), " data");
  EXPECT_EQ(r->GetComment(1)->RawText(), " x ");
  EXPECT_EQ(r->GetComment(2)->RawText(), "");
  EXPECT_EQ(r->GetComment(3)->RawText(), "");
  EXPECT_EQ(saved(doc), kDeclaration + "\r\n<r>\r\n\t<!-- data-->\r\n\t<!-- x -->\r\n\t<!---->\r\n\t<!---->\r\n</r>\r\n");
}

// The caller takes ownership of the detached tree, and the document starts again with an empty
// "root".
TEST(XmlDocument, DetachRootHandsTheTreeOverAndLeavesAnEmptyRoot) {
  CXmlDocument doc;
  doc.LoadText("<?xml?><a><b/></a>");
  std::unique_ptr<CXmlElement> a = doc.DetachRoot();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->RawName(), "a");
  EXPECT_EQ(a->GetChildCount(), 1u);
  EXPECT_EQ(doc.GetRoot()->RawName(), "root");
  EXPECT_EQ(doc.GetRoot()->GetChildCount(), 0u);
}

// `IsValid` returns 0 when a child's parent link is null or points to the child itself, and
// returns 1 once the link is right again.
TEST(XmlDocument, ValidityWalkFindsBrokenParentLinks) {
  CXmlDocument doc;
  doc.LoadText(kMixedFile);
  EXPECT_EQ(doc.IsValid(), 1);
  CXmlElement* b = doc.GetRoot()->GetChild(1);
  b->SetParent(nullptr);
  EXPECT_EQ(doc.IsValid(), 0);
  b->SetParent(doc.GetRoot());
  EXPECT_EQ(doc.IsValid(), 1);
  b->SetParent(b);
  EXPECT_EQ(doc.IsValid(), 0);
}

// The saved file keeps its 0640 mode, and no temporary file is left in the folder.
TEST(XmlDocument, SaveReplacesTheFileKeepingItsPermissions) {
  Folder folder;
  const std::string path = folder / "p.kpp";
  writeFile(path, kPresetFile);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  CXmlDocument doc(path.c_str());
  doc.GetRoot()->FindOrAddAttribute("k", true, "v");
  ASSERT_EQ(doc.Save(), 1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(readFile(path).find("<root k=\"v\">"), std::string::npos);
  // Nothing but the file is left in the folder.
  int entries = 0;
  // Counts every folder entry other than the saved file.
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) entries += e.path() != path;
  EXPECT_EQ(entries, 0);
}

// Saving through a symbolic link leaves the link in place and rewrites the file it points to.
TEST(XmlDocument, SaveThroughASymbolicLinkWritesItsTarget) {
  Folder folder;
  writeFile(folder / "target.kpp", kPresetFile);
  ASSERT_EQ(symlink((folder / "target.kpp").c_str(), (folder / "link.kpp").c_str()), 0);
  CXmlDocument doc((folder / "link.kpp").c_str());
  ASSERT_EQ(doc.GetStatus(), 0);
  doc.GetRoot()->FindOrAddAttribute("k", true, "v");
  ASSERT_EQ(doc.Save(), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.kpp"));
  EXPECT_NE(readFile(folder / "target.kpp").find("k=\"v\""), std::string::npos);
}

// With save-on-destroy set, the destructor writes the document to its path. Without it, the
// changes are discarded.
TEST(XmlDocument, SaveOnDestroyWritesWhenTheDocumentCloses) {
  Folder folder;
  const std::string path = folder / "d.kpp";
  {
    CXmlDocument doc(path.c_str());
    doc.GetRoot()->FindOrAddChild("kept", true);
    doc.SetSaveOnDestroy(true);
  }
  EXPECT_EQ(readFile(path), kDeclaration + "\r\n<root>\r\n\t<kept/>\r\n</root>\r\n");
  {
    CXmlDocument doc(path.c_str());
    doc.GetRoot()->FindOrAddChild("lost", true);  // saveOnDestroy starts off
  }
  EXPECT_EQ(readFile(path).find("lost"), std::string::npos);
}

}  // namespace
