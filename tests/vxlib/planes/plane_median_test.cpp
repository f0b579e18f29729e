/*
 * Tests the in-place median filter for 8-bit and 16-bit planes, and the 8-bit table lookup. Each
 * median call replaces the plane with the median under the mask its type picks. It keeps a border
 * as wide as the mask radius and leaves a copy of the input in the scratch record, which it sizes
 * to the plane. A sorting reference gives the expected result for random planes; hand fixtures,
 * planes with no interior, refused records and allocation failures cover the edges. The lookup
 * tests check that only the region is mapped, and that an empty region succeeds before any
 * argument is checked.
 */
#include "planes/plane_median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "planes/plane_lut.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::PlaneBuf;

class MedianPlane : public kltest::LeakChecked {};

// Reference: the type's mask, sorted, middle value; the inset border keeps
// the input.
template <class T>
std::vector<T> reference(const PlaneBuf<T>& p, int type) {
  // Mask radius by type: 3 is 5 x 5 and 4 is 7 x 7; 1 and 2 are 3 x 3, where 1 is a cross and 2
  // the full square. The reference keeps a border of this width unchanged.
  const int r = type == 3 ? 2 : (type == 4 ? 3 : 1);
  std::vector<T> out = vxtest::samples(p);
  // Types 0 and 5 fall outside 1..4, so the expected plane is the input unchanged.
  if (type < 1 || type > 4) return out;
  for (int y = r; y < p.height - r; ++y)
    for (int x = r; x < p.width - r; ++x) {
      std::vector<T> v;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
          if (type != 1 || i == 0 || j == 0) v.push_back(p.at(x + i, y + j));
      std::sort(v.begin(), v.end());
      // Takes the middle of an odd count: index 2 of 5 for the cross, then 4 of 9, 12 of 25 and 24
      // of 49. Values come from p, which is never written here, so every pixel sees unfiltered
      // neighbours.
      out[static_cast<size_t>(y) * p.width + x] = v[v.size() / 2];
    }
  return out;
}

template <class T, class F>
void checkTypes(F median, int lo, int hi) {
  // A fixed seed makes a failure repeat with the same plane.
  std::mt19937 rng(3);
  for (int type = 0; type <= 5; ++type)
    for (int levels : {4, hi - lo + 1}) {
      PlaneBuf<T> p(15, 12), scratch;
      std::uniform_int_distribution<int> pick(0, levels - 1);
      // Gives evenly spaced values from lo to hi. The 64-bit product is needed because 65535 *
      // 65535 exceeds int. With four 16-bit levels the values are -32768, -10923, 10922 and 32767.
      vxtest::fill(p, [&](int, int) { return lo + static_cast<int64_t>(pick(rng)) * (hi - lo) / (levels - 1); });
      const std::vector<T> want = reference(p, type);
      // Every type, including the invalid 0 and 5, must return 1 and size the scratch to the 15 x
      // 12 plane.
      ASSERT_EQ(median(p, type, scratch), 1);
      EXPECT_EQ(vxtest::samples(p), want) << "type " << type;
      EXPECT_EQ(scratch.width, 15);
      EXPECT_EQ(scratch.height, 12);
    }
}

TEST_F(MedianPlane, EightBitTypesMatchSorting) { checkTypes<uint8_t>(vx::medianPlane_8u, 0, 255); }
TEST_F(MedianPlane, SixteenBitTypesMatchSorting) { checkTypes<int16_t>(vx::medianPlane_16s, -32768, 32767); }

// A small hand-checked case: a lone 9 in a plane of 1s is removed by the
// cross; a 3-long bar of 9s survives the cross at its middle.
TEST_F(MedianPlane, CrossOnAHandFixture) {
  PlaneBuf<uint8_t> p(5, 5), scratch;
  // The array is indexed in[y][x], so the lone 9 sits at (1, 1) and the bar covers x 1 to 3 of row
  // 3.
  const uint8_t in[5][5] = {{1, 1, 1, 1, 1}, {1, 9, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 9, 9, 9, 1}, {1, 1, 1, 1, 1}};
  vxtest::fill(p, [&](int x, int y) { return in[y][x]; });
  ASSERT_EQ(vx::medianPlane_8u(p, 1, scratch), 1);
  EXPECT_EQ(p.at(1, 1), 1);  // 9 with four 1s
  EXPECT_EQ(p.at(2, 3), 9);  // 9 with 9, 9, 1, 1
  EXPECT_EQ(p.at(0, 1), 1);  // border kept
  EXPECT_EQ(p.at(4, 3), 1);
  EXPECT_EQ(scratch.at(1, 1), 9);  // the scratch holds the input
}

