/*
 * Checks the basic frame records: a plain frame and a planar frame both start at the empty time,
 * and the result codes keep fixed numbers. FrameList::allInputsValid looks only at the first n
 * items and rejects a null item or a negative or empty time among them. getPlane returns a plane
 * only for an index the frame both uses and holds. The List helper points a FrameList's items into
 * its own vector of frames, so a test can also check that allInputsValid leaves every time as it
 * was.
 */
#include "graph/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "graph/frame_planar.h"
#include "graph/rez_status.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Frame;
using vx::FrameList;

TEST(Frame, StartsEmpty) {
  Frame f;
  EXPECT_EQ(f.time, vx::FrameTimeEmpty);
  // The empty time has its top bit set, so as an int32 it is negative.
  EXPECT_EQ(static_cast<uint32_t>(vx::FrameTimeEmpty), 0xC0000000u);
  vx::CFrameP<int16_t> p;
  EXPECT_EQ(p.time, vx::FrameTimeEmpty);
  // A planar frame uses three planes unless planeCount is changed.
  EXPECT_EQ(p.planeCount, 3);
}

TEST(Frame, ResultCodesKeepTheirValues) {
  // Each pair holds a named code and the number it must equal, so renumbering any code fails here.
  const std::pair<int, int> codes[] = {{vx::RezOk, 0},
                                       {vx::RezFrameMissing, 2048},
                                       {vx::RezSourceRefused, 2049},
                                       {vx::RezNotImplemented, 2051},
                                       {vx::RezNoSource, 2052},
                                       {vx::RezTooFewPlanes, 2055},
                                       {vx::RezBadHandle, 2057},
                                       {vx::RezSourceFailed, 2058},
                                       {vx::RezBadSourceFormat, 2059},
                                       {vx::RezBadInputCount, 2060},
                                       {vx::RezBadChromaMode, 2061},
                                       {vx::RezBadDependCount, 2062}};
  for (auto [code, value] : codes) EXPECT_EQ(code, value);
}

// A list of `times.size()` frames with those times; count as given.
struct List {
  std::vector<Frame> frames;
  FrameList list;
  // frames is sized once and never grows, so the pointers put into list.items stay valid for as
  // long as the List lives. count is set apart from times.size(), so a case can claim more items
  // than it fills.
  List(const std::vector<int32_t>& times, int32_t count) : frames(times.size()) {
    list.count = count;
    for (size_t i = 0; i < times.size(); ++i) {
      frames[i].time = times[i];
      list.items[i] = &frames[i];
    }
  }
};

TEST(Frame, AllInputsValid) {
  const std::vector<int32_t> valid = {0, 40, 80, 120, 160, 200, 240};
  struct Case {
    std::vector<int32_t> times;
    int32_t count, n, want;
    const char* what;
  };
  // An n of 0 or less reads nothing and gives 1. An n above count (7 against a count of 5) or
  // above the list's capacity (33) gives 0 rather than reading past the filled items.
  const Case cases[] = {
      {valid, 7, 7, 1, "all seven hold a time"},
      {{0, 40, 80, -1, 160, 200, 240}, 7, 7, 0, "the fourth is negative"},
      {{0, 40, 80, vx::FrameTimeEmpty, 160, 200, 240}, 7, 7, 0, "the fourth is empty"},
      {{0, 40, 80, -1, 160, 200, 240}, 7, 3, 1, "only the first three are read"},
      {valid, 7, 0, 1, "n of 0"},
      {valid, 7, -2, 1, "n below 0 reads nothing"},
      {valid, 5, 7, 0, "n beyond the count"},
      {valid, 7, 33, 0, "n beyond the capacity"},
      {{0, 0, 0}, 3, 3, 1, "time 0 is valid"},
  };
  for (const Case& c : cases) {
    List l(c.times, c.count);
    EXPECT_EQ(l.list.allInputsValid(c.n), c.want) << c.what;
    // allInputsValid must only read: every time is compared with what the case put in.
    for (size_t i = 0; i < c.times.size(); ++i) EXPECT_EQ(l.frames[i].time, c.times[i]) << "changed: " << c.what;
  }
  // With item 2 null, n = 7 reaches the null and gives 0, while n = 2 reads only items 0 and 1 and
  // gives 1.
  List withNull(valid, 7);
  withNull.list.items[2] = nullptr;
  EXPECT_EQ(withNull.list.allInputsValid(7), 0);
  EXPECT_EQ(withNull.list.allInputsValid(2), 1);
}

TEST(Frame, GetPlaneOnlyForPlanesInUse) {
  vx::CFrameP<uint8_t> f;
  // Only indexes 0..planeCount-1 give a plane. Negative indexes and indexes at or above planeCount
  // give null.
  for (int32_t i : {0, 1, 2}) EXPECT_EQ(f.getPlane(i), &f.planes[i]);
  for (int32_t i : {-1, 3, 4, 1000}) EXPECT_EQ(f.getPlane(i), nullptr) << i;
  f.planeCount = 4;
  EXPECT_EQ(f.getPlane(3), &f.planes[3]);
  // Index 4 stays null even with planeCount 9: the frame's own plane array bounds the index as
  // well.
  f.planeCount = 9;  // more than the frame can have
  EXPECT_EQ(f.getPlane(4), nullptr);
  // The const overload follows the same rule.
  const vx::CFrameP<int16_t> c;
  EXPECT_EQ(c.getPlane(2), &c.planes[2]);
  EXPECT_EQ(c.getPlane(3), nullptr);
}

}  // namespace
