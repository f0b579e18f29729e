/*
 * Checks the property-list layer. buildPropertyList turns properties into bytes and
 * parsePropertyList reads them back. decodePluginInfo picks the 8BIM fields into a PluginInfo.
 * evaluateEnableExpression and pluginAcceptsImage decide whether an image mode and depth are
 * accepted. sample() gives one complete valid list that later tests extend or cut. Every refusal
 * must come back empty with a non-empty reason in the why string.
 */
#include "platform/win/pipl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Packs four characters big-endian, so code("abcd") is 0x61626364; the uint8_t casts stop a
// character above 0x7F from sign-extending into the upper bytes.
constexpr uint32_t code(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// The order matters: MalformedPropertyDataIsRefused erases index 4, the wx86 entry point, and
// index 0, the kind. The last entry uses another vendor code so decoding can be shown to ignore
// it.
std::vector<win::PiplProperty> sample() {
  win::TerminologyRef t{0, code("abcd"), code("efgh"), 123, "scope-text"};
  return {
      {code("8BIM"), code("kind"), 0, win::piplCode(code("8BFM"))},
      {code("8BIM"), code("name"), 0, win::piplPascal("Name...")},
      {code("8BIM"), code("catg"), 0, win::piplPascal("Cat")},
      {code("8BIM"), code("vers"), 0, win::piplU32(0x00040000)},
      {code("8BIM"), code("wx86"), 0, win::piplCString("Entry")},
      {code("8BIM"), code("mode"), 0, {0x10, 0, 0, 0}},
      {code("8BIM"), code("hstm"), 0, win::piplTerminology(t)},
      {code("8BIM"), code("enbl"), 0, win::piplText("in (PSHOP_ImageMode, RGBMode)")},
      {code("XXXX"), code("name"), 0, win::piplPascal("other vendor")},
  };
}

TEST(PropertyList, BytesFollowTheLayout) {
  std::vector<uint8_t> b = win::buildPropertyList({{code("8BIM"), code("kind"), 0, win::piplCode(code("8BFM"))},
                                                   {code("8BIM"), code("name"), 0, win::piplPascal("ab")}});
  // The list header is 10 bytes. Each property then has 16 header bytes: vendor and key written
  // little-endian so they read reversed, four zero bytes, and the data length. For the Pascal
  // string 2,'a','b' the length stays 3, and one zero pads the data to 4 bytes.
  const uint8_t expect[] = {1, 0, 0, 0, 0, 0, 2, 0, 0, 0,                      // version 1, 0; two properties
                            'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0,  // reversed codes
                            'M', 'F', 'B', '8',                                // kind data
                            'M', 'I', 'B', '8', 'e', 'm', 'a', 'n', 0, 0, 0, 0, 3, 0, 0, 0,
                            2, 'a', 'b', 0};                                   // padded to 4
  // The size is asserted first so memcmp never reads past a shorter buffer.
  ASSERT_EQ(b.size(), sizeof expect);
  EXPECT_EQ(std::memcmp(b.data(), expect, sizeof expect), 0);
}

TEST(PropertyList, RoundTripAndDecode) {
  std::vector<uint8_t> b = win::buildPropertyList(sample());
  std::string why;
  auto props = win::parsePropertyList(b.data(), b.size(), &why);
  ASSERT_TRUE(props) << why;
  // Parsing keeps every property, the other vendor's too, so the count is sample()'s nine.
  ASSERT_EQ(props->size(), sample().size());
  auto info = win::decodePluginInfo(*props, &why);
  ASSERT_TRUE(info) << why;
  EXPECT_EQ(info->kind, code("8BFM"));
  EXPECT_EQ(info->name, "Name...");  // the other vendor's name is not taken
  EXPECT_EQ(info->category, "Cat");
  EXPECT_EQ(info->interfaceVersion, 0x00040000u);
  EXPECT_EQ(info->entryPoint, "Entry");
  ASSERT_TRUE(info->hasTerminology);
  EXPECT_EQ(info->terminology.classId, code("abcd"));
  EXPECT_EQ(info->terminology.eventId, code("efgh"));
  EXPECT_EQ(info->terminology.terminologyId, 123);
  EXPECT_EQ(info->terminology.scope, "scope-text");
  EXPECT_EQ(info->enableExpression, "in (PSHOP_ImageMode, RGBMode)");
  // With modeBits {0x10,0,0,0}, bits count from the high bit of the first byte, so mode 3 is 0x80
  // >> 3 = 0x10. Mode 40 lies past the four bytes and -1 lies before them, and both must read as
  // unset rather than index out of range.
  EXPECT_TRUE(win::modeBitSet(info->modeBits, 3));
  EXPECT_FALSE(win::modeBitSet(info->modeBits, 11));
  EXPECT_FALSE(win::modeBitSet(info->modeBits, 40));
  EXPECT_FALSE(win::modeBitSet(info->modeBits, -1));
}

TEST(PropertyList, MalformedListsAreRefused) {
  std::vector<uint8_t> good = win::buildPropertyList(sample());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {{"empty", {}}, {"cut header", {1, 0, 0}}};
  auto damaged = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  cases.push_back({"version 2", damaged(0, 2)});
  cases.push_back({"sub-version 1", damaged(2, 1)});
  // Byte 6 is the low byte of the property count, so the list now claims 100 properties.
  cases.push_back({"count beyond the data", damaged(6, 100)});
  // 10 skips the list header and 12 reaches the first property's length field; writing its third
  // byte makes the length about 0x7F0000.
  cases.push_back({"first length beyond the data", damaged(10 + 12 + 2, 0x7F)});
  cases.push_back({"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))});
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(win::parsePropertyList(c.bytes.data(), c.bytes.size(), &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
}

TEST(PropertyList, MalformedPropertyDataIsRefused) {
  struct Case {
    const char* name;
    win::PiplProperty bad;
  };
  const Case cases[] = {
      {"kind too short", {code("8BIM"), code("kind"), 0, {1, 2}}},
      {"name longer than its data", {code("8BIM"), code("name"), 0, {9, 'a'}}},
      {"entry point without terminator", {code("8BIM"), code("wx86"), 0, {'a', 'b'}}},
      {"empty entry point", {code("8BIM"), code("wx86"), 0, {}}},
      {"empty terminology", {code("8BIM"), code("hstm"), 0, {}}},
      {"terminology cut", {code("8BIM"), code("hstm"), 0, {0, 0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<win::PiplProperty> props = sample();
    props.push_back(c.bad);
    std::string why;
    EXPECT_FALSE(win::decodePluginInfo(props, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // The entry point and the kind are both required, so removing either one fails the decode of an
  // otherwise valid list.
  std::vector<win::PiplProperty> noEntry = sample();
  noEntry.erase(noEntry.begin() + 4);
  EXPECT_FALSE(win::decodePluginInfo(noEntry));
  std::vector<win::PiplProperty> noKind = sample();
  noKind.erase(noKind.begin());
  EXPECT_FALSE(win::decodePluginInfo(noKind));
}

// The cases tie the mode names to numbers: RGBMode matches 3, RGB48Mode 11, GrayScaleMode 1 and
// LabMode 9. Spacing around in, commas and parentheses is free, and plain numbers may stand in a
// list.
TEST(EnableExpression, EvaluatesWhatHostsUse) {
  struct Case {
    const char* expr;
    int mode;
    int depth;
    bool expect;
  };
  const Case cases[] = {
      {"in (PSHOP_ImageMode, RGBMode, RGB48Mode)", 3, 8, true},
      {"in (PSHOP_ImageMode, RGBMode, RGB48Mode)", 11, 16, true},
      {"in (PSHOP_ImageMode, RGBMode, RGB48Mode)", 1, 8, false},
      {"in (PSHOP_ImageMode, RGBMode, RGB48Mode)", 4, 8, false},
      {"in(PSHOP_ImageMode,GrayScaleMode)", 1, 8, true},
      {"PSHOP_ImageMode == RGBMode", 3, 8, true},
      {"PSHOP_ImageMode != 3", 3, 8, false},
      {"PSHOP_ImageDepth == 16 && PSHOP_ImageMode == RGB48Mode", 11, 16, true},
      {"PSHOP_ImageDepth == 16 && PSHOP_ImageMode == RGB48Mode", 3, 8, false},
      {"PSHOP_ImageMode == 1 || PSHOP_ImageMode == 3", 3, 8, true},
      {"!(PSHOP_ImageMode == LabMode)", 9, 8, false},
      {"!!true", 0, 8, true},
      {"false || (true && !false)", 0, 8, true},
      {"  ( in ( PSHOP_ImageMode , 0 , 3 ) )  ", 0, 8, true},
  };
  for (const Case& c : cases) {
    std::string why;
    auto v = win::evaluateEnableExpression(c.expr, {c.mode, c.depth}, &why);
    ASSERT_TRUE(v) << c.expr << ": " << why;
    EXPECT_EQ(*v, c.expect) << c.expr << " with mode " << c.mode;
  }
}

TEST(EnableExpression, RefusesWhatItDoesNotKnow) {
  // Each entry fails for its own reason: a one-item in list, missing or unclosed parentheses, a
  // lone operand, an unknown or wrongly cased name, trailing text, a number too large to hold, a
  // dangling operator, or an operator other than == and !=.
  const char* bad[] = {"",
                       "in (PSHOP_ImageMode)",
                       "in PSHOP_ImageMode, 3",
                       "in (PSHOP_ImageMode, 3",
                       "PSHOP_ImageMode",
                       "PSHOP_ImageMode == ",
                       "PSHOP_Unknown == 3",
                       "rgbmode == 3",
                       "PSHOP_ImageMode == 3 junk",
                       "PSHOP_ImageMode == 12345678901234",
                       "(true",
                       "!= 3",
                       "true &&",
                       "PSHOP_ImageMode < 3"};
  for (const char* e : bad) {
    std::string why;
    EXPECT_FALSE(win::evaluateEnableExpression(e, {3, 8}, &why)) << "'" << e << "'";
    EXPECT_FALSE(why.empty()) << e;
  }
  // Hostile nesting and length are refused, not followed to the end of the stack.
  EXPECT_FALSE(win::evaluateEnableExpression(std::string(100000, '('), {3, 8}));
  std::string deep = std::string(1000, '!') + "true";
  EXPECT_FALSE(win::evaluateEnableExpression(deep, {3, 8}));
  std::string fine = std::string(10, '!') + "true";
  EXPECT_EQ(win::evaluateEnableExpression(fine, {3, 8}), std::optional<bool>(true));
}

TEST(EnableExpression, DecidesOverTheModeBits) {
  win::PluginInfo info;
  info.modeBits = {0x10, 0, 0, 0};  // RGB only
  // Without an expression the mode bits decide: mode 11 is refused and mode 3 accepted.
  EXPECT_EQ(win::pluginAcceptsImage(info, {11, 16}), std::optional<bool>(false));
  EXPECT_EQ(win::pluginAcceptsImage(info, {3, 8}), std::optional<bool>(true));
  info.enableExpression = "in (PSHOP_ImageMode, RGBMode, RGB48Mode)";
  // Once set, the expression replaces the bits, so mode 11 is now accepted.
  EXPECT_EQ(win::pluginAcceptsImage(info, {11, 16}), std::optional<bool>(true));
  info.enableExpression = "bad (";
  // An expression that does not parse gives no answer at all rather than false.
  EXPECT_FALSE(win::pluginAcceptsImage(info, {3, 8}));
}

}  // namespace
