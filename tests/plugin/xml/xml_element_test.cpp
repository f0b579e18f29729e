/*
 * Checks the XML element, attribute and node classes. ParseTag splits a start tag into a name and
 * attribute pairs. Names and values are stored raw (escaped) and read back unescaped. An element's
 * children and attributes can be found, added and removed. A fixture builds a root whose children
 * and attributes include duplicate names, so the lookups can be shown to return the first match.
 * Further tests cover the parent and position of text, comment and CDATA nodes, and the teardown
 * of a very deep tree.
 */
#include "plugin/xml/xml_element.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using plugin::CXmlAttribute;
using plugin::CXmlElement;
using plugin::CXmlNode;

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Reads attributes by index from 0 up to GetAttributeCount, so the pairs come out in stored order
// and a missing or extra attribute changes the vector's size.
Attributes rawAttributes(const CXmlElement& e) {
  Attributes out;
  for (size_t i = 0; i < e.GetAttributeCount(); ++i)
    out.emplace_back(e.GetAttribute(i)->RawName(), e.GetAttribute(i)->RawValue());
  return out;
}

// One ParseTag input, with the raw name and the raw attribute pairs it must yield.
struct TagCase {
  std::string tag;
  std::string name;
  Attributes attributes;
};

TEST(XmlElementParseTag, NameAndAttributesOfStartTagsFromAFile) {
  const TagCase cases[] = {
      {"<a", "a", {}},
      {"<a x=\"1\" y=\"two\"", "a", {{"x", "1"}, {"y", "two"}}},
      {"<a\tx=\"1\"\t \ty=\"2\"", "a", {{"x", "1"}, {"y", "2"}}},
      {"<a x  =\"1\"", "a", {{"x", "1"}}},          // trailing blanks of the name go
      {"<a x=\"1\" y", "a", {{"x", "1"}}},          // no '=': the list ends
      {"<a x=1 y=\"2\"", "a", {{"x", "2"}}},        // the value starts at the first quote after '='
      {"<a x='1'", "a", {}},                        // single quotes are not recognised
      {"<a x=\"1", "a", {}},                        // no closing quote
      {"<a<b x=\"1\"", "ab", {{"x", "1"}}},         // '<' is left out of the name
      {"<a/b x=\"1\"", "a", {}},                    // '/' ends the name and the list
      {"<a x=\"a&amp;b\"", "a", {{"x", "a&amp;b"}}},  // kept as written
      {"<a\r\nx=\"1\"", "a\r\nx=", {}},             // CR and LF are no separators
      {"<a x=\"1\">", "a", {{"x", "1"}}},
  };
  for (const TagCase& c : cases) {
    // Labels each failure with its tag, so a failing case inside the loop can be identified.
    SCOPED_TRACE(c.tag);
    // The second argument true takes the tag as read from a file, so names and values stay as
    // written. Each attribute must name the returned element as its parent.
    const auto e = CXmlElement::ParseTag(c.tag, true);
    EXPECT_EQ(e->RawName(), c.name);
    EXPECT_EQ(rawAttributes(*e), c.attributes);
    for (size_t i = 0; i < e->GetAttributeCount(); ++i) EXPECT_EQ(e->GetAttribute(i)->GetParent(), e.get());
  }
}

// With false the tag counts as coming from the programming interface: the name is escaped on
// store, so "a&b" is kept as "a&amp;b". The quoted value stays "&lt;" raw and unescapes to "<".
TEST(XmlElementParseTag, TagFromTheProgrammingInterfaceGetsItsNameEscaped) {
  const auto e = CXmlElement::ParseTag("a&b k=\"&lt;\"", false);
  EXPECT_EQ(e->RawName(), "a&amp;b");
  EXPECT_EQ(e->GetName(), "a&b");
  EXPECT_EQ(rawAttributes(*e), (Attributes{{"k", "&lt;"}}));
  EXPECT_EQ(e->GetAttribute(0)->GetValue(), "<");
}