// Planes too small for a type's mask keep their values; the copy is made.
TEST_F(MedianPlane, PlanesWithoutInteriorStayUnchanged) {
  for (int type = 1; type <= 4; ++type) {
    // A width of twice the radius leaves no column with a full mask. The height of side + 3 has
    // rows to spare, so only the width rules out an interior.
    const int side = type == 3 ? 4 : (type == 4 ? 6 : 2);
    PlaneBuf<int16_t> p(side, side + 3), scratch;
    vxtest::fill(p, [](int x, int y) { return vxtest::pattern(x, y); });
    const auto before = vxtest::samples(p);
    ASSERT_EQ(vx::medianPlane_16s(p, type, scratch), 1);
    EXPECT_EQ(vxtest::samples(p), before) << type;
    EXPECT_EQ(vxtest::samples(scratch), before) << type;
  }
  // A zero-width plane with a 3 x 3 scratch: the call succeeds and the scratch ends with no block.
  PlaneBuf<uint8_t> empty(0, 4), scratch(3, 3);
  EXPECT_EQ(vx::medianPlane_8u(empty, 3, scratch), 1);
  EXPECT_EQ(scratch.data, nullptr);
}

// The same record as plane and scratch, or a plane left without its block,
// is refused and nothing changes.
TEST_F(MedianPlane, RefusesUnusableRecords) {
  PlaneBuf<uint8_t> p(6, 6);
  vxtest::fill(p, [](int x, int y) { return vxtest::pattern(x, y); });
  const auto before = vxtest::samples(p);
  // Passing p as its own scratch returns 0 and leaves the samples as they were.
  EXPECT_EQ(vx::medianPlane_8u(p, 2, p), 0);
  EXPECT_EQ(vxtest::samples(p), before);
  PlaneBuf<int16_t> broken(4, 4), scratch;
  prim::fault::failImageAllocations(1);
  // The failed resize leaves a record that claims 8 x 8 but holds no block, and the median refuses
  // it with 0.
  EXPECT_THROW(broken.resize(8, 8), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(vx::medianPlane_16s(broken, 2, scratch), 0);
}

TEST_F(MedianPlane, ScratchAllocationFailureThrows) {
  PlaneBuf<uint8_t> p8(9, 9);
  PlaneBuf<int16_t> p16(9, 9);
  vxtest::fill(p8, [](int x, int y) { return vxtest::pattern(x, y); });
  vxtest::fill(p16, [](int x, int y) { return vxtest::pattern(x, y); });
  const auto before8 = vxtest::samples(p8);
  // With an empty scratch each form must allocate, and the helper must return 1 for both forms.
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              PlaneBuf<uint8_t> scratch;
              vx::medianPlane_8u(p8, 3, scratch);
            }),
            1);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              PlaneBuf<int16_t> scratch;
              vx::medianPlane_16s(p16, 4, scratch);
            }),
            1);
  // A scratch of the right size is reused: nothing to allocate.
  PlaneBuf<uint8_t> scratch(9, 9);
  // Allocations now fail, so success shows that the 9 x 9 scratch was kept and not reallocated.
  prim::fault::failImageAllocations(1, -1);
  EXPECT_EQ(vx::medianPlane_8u(p8, 2, scratch), 1);
}

class ApplyLut : public kltest::LeakChecked {};

TEST_F(ApplyLut, MapsTheRegionOnly) {
  uint8_t table[256];
  // Each entry maps i to i / 2 + 3, for example 10 to 8, so mapped samples differ from their
  // sources.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i / 2 + 3);
  PlaneBuf<uint8_t> src(6, 4), dst(6, 4);
  vxtest::fill(src, [](int x, int y) { return vxtest::pattern(x, y); });
  // dst starts at 7, so any write outside the 4 x 3 region would show up.
  vxtest::fill(dst, [](int, int) { return 7; });
  const vx::RoiSize roi{4, 3};
  ASSERT_EQ(vx::applyLut_8u(src.data, src.step, dst.data, dst.step, &roi, table), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.at(x, y), x < 4 && y < 3 ? table[src.at(x, y)] : 7) << x << "," << y;
}

TEST_F(ApplyLut, EmptyRegionsWriteNothingAndBadArgumentsAreRefused) {
  uint8_t table[256] = {};
  uint8_t px[4] = {1, 2, 3, 4};
  // A zero or negative height or width counts as empty and returns 1 before pointers are checked,
  // even when they are all null.
  for (vx::RoiSize roi : {vx::RoiSize{2, 0}, vx::RoiSize{2, -3}, vx::RoiSize{0, 2}}) {
    EXPECT_EQ(vx::applyLut_8u(px, 2, px, 2, &roi, table), 1);
    EXPECT_EQ(vx::applyLut_8u(nullptr, 2, nullptr, 2, &roi, nullptr), 1);
  }
  const vx::RoiSize roi{2, 2};
  // With a non-empty region, a null region, table or source, or a zero source step, returns 0.
  EXPECT_EQ(vx::applyLut_8u(px, 2, px, 2, nullptr, table), 0);
  EXPECT_EQ(vx::applyLut_8u(px, 2, px, 2, &roi, nullptr), 0);
  EXPECT_EQ(vx::applyLut_8u(nullptr, 2, px, 2, &roi, table), 0);
  EXPECT_EQ(vx::applyLut_8u(px, 0, px, 2, &roi, table), 0);
  // The all-zero table would turn any written sample into 0, so unchanged ends show that nothing
  // was written.
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[3], 4);
}

}  // namespace
