#include "plugin/xml/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/xml/xml_testing.h"

namespace {

using plugin::XmlDecodeText;
using plugin::XmlFindElementEnd;
using xmltest::utf16le;

constexpr size_t kNone = std::string::npos;

TEST(XmlFindElementEnd, FollowsTheNestingDepthTagByTag) {
  const struct {
    std::string text;
    std::string closing;  // the end tag expected to close the first element; empty: none
  } cases[] = {
      {"<a></a>", "</a>"},
      {"<a><b></b></a>tail</z>", "</a>"},
      {"<a><b/></a>", "</a>"},
      {"<a><b x=\"/\"></b></a>", "</a>"},        // a quoted '/' does not close
      {"<a><!-- / --></a>", "</a>"},             // nor one in a comment
      {"<a><?pi / ?></a>", "</a>"},              // or a processing instruction
      {"<a><![CDATA[<b>]]></a>", "</a>"},        // tags inside CDATA do not count
      {"<a x=\"1>\"></a>", "</a>"},              // '>' ends a tag even inside quotes
      {"<a></b>", "</b>"},                       // end-tag names are not compared
      {"<a/ ><c></c>", "</c>"},                  // an unquoted '/' makes the first tag self-closing
      {"<a><b></a>", ""},
      {"<a>", ""},
      {"<a", ""},
      {"<a></a", ""},
      {"<a><![CDATA[</a>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto end = XmlFindElementEnd(c.text, 0);
    if (c.closing.empty()) {
      EXPECT_FALSE(end.has_value());
      continue;
    }
    ASSERT_TRUE(end.has_value());
    const size_t expected = c.text.find(c.closing);
    EXPECT_EQ(end->endTagStart, expected);
    EXPECT_EQ(end->after, expected + c.closing.size());
  }
}

TEST(XmlFindElementEnd, StartsAtTheGivenTag) {
  const std::string text = "<x/><a><b></b></a>";
  const auto end = XmlFindElementEnd(text, text.find("<a>"));
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->endTagStart, text.find("</a>"));
}

TEST(XmlDecodeText, Utf16WithByteOrderMarkBecomesUtf8) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain <a/>", "plain <a/>"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string("\xFE\xFF\x00<", 4), std::string("\xFE\xFF", 2)},  // big-endian mark: bytes as they are, up to the NUL
      {"\xFF\xFE", "\xEF\xBB\xBF"},
      {utf16le({'<', 'a', '/', '>'}), "\xEF\xBB\xBF<a/>"},
      {utf16le({0xE9, 0x20AC}), "\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC"},
      {utf16le({0xD83D, 0xDE00}), "\xEF\xBB\xBF\xF0\x9F\x98\x80"},  // U+1F600 from its pair
      {utf16le({0xDC00, 'a'}), "\xEF\xBB\xBF\xEF\xBF\xBD" "a"},     // lone low surrogate
      {utf16le({'a', 0xD800}), "\xEF\xBB\xBF" "a\xEF\xBF\xBD"},     // high surrogate at the end
      {utf16le({'a', 0, 'b'}), "\xEF\xBB\xBF" "a"},                 // U+0000 ends the text
      {utf16le({'a'}) + "b", "\xEF\xBB\xBF" "a"},                   // an odd last byte is dropped
  };
  for (const auto& c : cases) EXPECT_EQ(XmlDecodeText(c.bytes), c.text) << c.bytes;
}

TEST(XmlParseContent, NodesTakeTheChildCountAtTheirPlaceAsPosition) {
  plugin::CXmlHeader header;
  plugin::XmlParseState state;
  const std::string text = "<r> t1 <a/>\r\n\tt2\t<!--c--><b></b><![CDATA[ x ]]></r>";
  auto root = plugin::XmlParseContent(state, header, nullptr, text, 0);
  ASSERT_TRUE(root);
  EXPECT_FALSE(state.stopped);
  ASSERT_EQ(root->GetTextCount(), 2u);
  EXPECT_EQ(root->GetText(0)->RawText(), "t1");
  EXPECT_EQ(root->GetText(0)->GetPosition(), 0u);
  EXPECT_EQ(root->GetText(1)->RawText(), "t2");
  EXPECT_EQ(root->GetText(1)->GetPosition(), 1u);
  ASSERT_EQ(root->GetCommentCount(), 1u);
  EXPECT_EQ(root->GetComment(0)->GetPosition(), 1u);
  ASSERT_EQ(root->GetCDataCount(), 1u);
  EXPECT_EQ(root->GetCData(0)->RawText(), " x ");  // CDATA is not trimmed
  EXPECT_EQ(root->GetCData(0)->GetPosition(), 2u);
  EXPECT_EQ(state.nodes, 1u + 2 + 2 + 1 + 1);
}

TEST(XmlParseContent, TopLevelCommentsGoToTheHeaderBeforeOrAfterTheFirstElement) {
  plugin::CXmlHeader header;
  plugin::XmlParseState state;
  auto root = plugin::XmlParseContent(state, header, nullptr, "<!--a-->text<r/><![CDATA[dropped]]><!--b-->", 0);
  ASSERT_TRUE(root);
  ASSERT_EQ(header.GetCommentCount(), 2u);
  EXPECT_EQ(header.GetComment(0)->RawText(), "a");
  EXPECT_EQ(header.GetComment(0)->GetPosition(), 0u);
  EXPECT_EQ(header.GetComment(0)->GetParent(), nullptr);
  EXPECT_EQ(header.GetComment(1)->RawText(), "b");
  EXPECT_EQ(header.GetComment(1)->GetPosition(), 1u);
  EXPECT_EQ(root->GetTextCount() + root->GetCDataCount(), 0u);
}

TEST(XmlParseContent, StopsAtAnElementWithoutEndAndNamesItAndItsOffset) {
  plugin::CXmlHeader header;
  plugin::XmlParseState state;
  const std::string text = "<r><ok/><bad x=\"1\"></r>";
  state.base = text.data();
  auto root = plugin::XmlParseContent(state, header, nullptr, text, 0);
  // <r>'s own end is found: <bad> is counted as open, so </r> leaves depth 1.
  EXPECT_TRUE(state.stopped);
  EXPECT_NE(state.error.find("<r>"), kNone) << state.error;
  EXPECT_NE(state.error.find("at byte 0"), kNone) << state.error;
  EXPECT_NE(state.error.find("no end tag"), kNone) << state.error;
  EXPECT_FALSE(root);
}

}  // namespace