// The constructor cuts the two trailing spaces of "key  ", while SetName keeps the trailing tab. A
// false flag escapes the value on store, a true flag keeps it raw, and GetValue(true) returns the
// raw form.
TEST(XmlAttribute, NamesLoseTrailingBlanksOnlyAndValuesAreEscapedUnlessRaw) {
  CXmlAttribute a("key  ", "a<b", false);
  EXPECT_EQ(a.RawName(), "key");
  EXPECT_EQ(a.RawValue(), "a&lt;b");
  EXPECT_EQ(a.GetValue(), "a<b");
  EXPECT_EQ(a.GetValue(true), "a&lt;b");
  a.SetName("tab\t", false);
  EXPECT_EQ(a.RawName(), "tab\t");
  a.SetValue("&amp;", true);
  EXPECT_EQ(a.RawValue(), "&amp;");
  EXPECT_EQ(a.GetValue(), "&");
}

// GetIntValue reads the unescaped value: "&#x35;" becomes "5" and then 5. A leading space and
// trailing letters are tolerated, and text without digits gives 0.
TEST(XmlAttribute, IntValueReadsTheUnescapedValue) {
  EXPECT_EQ(CXmlAttribute("k", " -12x", false).GetIntValue(), -12);
  EXPECT_EQ(CXmlAttribute("k", "&#x35;", true).GetIntValue(), 5);
  EXPECT_EQ(CXmlAttribute("k", "none", false).GetIntValue(), 0);
}

// The node stores its text unchanged. GetText() unescapes it and GetText(true) returns it raw.
TEST(XmlNode, TextIsKeptAsGivenAndReadUnescaped) {
  CXmlNode n("a &amp; b");
  EXPECT_EQ(n.RawText(), "a &amp; b");
  EXPECT_EQ(n.GetText(), "a & b");
  EXPECT_EQ(n.GetText(true), "a &amp; b");
}

class XmlElementTree : public ::testing::Test {
 protected:
  XmlElementTree() {
    // Children are stored raw, so "b&amp;c" reads as "b&c". Name "a" sits at indices 0 and 2, and
    // "x" likewise among the attributes, each of which uses its name as its value.
    for (const char* name : {"a", "b&amp;c", "a", "B"}) root.AddChild(std::make_unique<CXmlElement>(name, true));
    for (const char* name : {"x", "y&amp;", "x"}) root.AddAttribute(std::make_unique<CXmlAttribute>(name, name, true));
  }
  CXmlElement root{"root"};
};

// Lookups compare unescaped names exactly. "b&c" finds index 1, its raw form finds nothing, and
// "B" matches only the fourth child.
TEST_F(XmlElementTree, FindsTheFirstChildOrAttributeByItsUnescapedNameCaseSensitively) {
  EXPECT_EQ(root.FindChildIndex("a"), 0);
  EXPECT_EQ(root.FindChildIndex("b&c"), 1);
  EXPECT_EQ(root.FindChildIndex("b&amp;c"), -1);
  EXPECT_EQ(root.FindChildIndex("b"), -1);
  EXPECT_EQ(root.FindChildIndex("B"), 3);
  EXPECT_EQ(root.FindAttributeIndex("x"), 0);
  EXPECT_EQ(root.FindAttributeIndex("y&"), 1);
  EXPECT_EQ(root.FindAttributeIndex("X"), -1);
}

