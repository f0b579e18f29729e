/*
 * Checks the whole-plane operations: filling, copying, integer-to-float and float-to-integer
 * conversion, and interleaving three planes into one. A destination of the source's size keeps its
 * block, and any other destination is resized first. An allocation failure throws MemoryException
 * and leaves the destination at the new size with no block, and a later copy reallocates it. A
 * source without a block is refused with 0.
 */
#include "planes/plane_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vxtest::pattern;

// The fixture fails any test that leaves an image block allocated or a fault switch armed.
class PlaneCopyTest : public kltest::LeakChecked {};

TEST_F(PlaneCopyTest, SetPlaneFillsEveryPixel) {
  PlaneBuf<uint8_t> a(5, 3);
  PlaneBuf<int16_t> b(33, 2);
  PlaneBuf<float> c(3, 4);
  EXPECT_EQ(vx::setPlane_8u(255, a), 1);
  EXPECT_EQ(vx::setPlane_16s(-7, b), 1);
  EXPECT_EQ(vx::setPlane_32f(0.25f, c), 1);
  for (uint8_t v : vxtest::samples(a)) EXPECT_EQ(v, 255);
  for (int16_t v : vxtest::samples(b)) EXPECT_EQ(v, -7);
  for (float v : vxtest::samples(c)) EXPECT_EQ(v, 0.25f);
  // A plane of width 0 has nothing to fill and still succeeds.
  PlaneBuf<uint8_t> empty(0, 4);
  EXPECT_EQ(vx::setPlane_8u(1, empty), 1);
}

TEST_F(PlaneCopyTest, CopyKeepsMatchingDestinationBlock) {
  PlaneBuf<int16_t> src(6, 4), dst(6, 4);
  vxtest::fill(src, [](int x, int y) { return pattern(x, y) - 100; });
  // The block address before the call, to show that a same-size copy does not reallocate.
  int16_t* block = dst.data;
  EXPECT_EQ(vx::copyPlane_16s(src, dst), 1);
  EXPECT_EQ(dst.data, block);
  EXPECT_EQ(vxtest::samples(dst), vxtest::samples(src));
}

TEST_F(PlaneCopyTest, CopyResizesOtherDestination) {
  PlaneBuf<uint8_t> src(9, 5), dst(3, 3);
  vxtest::fill(src, [](int x, int y) { return pattern(x, y); });
  EXPECT_EQ(vx::copyPlane_8u(src, dst), 1);
  EXPECT_EQ(dst.width, 9);
  EXPECT_EQ(dst.height, 5);
  EXPECT_EQ(vxtest::samples(dst), vxtest::samples(src));

  // fd starts default-constructed and is sized by the copy.
  PlaneBuf<float> fs(2, 7), fd;
  vxtest::fill(fs, [](int x, int y) { return x * 0.5f - y; });
  EXPECT_EQ(vx::copyPlane_32f(fs, fd), 1);
  EXPECT_EQ(vxtest::samples(fd), vxtest::samples(fs));
}

// A destination of the right size without its block (what a failed
// allocation leaves) is allocated, not written through null.
TEST_F(PlaneCopyTest, CopyReallocatesRecordLeftByFailure) {
  PlaneBuf<uint8_t> src(4, 4), dst(1, 1);
  vx::setPlane_8u(9, src);
  // The armed failure hits the resize below, which leaves dst 4 x 4 with no block. The copy's own
  // allocation then goes through.
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(dst.resize(4, 4), vx::MemoryException);
  EXPECT_EQ(vx::copyPlane_8u(src, dst), 1);
  ASSERT_NE(dst.data, nullptr);
  EXPECT_EQ(dst.at(3, 3), 9);
}

TEST_F(PlaneCopyTest, EmptySourceLeavesDestinationWithoutBlock) {
  PlaneBuf<int16_t> src(0, 5), dst(4, 4);
  EXPECT_EQ(vx::copyPlane_16s(src, dst), 1);
  // A width of 0 gives a 0 x 5 destination with no block.
  EXPECT_EQ(dst.data, nullptr);
  EXPECT_EQ(dst.width, 0);
  EXPECT_EQ(dst.height, 5);
}

