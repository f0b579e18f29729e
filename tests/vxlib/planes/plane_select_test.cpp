/*
 * Tests the shifted min and max selection and the per-pixel sorted insertion. The min and max
 * forms compare a window of the source, offset by (dx, dy), with the destination pixel by pixel.
 * They keep the smaller or larger value in the destination and write 255 to the mask where the
 * source wins strictly, 0 otherwise. The three-plane forms decide on plane 0 and move all three
 * samples together. The insertion treats an array of planes as per-pixel ascending lists of the
 * smallest values seen; windows outside the source and undersized masks or list planes are refused
 * without writing.
 */
#include "planes/plane_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;

TEST(PlaneSelect, ShiftedExtremesMatchReference) {
  // The source is larger than the 5 x 4 destination, so shifts up to (4, 4) keep the window
  // inside. The mask is wider and taller than the destination, which is accepted.
  const int sw = 9, sh = 8, w = 5, h = 4;
  struct Shift { int dx, dy; };
  // (4, 4) puts the window exactly in the far corner: x + dx reaches column 8 and y + dy row 7,
  // the last of each.
  for (Shift s : {Shift{0, 0}, Shift{4, 4}, Shift{2, 1}, Shift{0, 3}}) {
    SCOPED_TRACE(testing::Message() << s.dx << "," << s.dy);
    PlaneBuf<int16_t> src(sw, sh), mn(w, h), mx(w, h);
    PlaneBuf<uint8_t> mask(w + 2, h + 1);
    vxtest::fill(src, [](int x, int y) { return pattern(x, y) - 120; });
    // Transposed pattern with another seed, so destination values differ from the source window.
    auto dstValue = [](int x, int y) { return pattern(y, x, 3) - 120; };
    vxtest::fill(mn, dstValue);
    vxtest::fill(mx, dstValue);
    EXPECT_EQ(vx::minShifted_16s(src, s.dx, s.dy, mn, mask), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sv = src.at(x + s.dx, y + s.dy), dv = dstValue(x, y);
        EXPECT_EQ(mn.at(x, y), std::min(sv, dv));
        // The comparison is strict, so the mask is 255 only where the source is smaller; the max
        // call below rewrites the whole mask.
        EXPECT_EQ(mask.at(x, y), sv < dv ? 255 : 0);
      }
    EXPECT_EQ(vx::maxShifted_16s(src, s.dx, s.dy, mx, mask), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sv = src.at(x + s.dx, y + s.dy), dv = dstValue(x, y);
        EXPECT_EQ(mx.at(x, y), std::max(sv, dv));
        EXPECT_EQ(mask.at(x, y), sv > dv ? 255 : 0);
      }
  }
}

TEST(PlaneSelect, EqualValuesKeepDestinationAndClearMask) {
  PlaneBuf<uint8_t> src(4, 3), dst(4, 3), mask(4, 3);
  vxtest::fill(src, [](int x, int y) { return pattern(x, y); });
  vx::copyPlane_8u(src, dst);
  vx::setPlane_8u(7, mask);
  // Ties keep the destination value and write 0 to the mask, so the 7s set earlier are cleared.
  EXPECT_EQ(vx::minShifted_8u(src, 0, 0, dst, mask), 1);
  EXPECT_EQ(vxtest::samples(dst), vxtest::samples(src));
  for (uint8_t m : vxtest::samples(mask)) EXPECT_EQ(m, 0);
  EXPECT_EQ(vx::maxShifted_8u(src, 0, 0, dst, mask), 1);
  for (uint8_t m : vxtest::samples(mask)) EXPECT_EQ(m, 0);
}

// The three-plane forms decide on plane 0 and carry planes 1 and 2 along.
TEST(PlaneSelect, ThreePlaneFormsFollowPlaneZero) {
  Plane3Buf<uint8_t> src(6, 5), mn(4, 3), mx(4, 3);
  PlaneBuf<uint8_t> mask(4, 3);
  vxtest::fill(src, [](int k, int x, int y) { return pattern(x, y, k); });
  auto dstValue = [](int k, int x, int y) { return pattern(y, x, k + 5); };
  vxtest::fill(mn, dstValue);
  vxtest::fill(mx, dstValue);
  // Both calls write the same mask, so afterwards it holds the max call's comparison.
  EXPECT_EQ(vx::minShifted3_8u(src, 2, 1, mn, mask), 1);
  EXPECT_EQ(vx::maxShifted3_8u(src, 2, 1, mx, mask), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const int s0 = src.at(0, x + 2, y + 1), d0 = dstValue(0, x, y);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(mn.at(k, x, y), s0 < d0 ? src.at(k, x + 2, y + 1) : dstValue(k, x, y));
        EXPECT_EQ(mx.at(k, x, y), s0 > d0 ? src.at(k, x + 2, y + 1) : dstValue(k, x, y));
      }
      EXPECT_EQ(mask.at(x, y), s0 > d0 ? 255 : 0);
    }
}