// A hit returns the existing entry unchanged. With create false, a miss returns nullptr and adds
// nothing.
TEST_F(XmlElementTree, FindOrAddCreatesOnlyWhenAskedAndAppends) {
  EXPECT_EQ(root.FindOrAddChild("a", true), root.GetChild(0));
  EXPECT_EQ(root.FindOrAddChild("new", false), nullptr);
  EXPECT_EQ(root.GetChildCount(), 4u);
  // On create the new child is parsed from the third argument, not from the name: '<' is dropped,
  // giving "n1" with one attribute, and it is appended at the end.
  CXmlElement* added = root.FindOrAddChild("new", true, "n<1 k=\"v\"");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(root.GetChildCount(), 5u);
  EXPECT_EQ(root.GetChild(4), added);
  EXPECT_EQ(added->GetParent(), &root);
  EXPECT_EQ(added->RawName(), "n1");  // built from the text, not from the name
  EXPECT_EQ(added->GetAttributeCount(), 1u);

  EXPECT_EQ(root.FindOrAddAttribute("x", true, "ignored"), root.GetAttribute(0));
  EXPECT_EQ(root.FindOrAddAttribute("z", false), nullptr);
  // A created attribute has its name and value escaped: '"' becomes "&quot;" and '&' becomes
  // "&amp;". It is appended after the three existing ones.
  CXmlAttribute* z = root.FindOrAddAttribute("z\"", true, "1&2");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->RawName(), "z&quot;");
  EXPECT_EQ(z->RawValue(), "1&amp;2");
  EXPECT_EQ(root.GetAttribute(3), z);
}

TEST_F(XmlElementTree, RemoveShiftsLaterEntriesDownAndIgnoresIndicesPastTheEnd) {
  CXmlElement* third = root.GetChild(2);
  third->AddChild(std::make_unique<CXmlElement>("grandchild"));
  // RemoveChild returns the count left: removing index 1 of four leaves 3 and moves the third
  // child down to index 1. Index 3 is then past the end, so nothing changes and 3 is returned.
  EXPECT_EQ(root.RemoveChild(1), 3u);
  EXPECT_EQ(root.GetChild(1), third);
  EXPECT_EQ(root.IndexOfChild(third), 1);
  EXPECT_EQ(root.RemoveChild(3), 3u);
  // Removing the moved child takes its grandchild with it, leaving "a" and "B".
  EXPECT_EQ(root.RemoveChild(1), 2u);
  EXPECT_EQ(root.IndexOfChild(third), -1);
  EXPECT_EQ(root.GetChild(1)->RawName(), "B");

  // Attributes shift down the same way. An index past the end changes nothing, and GetAttribute
  // returns nullptr there.
  EXPECT_EQ(root.RemoveAttribute(0), 2u);
  EXPECT_EQ(root.GetAttribute(0)->RawName(), "y&amp;");
  EXPECT_EQ(root.RemoveAttribute(7), 2u);
  EXPECT_EQ(root.GetAttribute(7), nullptr);
}

// Each Add call takes a node and a position, records the element as its parent, and returns a raw
// pointer. Texts, comments and CDATA sections are kept in separate lists, so index 0 of each finds
// its only node whatever its position.
TEST(XmlElement, NodesRecordTheirParentAndPosition) {
  CXmlElement e("e");
  CXmlNode* c = e.AddComment(std::make_unique<CXmlNode>("c"), 2);
  CXmlNode* t = e.AddText(std::make_unique<CXmlNode>("t"), 0);
  CXmlNode* d = e.AddCData(std::make_unique<CXmlNode>("d"), 1);
  EXPECT_EQ(c->GetParent(), &e);
  EXPECT_EQ(c->GetPosition(), 2u);
  EXPECT_EQ(t->GetPosition(), 0u);
  EXPECT_EQ(d->GetPosition(), 1u);
  EXPECT_EQ(e.GetComment(0), c);
  EXPECT_EQ(e.GetText(0), t);
  EXPECT_EQ(e.GetCData(0), d);
  EXPECT_EQ(e.GetText(1), nullptr);
}

// Two hundred thousand nested levels: a teardown that recursed once per level could exhaust the
// stack, so reaching SUCCEED shows it does not.
TEST(XmlElement, AVeryDeepTreeIsDestroyedWithoutRecursingPerLevel) {
  auto root = std::make_unique<CXmlElement>("root");
  CXmlElement* e = root.get();
  for (int i = 0; i < 200000; ++i) e = e->AddChild(std::make_unique<CXmlElement>("d"));
  root.reset();  // must not exhaust the stack
  SUCCEED();
}

}  // namespace