TEST_F(PlaneCopyTest, DestinationAllocationFailureThrowsAndLeavesItEmpty) {
  PlaneBuf<uint8_t> src(8, 8), dst(2, 2);
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(vx::copyPlane_8u(src, dst), vx::MemoryException);
  // This is the same state a failed resize leaves: the new size with no block.
  EXPECT_EQ(dst.data, nullptr);
  EXPECT_EQ(dst.width, 8);
  EXPECT_EQ(dst.height, 8);
}

TEST_F(PlaneCopyTest, CopyPlanes3CopiesEachPlane) {
  Plane3Buf<uint8_t> src(5, 4), dst;
  vxtest::fill(src, [](int k, int x, int y) { return pattern(x, y, k); });
  EXPECT_EQ(vx::copyPlanes3_8u(src, dst), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(dst, k), vxtest::samples(src, k));

  Plane3Buf<int16_t> s16(3, 3), d16(3, 3);
  vxtest::fill(s16, [](int k, int x, int y) { return -pattern(x, y, k) * 100; });
  // A same-size destination keeps the block of its first plane.
  int16_t* block = d16.plane[0];
  EXPECT_EQ(vx::copyPlanes3_16s(s16, d16), 1);
  EXPECT_EQ(d16.plane[0], block);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(d16, k), vxtest::samples(s16, k));
}

TEST_F(PlaneCopyTest, IntegerToFloatIsExact) {
  PlaneBuf<uint8_t> a(4, 2);
  PlaneBuf<int16_t> b(3, 2);
  vxtest::fill(a, [](int x, int y) { return 250 + x + y; });
  // Columns 0 and 1 hold the 16-bit extremes, which a float represents exactly.
  vxtest::fill(b, [](int x, int y) { return x == 0 ? -32768 : (x == 1 ? 32767 : y - 1); });
  PlaneBuf<float> fa, fb;
  EXPECT_EQ(vx::convertPlane_8u32f(a, fa), 1);
  EXPECT_EQ(vx::convertPlane_16s32f(b, fb), 1);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(fa.at(x, y), static_cast<float>(a.at(x, y)));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(fb.at(x, y), static_cast<float>(b.at(x, y)));
  }
  Plane3Buf<int16_t> s(2, 2);
  vxtest::fill(s, [](int k, int x, int y) { return (k - 1) * 1000 + x - y; });
  Plane3Buf<float> f;
  EXPECT_EQ(vx::convertPlanes3_16s32f(s, f), 1);
  for (int k = 0; k < 3; ++k)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(f.at(k, x, y), static_cast<float>(s.at(k, x, y)));
}

// Float to integer: nearest with halves to even, saturation, NaN to 0.
struct RoundCase { float in; int16_t as16s; uint16_t as16u; };
// Halves go to even: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 signed or 0 unsigned. 40000 fits
// only as unsigned, negatives give 0 as unsigned, NaN gives 0, and infinity saturates to each
// type's maximum.
const RoundCase kRound[] = {
    {2.4f, 2, 2},         {2.6f, 3, 3},         {2.5f, 2, 2},           {3.5f, 4, 4},
    {-1.4f, -1, 0},       {-2.5f, -2, 0},       {40000.f, 32767, 40000}, {-40000.f, -32768, 0},
    {-3.f, -3, 0},        {70000.f, 32767, 65535}, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
    {std::numeric_limits<float>::infinity(), 32767, 65535}};

TEST_F(PlaneCopyTest, Planes3FloatToShortRoundsAndSaturates) {
  const int n = static_cast<int>(sizeof(kRound) / sizeof(kRound[0]));
  Plane3Buf<float> f(n, 1);
  // All three planes get the same value in each column.
  vxtest::fill(f, [](int, int x, int) { return kRound[x].in; });
  Plane3Buf<int16_t> s;
  EXPECT_EQ(vx::convertPlanes3_32f16s(f, s), 1);
  for (int k = 0; k < 3; ++k)
    for (int x = 0; x < n; ++x) EXPECT_EQ(s.at(k, x, 0), kRound[x].as16s) << kRound[x].in;
}

