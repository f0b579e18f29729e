/*
 * Checks the escaping helpers. XmlEscape replaces the five markup characters with entities, but
 * leaves '&' alone when it starts a numeric reference. XmlUnescape turns the five named entities
 * and numeric references back into characters. xmlAtoi reads an integer like atoi but clamps
 * overflow. Numeric references yield UTF-8 of only their low 16 bits, so escaping and unescaping
 * invert each other only for texts without "&#", which a seeded random test checks.
 */
#include "plugin/xml/xml_escape.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

namespace {

using plugin::xmlAtoi;
using plugin::XmlEscape;
using plugin::XmlUnescape;

// One input text and the result it must give.
struct TextCase {
  std::string in;
  std::string out;
};

// '&' is escaped unless "&#" follows it: in "&&#" only the first one becomes "&amp;". All bytes
// other than the five markup characters pass through unchanged.
TEST(XmlEscape, ReplacesMarkupCharactersAndLeavesNumericReferences) {
  const TextCase cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a&b", "a&amp;b"},
      {"&", "&amp;"},
      {"&#65;", "&#65;"},
      {"&#x41;", "&#x41;"},
      {"&&#", "&amp;&#"},
      {"<tag>", "&lt;tag&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it&apos;s"},
      {"\xC3\xA9\t\r\n/=", "\xC3\xA9\t\r\n/="},
  };
  for (const TextCase& c : cases) EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
}

TEST(XmlEscape, EntityLengthsAreFiveFourFourSixSix) {
  EXPECT_EQ(XmlEscape("&").size(), 5u);
  EXPECT_EQ(XmlEscape(">").size(), 4u);
  EXPECT_EQ(XmlEscape("<").size(), 4u);
  EXPECT_EQ(XmlEscape("\"").size(), 6u);
  EXPECT_EQ(XmlEscape("'").size(), 6u);
}

// The five-byte string holds a NUL; only "a<" before it is escaped.
TEST(XmlEscape, TextEndsAtItsFirstNul) {
  EXPECT_EQ(XmlEscape(plugin::xmlCString(std::string("a<\0b>", 5))), "a&lt;");
}

// Only the exact lowercase names with their ';' are replaced. Any other '&' is copied as it is, so
// "&&amp;" gives "&&".
TEST(XmlUnescape, NamedEntitiesAndUnknownAmpersands) {
  const TextCase cases[] = {
      {"&amp;", "&"},
      {"&quot;&apos;&lt;&gt;", "\"'<>"},
      {"a &amp; b", "a & b"},
      {"&AMP;", "&AMP;"},  // case-sensitive
      {"&amp", "&amp"},    // the ';' belongs to the entity
      {"a & b", "a & b"},
      {"&unknown; rest", "&unknown; rest"},
      {"&&amp;", "&&"},
      {"tail &", "tail &"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in;
}

// UTF-8 of one code unit: below 0x80 one byte; below 0x800 110xxxxx
// 10xxxxxx; else 1110xxxx 10xxxxxx 10xxxxxx.
TEST(XmlUnescape, NumericReferencesBecomeUtf8OfTheLow16Bits) {
  // Decimal and hexadecimal references are read, with 'x' or 'X'. The pairs 0x7F/0x80 and
  // 0x7FF/0x800 mark where two-byte and then three-byte output begins.
  const TextCase cases[] = {
      {"&#x41;", "A"},
      {"&#66;", "B"},
      {"&#X4a;", "J"},
      {"&#x7F;", "\x7F"},
      {"&#x80;", "\xC2\x80"},
      {"&#xE9;", "\xC3\xA9"},
      {"&#x7FF;", "\xDF\xBF"},
      {"&#x800;", "\xE0\xA0\x80"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#8364;", "\xE2\x82\xAC"},
      {"&#xFFFF;", "\xEF\xBF\xBF"},
      {"&#x1F600;", "\xEF\x98\x80"},  // 0x1F600 keeps 0xF600
      {"&#65601;", "A"},              // 65601 - 65536 = 65
      {"&#65536;", ""},               // low bits 0: nothing
      {"&#x0;", ""},
      // More than ten digits: still the low 16 bits (2^64 + 65, 0x...0041).
      {"&#18446744073709551681;", "A"},
      {"&#x123456780041;", "A"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in;
}

// One character after the digits is dropped whatever it is, so "&#65x rest" gives "A rest". With
// no digits the value is 0 and nothing is written, yet the next character is still consumed.
TEST(XmlUnescape, CharacterAfterTheDigitsIsConsumedWhateverItIs) {
  const TextCase cases[] = {
      {"&#65x rest", "A rest"},  // 'x' consumed
      {"&#65", "A"},             // at the end nothing is consumed
      {"&#x", ""},
      {"&#", ""},
      {"&#;after", "after"},
      {"&#abc", "bc"},  // no digits: value 0, 'a' consumed
      {"&#x41;&#x42;", "AB"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(XmlUnescape(c.in), c.out) << c.in;
}

// Seed 7 makes the 2000 trials repeatable. Lengths run 0 to 11, drawn from an alphabet rich in
// '&', '#' and ';', so entity-like text is common. Texts containing "&#" are skipped because
// numeric references do not round-trip.
TEST(XmlEscape, UnescapeUndoesEscapeForTextsWithoutNumericReferences) {
  const std::string alphabet = "&#<>\"'ab;x1 ";
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string s;
    const int length = static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) s += alphabet[rng() % alphabet.size()];
    if (s.find("&#") != std::string::npos) continue;
    EXPECT_EQ(XmlUnescape(XmlEscape(s)), s) << s;
  }
}

// Leading whitespace and one sign are accepted, and reading stops at the first non-digit. A sign
// followed by a blank gives 0. Values beyond the int range clamp to INT_MAX or INT_MIN.
TEST(XmlAtoi, ReadsLikeAtoiAndSaturates) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42},
      {"  \t\n42", 42},
      {"-7", -7},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"- 3", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"99999999999999999999999", INT_MAX},
      {"-99999999999999999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlAtoi(c.text), c.value) << c.text;
}

}  // namespace
