/*
 * Tests local activity: for each pixel of a block inside plane 0 of a frame, the mean of the
 * horizontal and vertical means of absolute differences to its four neighbours. The byte variant
 * takes an output and two scratch planes, and the short variant takes only an output. Both are
 * compared with a reference built from the prediction helpers, checked by hand on a single bright
 * pixel, and checked for refused placements and scratch sizes. An allocation failure must throw
 * before anything is written.
 */
#include "filters/local_activity.h"

#include <gtest/gtest.h>

#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"
#include "tests/vxlib/prediction_reference.h"

namespace {

using namespace predref;
using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;

template <class T>
G activityRef(const Plane3Buf<T>& f, int x, int y, int w, int h, Range r) {
  auto at = [&](int dx, int dy) { return read(f, 0, x + dx, y + dy, w, h); };
  const G c = at(0, 0);
  const G hor = mean(absd(c, at(-1, 0), r), absd(c, at(1, 0), r), r);
  const G ver = mean(absd(c, at(0, -1), r), absd(c, at(0, 1), r), r);
  return mean(ver, hor, r);
}

TEST(LocalActivity, MatchesReference) {
  struct Case { int x, y, w, h; };
  for (const Case& c : {Case{1, 1, 6, 5}, Case{3, 2, 4, 4}, Case{1, 5, 7, 1}, Case{2, 1, 1, 6}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    Plane3Buf<uint8_t> f8(9, 8);
    Plane3Buf<int16_t> f16(9, 8);
    // Planes 1 and 2 hold 255 or -1, values that would show up in the result if they were read.
    vxtest::fill(f8, [](int k, int x, int y) { return k == 0 ? pattern(x, y) : 255; });
    vxtest::fill(f16, [](int k, int x, int y) { return k == 0 ? pattern(x, y, 2) * 130 : -1; });
    // The second byte scratch is one column wider than the block, showing that a larger scratch is
    // accepted.
    PlaneBuf<uint8_t> out8(c.w, c.h), s1(c.w, c.h), s2(c.w + 1, c.h);
    PlaneBuf<int16_t> out16(c.w, c.h);
    ASSERT_EQ(vx::localActivity_8u(f8, c.x, c.y, out8, s1, s2), 1);
    ASSERT_EQ(vx::localActivity_16s(f16, c.x, c.y, out16), 1);
    EXPECT_EQ(readAll(out8), activityRef(f8, c.x, c.y, c.w, c.h, k8));
    EXPECT_EQ(readAll(out16), activityRef(f16, c.x, c.y, c.w, c.h, k16));
  }
}

// A constant block is inactive; a single bright pixel shows its four
// differences at its own place and half of one at each neighbour.
TEST(LocalActivity, HandChecked) {
  Plane3Buf<uint8_t> f(5, 5);
  vxtest::fill(f, [](int, int, int) { return 50; });
  PlaneBuf<uint8_t> out(3, 3), s1(3, 3), s2(3, 3);
  ASSERT_EQ(vx::localActivity_8u(f, 1, 1, out, s1, s2), 1);
  for (uint8_t v : vxtest::samples(out)) EXPECT_EQ(v, 0);
  f.at(0, 2, 2) = 150;
  ASSERT_EQ(vx::localActivity_8u(f, 1, 1, out, s1, s2), 1);
  EXPECT_EQ(out.at(1, 1), 100);
  // At (1, 2) of the frame: horizontal mean(0, 100) = 50, vertical 0, mean 25.
  EXPECT_EQ(out.at(0, 1), 25);
  EXPECT_EQ(out.at(0, 0), 0);
}

class LocalActivityAllocation : public kltest::LeakChecked {};

TEST_F(LocalActivityAllocation, RefusalsAndFailedScratch) {
  Plane3Buf<uint8_t> f8(6, 6);
  Plane3Buf<int16_t> f16(6, 6);
  vxtest::fill(f16, [](int, int x, int y) { return x * y; });
  PlaneBuf<uint8_t> out8(4, 4), s(4, 4), small(3, 4);
  PlaneBuf<int16_t> out16(4, 4);
  // The block needs one pixel around it.
  EXPECT_EQ(vx::localActivity_8u(f8, 1, 1, out8, s, s), 1);
  // The block needs a pixel on each side: x = 0 has none on the left, and x = 2 with width 4
  // reaches column 6 of a 6-wide frame.
  EXPECT_EQ(vx::localActivity_8u(f8, 0, 1, out8, s, s), 0);
  EXPECT_EQ(vx::localActivity_8u(f8, 2, 1, out8, s, s), 0);
  EXPECT_EQ(vx::localActivity_8u(f8, 1, 1, out8, small, s), 0);
  EXPECT_EQ(vx::localActivity_16s(f16, 1, 2, out16), 0);
  PlaneBuf<int16_t> empty(0, 0);
  // An empty output has nothing to compute, so even a position far outside the frame returns 1.
  EXPECT_EQ(vx::localActivity_16s(f16, 40, 40, empty), 1);
  vx::setPlane_16s(-7, out16);
  prim::fault::failImageAllocations(2);
  EXPECT_THROW(vx::localActivity_16s(f16, 1, 1, out16), vx::MemoryException);
  prim::fault::reset();
  for (int16_t v : vxtest::samples(out16)) EXPECT_EQ(v, -7) << "nothing written before the scratch planes exist";
  // The short variant makes two image allocations, and a failure at each of them must throw.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] { vx::localActivity_16s(f16, 1, 1, out16); }), 2);
}

}  // namespace