TEST_F(PlaneCopyTest, InterleavedFloatToSixteenBits) {
  const int n = static_cast<int>(sizeof(kRound) / sizeof(kRound[0]));
  // Holds n pixels of three samples each, written at positions 3 * x + c.
  PlaneBuf<float> f(n, 1, 3);
  for (int x = 0; x < n; ++x)
    for (int c = 0; c < 3; ++c) f.at(3 * x + c, 0) = kRound[x].in;
  PlaneBuf<int16_t> u, s;
  EXPECT_EQ(vx::convertRGB_32f16u(f, u), 1);
  EXPECT_EQ(vx::convertRGB_32f16s(f, s), 1);
  EXPECT_EQ(u.width, n);
  // step counts bytes, so three 2-byte samples per pixel need at least 6 * n.
  EXPECT_GE(u.step, 6 * n);
  for (int x = 0; x < n; ++x)
    for (int c = 0; c < 3; ++c) {
      // The unsigned results are stored in int16_t and read back through uint16_t.
      EXPECT_EQ(static_cast<uint16_t>(u.at(3 * x + c, 0)), kRound[x].as16u) << kRound[x].in;
      EXPECT_EQ(s.at(3 * x + c, 0), kRound[x].as16s) << kRound[x].in;
    }
}

TEST_F(PlaneCopyTest, InterleavedSixteenBitsReadAsUnsigned) {
  PlaneBuf<int16_t> rgb(2, 2, 3);
  // The -1 in the first sample must read back as 65535.
  vxtest::fill(rgb, [](int x, int y) { return x == 0 && y == 0 ? -1 : x * 1000 + y; }, 3);
  PlaneBuf<float> f;
  EXPECT_EQ(vx::convertRGB_16u32f(rgb, f), 1);
  EXPECT_EQ(f.at(0, 0), 65535.f);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      if (x || y) {
        EXPECT_EQ(f.at(x, y), static_cast<float>(x * 1000 + y));
      }
}

// A planar destination of the same width and height has rows too short for
// three samples a pixel: it must be reallocated, not overrun.
TEST_F(PlaneCopyTest, InterleavedDestinationWithShortRowsIsReallocated) {
  PlaneBuf<float> f(40, 2, 3);
  vx::setPlane_32f(0.f, f);
  PlaneBuf<int16_t> dst(40, 2);  // step 96 < 240
  EXPECT_EQ(vx::convertRGB_32f16s(f, dst), 1);
  // 240 bytes hold 40 pixels of three 2-byte samples each.
  EXPECT_GE(dst.step, 240);
}

TEST_F(PlaneCopyTest, InterleavePlanes3) {
  Plane3Buf<int16_t> src(3, 2);
  vxtest::fill(src, [](int k, int x, int y) { return k * 100 + y * 10 + x; });
  PlaneBuf<int16_t> dst;
  // Sample 3 * x + k of each destination row takes plane k's pixel (x, y).
  EXPECT_EQ(vx::interleavePlanes3_16s(src, dst), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.at(3 * x + k, y), k * 100 + y * 10 + x);
}

TEST_F(PlaneCopyTest, SourceWithoutItsBlockIsRefused) {
  PlaneBuf<int16_t> src(1, 1), dst(2, 2);
  prim::fault::failImageAllocations(1);
  // This leaves src 4 x 4 with no block, the state a failed allocation leaves.
  EXPECT_THROW(src.resize(4, 4), vx::MemoryException);
  int16_t* block = dst.data;
  // The refused copy leaves dst's block in place.
  EXPECT_EQ(vx::copyPlane_16s(src, dst), 0);
  EXPECT_EQ(dst.data, block);
  EXPECT_EQ(vx::setPlane_16s(1, src), 0);
}

}  // namespace
