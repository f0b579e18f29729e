/*
 * Checks the terminology resource's builder and parser against each other. buildTerminology turns
 * a Terminology of suites, events and parameters into bytes, and parseTerminology reads bytes back
 * into an optional value, filling a reason string when it refuses. The tests pin the exact bytes
 * of a minimal suite and require a lossless round trip. They also require every truncated,
 * overlong or unsupported input to be refused, and the builder to throw std::length_error for text
 * it cannot write.
 */
#include "platform/win/terminology.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A single suite with one event of two parameters; the event's description is empty and one
// parameter's is a single space, so the round trip carries both empty and non-empty texts.
win::Terminology sample() {
  win::Terminology t;
  win::TermSuite s;
  s.name = "Suite";
  s.description = "Desc";
  s.code = 0x71763230;
  win::TermEvent e;
  e.name = "Ev";
  e.description = "";
  e.classId = 1;
  e.eventId = 2;
  e.replyType = 0x6E756C6C;
  e.directType = 0x23496D52;
  // The top bit is set, so the int16_t is negative; RoundTrip checks that the sign comes back.
  e.directFlags = int16_t(0xB000);
  e.params = {{"One", 0x6F6D645F, 0x6C6F6E67, " ", 0}, {"Two", 0x6472737A, 0x646F7562, "Boost weak", 0}};
  s.events.push_back(e);
  t.suites.push_back(s);
  return t;
}

TEST(Terminology, BytesFollowTheLayout) {
  win::Terminology t;
  win::TermSuite s;
  s.name = "S";
  s.description = "";
  s.code = 0x61626364;  // 'abcd'
  t.suites.push_back(s);
  std::vector<uint8_t> b = win::buildTerminology(t);
  const uint8_t expect[] = {1, 0, 1, 0, 0, 0, 0, 0,  // format, version 1.0, language, script
                            1, 0,                    // one suite
                            1, 'S', 0, 'd', 'c', 'b', 'a', 1, 0, 1, 0,
                            0, 0,                    // no events
                            0, 0, 0, 0, 0, 0};       // classes, comparisons, enumerations
  ASSERT_EQ(b.size(), sizeof expect);
  EXPECT_EQ(std::memcmp(b.data(), expect, sizeof expect), 0);
}

TEST(Terminology, RoundTrip) {
  std::vector<uint8_t> b = win::buildTerminology(sample());
  std::string why;
  auto t = win::parseTerminology(b.data(), b.size(), &why);
  ASSERT_TRUE(t) << why;
  ASSERT_EQ(t->suites.size(), 1u);
  const win::TermEvent& e = t->suites[0].events.at(0);
  EXPECT_EQ(e.directFlags, int16_t(0xB000));
  ASSERT_EQ(e.params.size(), 2u);
  EXPECT_EQ(e.params[1].name, "Two");
  EXPECT_EQ(e.params[1].key, 0x6472737Au);
  EXPECT_EQ(e.params[1].description, "Boost weak");
  // Building the parsed value again must give the same bytes, so parsing drops nothing the builder
  // wrote.
  EXPECT_EQ(win::buildTerminology(*t), b);
}

TEST(Terminology, MalformedResourcesAreRefused) {
  std::vector<uint8_t> good = win::buildTerminology(sample());
  // Every proper prefix, the empty one included, must be refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    EXPECT_FALSE(win::parseTerminology(good.data(), cut)) << "cut at " << cut;
  }
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  EXPECT_FALSE(win::parseTerminology(extra.data(), extra.size()));
  std::vector<uint8_t> negative = good;
  // Bytes 8 and 9 follow the eight header bytes laid out in BytesFollowTheLayout.
  negative[8] = 0xFF, negative[9] = 0xFF;  // suite count -1
  EXPECT_FALSE(win::parseTerminology(negative.data(), negative.size()));
  std::vector<uint8_t> classes = good;
  classes[classes.size() - 6] = 1;  // one class
  std::string why;
  EXPECT_FALSE(win::parseTerminology(classes.data(), classes.size(), &why));
  EXPECT_NE(why.find("not supported"), std::string::npos);
}

TEST(Terminology, OverlongTextIsRefusedWhenBuilding) {
  win::Terminology t = sample();
  t.suites[0].name = std::string(256, 'x');
  EXPECT_THROW(win::buildTerminology(t), std::length_error);
}

}  // namespace