TEST(PlaneSelect, WindowOutsideSourceOrSmallMaskIsRefused) {
  PlaneBuf<uint8_t> src(6, 6), dst(4, 4), mask(4, 4), smallMask(3, 4);
  vx::setPlane_8u(0, src);
  vx::setPlane_8u(100, dst);
  EXPECT_EQ(vx::minShifted_8u(src, 3, 0, dst, mask), 0);   // x + dx reaches column 6
  EXPECT_EQ(vx::minShifted_8u(src, 0, 3, dst, mask), 0);
  // A negative offset is refused as well.
  EXPECT_EQ(vx::minShifted_8u(src, -1, 0, dst, mask), 0);
  // A mask narrower than the destination is refused even when the window fits.
  EXPECT_EQ(vx::maxShifted_8u(src, 0, 0, dst, smallMask), 0);
  // dst is still 100 everywhere, so no refused call wrote anything.
  for (uint8_t v : vxtest::samples(dst)) EXPECT_EQ(v, 100);
  EXPECT_EQ(vx::minShifted_8u(src, 2, 2, dst, mask), 1);  // exactly fits
}

// Per pixel: the list is sorted, and the first min(m, n) slots hold the
// smallest values inserted so far.
TEST(PlaneSelect, InsertSortedKeepsTheSmallestValuesAscending) {
  const int w = 5, h = 3, n = 4, m = 7;
  PlaneBuf<int16_t> list[n];
  for (auto& l : list) {
    l.resize(w, h);
    // Slots start at 32767, the largest int16, so every inserted value sorts before them.
    vx::setPlane_16s(32767, l);
  }
  PlaneBuf<uint8_t> mask(w, h);
  std::vector<std::vector<int>> inserted(w * h);
  // Seven items go into four slots, so from the fifth insert on the largest values drop out.
  for (int i = 0; i < m; ++i) {
    PlaneBuf<int16_t> item(w, h);
    vxtest::fill(item, [i](int x, int y) { return (pattern(x, y, i) % 9) - 4; });  // many ties
    EXPECT_EQ(vx::insertSorted_16s(item, list, n, mask), 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto& v = inserted[y * w + x];
        v.push_back(item.at(x, y));
        std::vector<int> want(v);
        std::sort(want.begin(), want.end());
        // Slot k holds the k-th smallest value inserted so far, or 32767 while fewer than k + 1
        // values are in.
        for (int k = 0; k < n; ++k)
          EXPECT_EQ(list[k].at(x, y), k < static_cast<int>(want.size()) ? want[k] : 32767);
      }
  }
}

TEST(PlaneSelect, InsertSortedHandChecked) {
  struct Case { int value; int want[3]; };
  // From the list 1, 3, 5: inserting 3 pushes 5 out, giving 1, 3, 3. 0 goes first. 9 is larger
  // than every slot and is dropped. 4 replaces 5.
  const Case cases[] = {{3, {1, 3, 3}}, {0, {0, 1, 3}}, {9, {1, 3, 5}}, {4, {1, 3, 4}}};
  for (const Case& c : cases) {
    PlaneBuf<uint8_t> list[3], item(1, 1), mask(1, 1);
    const int start[3] = {1, 3, 5};
    for (int k = 0; k < 3; ++k) {
      list[k].resize(1, 1);
      list[k].at(0, 0) = static_cast<uint8_t>(start[k]);
    }
    item.at(0, 0) = static_cast<uint8_t>(c.value);
    EXPECT_EQ(vx::insertSorted_8u(item, list, 3, mask), 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(list[k].at(0, 0), c.want[k]) << c.value;
    // After the call the mask holds the comparison with slot 0.
    EXPECT_EQ(mask.at(0, 0), c.value < 1 ? 255 : 0);
  }
}

TEST(PlaneSelect, InsertSortedSingleSlotKeepsMinimum) {
  PlaneBuf<int16_t> list[1], item(3, 1);
  PlaneBuf<uint8_t> mask(3, 1);
  list[0].resize(3, 1);
  const int16_t before[3] = {5, -2, 7}, value[3] = {4, 0, 7};
  for (int x = 0; x < 3; ++x) {
    list[0].at(x, 0) = before[x];
    item.at(x, 0) = value[x];
  }
  EXPECT_EQ(vx::insertSorted_16s(item, list, 1, mask), 1);
  // With one slot, each pixel keeps the smaller of its old value and the item, for example 5 and 4
  // give 4.
  for (int x = 0; x < 3; ++x) EXPECT_EQ(list[0].at(x, 0), std::min(before[x], value[x]));
  // A count of zero or below does nothing and still returns 1.
  EXPECT_EQ(vx::insertSorted_16s(item, list, 0, mask), 1);  // nothing to do
  EXPECT_EQ(vx::insertSorted_16s(item, list, -3, mask), 1);
}

TEST(PlaneSelect, InsertSortedRefusesSmallListPlanes) {
  PlaneBuf<uint8_t> list[2], item(4, 4), mask(4, 4);
  list[0].resize(4, 4);
  list[1].resize(4, 3);
  vx::setPlane_8u(200, list[0]);
  vx::setPlane_8u(0, item);
  // list[1] is one row short, so the call returns 0 before touching list[0]; otherwise the zero
  // item would have displaced its 200s.
  EXPECT_EQ(vx::insertSorted_8u(item, list, 2, mask), 0);
  for (uint8_t v : vxtest::samples(list[0])) EXPECT_EQ(v, 200);
  PlaneBuf<uint8_t> smallMask(4, 3);
  list[1].resize(4, 4);
  // With both list planes sized right, a mask one row short is refused, and so is a null list.
  EXPECT_EQ(vx::insertSorted_8u(item, list, 2, smallMask), 0);
  EXPECT_EQ(vx::insertSorted_8u(item, nullptr, 2, mask), 0);
}

}  // namespace
