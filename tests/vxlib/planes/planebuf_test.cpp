/*
 * Tests the owning plane records: one-, three- and four-plane buffers that each take a single
 * 32-byte-aligned block from the image allocator. The tests use that allocator's fault controls
 * and live-block count to check failures and frees. A record keeps width and height in samples and
 * a step in bytes, the row size rounded up to 32. A zero side keeps the size with no block and
 * step 0, while a negative or oversized size throws MemoryException. A failed allocation leaves
 * null data, step 0 and the requested size, which can still be destroyed or resized; the
 * multi-plane forms place their planes one after another in the block.
 */
#include "planes/planebuf.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/prim/alloc.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::MemoryException;
using vx::Plane3Buf;
using vx::Plane4Buf;
using vx::PlaneBuf;

class PlaneBufTest : public kltest::LeakChecked {};

// Signed byte distance from a to b, used to find where each plane starts inside one block.
std::ptrdiff_t bytesBetween(const void* a, const void* b) {
  return static_cast<const unsigned char*>(b) - static_cast<const unsigned char*>(a);
}

TEST_F(PlaneBufTest, EmptyConstructorHoldsNothing) {
  PlaneBuf<float> p;
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.step, 0);
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
  // Default-built records in an array hold no block either.
  PlaneBuf<int16_t> array[12];
  for (const auto& a : array) EXPECT_EQ(a.data, nullptr);
}

// Step = row bytes rounded up to 32; the block is 32-byte aligned.
TEST_F(PlaneBufTest, StepIsRowBytesRoundedUpTo32) {
  struct Case { int width, expected8u, expected16s, expected32f; };
  // For example, width 10 float is 40 bytes, rounded to 64; width 33 int16 is 66 bytes, rounded to
  // 96; width 100 float is 400 bytes, rounded to 416.
  const Case cases[] = {{1, 32, 32, 32}, {4, 32, 32, 32}, {10, 32, 32, 64}, {32, 32, 64, 128}, {33, 64, 96, 160}, {100, 128, 224, 416}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    PlaneBuf<uint8_t> a(c.width, 3);
    PlaneBuf<int16_t> b(c.width, 3);
    PlaneBuf<float> f(c.width, 3);
    EXPECT_EQ(a.step, c.expected8u);
    EXPECT_EQ(b.step, c.expected16s);
    EXPECT_EQ(f.step, c.expected32f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.data) % 32, 0u);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, 3);
  }
}

TEST_F(PlaneBufTest, ZeroSideKeepsSizeWithoutBlock) {
  PlaneBuf<uint8_t> a(0, 10);
  EXPECT_EQ(a.width, 0);
  EXPECT_EQ(a.height, 10);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.step, 0);
  PlaneBuf<float> b(7, 0);
  EXPECT_EQ(b.width, 7);
  EXPECT_EQ(b.height, 0);
  EXPECT_EQ(b.data, nullptr);
}

TEST_F(PlaneBufTest, NegativeSizeThrows) {
  EXPECT_THROW(PlaneBuf<uint8_t>(-1, 1), MemoryException);
  EXPECT_THROW(PlaneBuf<int16_t>(1, -1), MemoryException);
  EXPECT_THROW(PlaneBuf<float>(-2, -3), MemoryException);  // product positive, still refused
  EXPECT_THROW(Plane3Buf<int16_t>(-4, 2), MemoryException);
}

// Sides whose 32-bit product wraps to 0 are not taken for an empty plane.
TEST_F(PlaneBufTest, HugeSizesThrowInsteadOfWrapping) {
  // 65536 x 65536 wraps to 0 in 32 bits: it must reach the allocator (which
  // is made to refuse here) instead of passing for an empty plane.
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(PlaneBuf<uint8_t>(65536, 65536), MemoryException);
  prim::fault::reset();
  EXPECT_THROW(PlaneBuf<float>(1 << 30, 1), MemoryException);      // row bytes exceed 32 bits
  EXPECT_THROW(Plane3Buf<uint8_t>(1, 1 << 30), MemoryException);   // 3 x height rows exceed 32 bits
}

TEST_F(PlaneBufTest, MemoryExceptionIsCaughtAsBException) {
  bool caught = false;
  try {
    // The allocation fault makes the constructor throw; the handler catches it through the
    // BException base and calls notify.
    prim::fault::failImageAllocations(1);
    PlaneBuf<uint8_t> p(4, 4);
  } catch (vx::BException& e) {
    e.notify();
    caught = true;
  }
  EXPECT_TRUE(caught);
}

TEST_F(PlaneBufTest, ResizeAlwaysReallocates) {
  PlaneBuf<int16_t> p(8, 4);
  const long before = prim::fault::liveImageBlocks();
  // Resizing to the same 8 x 4 still frees and allocates, so the live count is unchanged. Eight
  // int16 samples are 16 bytes, giving step 32.
  const int32_t step = p.resize(8, 4);
  EXPECT_EQ(step, 32);
  EXPECT_EQ(prim::fault::liveImageBlocks(), before);
  // The allocation really happened: a failing allocator makes it throw.
  prim::fault::failImageAllocations(1);
  // A failed resize has already dropped the old block, so data is null and step 0, while the new
  // size stays recorded.
  EXPECT_THROW(p.resize(8, 4), MemoryException);
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.step, 0);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.height, 4);
}

TEST_F(PlaneBufTest, ResizeToZeroFreesAndReturnsZeroStep) {
  PlaneBuf<uint8_t> p(5, 5);
  const long live = prim::fault::liveImageBlocks();
  // Resizing to a zero side frees the block, returns step 0 and keeps both requested sides.
  EXPECT_EQ(p.resize(0, 3), 0);
  EXPECT_EQ(prim::fault::liveImageBlocks(), live - 1);
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 3);
}

TEST_F(PlaneBufTest, EnsureSizeKeepsMatchingBlock) {
  PlaneBuf<float> p(6, 3);
  p.at(5, 2) = 42.5f;
  float* block = p.data;
  prim::fault::failImageAllocations(1, -1);  // any allocation would now fail
  // At the same size the block and its samples are kept and nothing is allocated, so the failing
  // allocator is never reached. Six floats are 24 bytes, step 32.
  EXPECT_EQ(p.ensureSize(6, 3), 32);
  EXPECT_EQ(p.data, block);
  EXPECT_EQ(p.at(5, 2), 42.5f);
  // A new size needs a block, so the failure throws and leaves width 7 with null data.
  EXPECT_THROW(p.ensureSize(7, 3), MemoryException);
  EXPECT_EQ(p.width, 7);
  EXPECT_EQ(p.data, nullptr);
  // The record a failure left behind claims a size it does not hold:
  // asking for that size again allocates instead of handing out null.
  prim::fault::reset();
  p.ensureSize(7, 3);
  EXPECT_NE(p.data, nullptr);
}

TEST_F(PlaneBufTest, ReleaseOfEmptyRecordKeepsSize) {
  PlaneBuf<uint8_t> p(5, 0);
  // p was built 5 x 0 and now holds a block; releasing it clears width and height to 0.
  p.resize(5, 3);
  p.release();
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
  PlaneBuf<uint8_t> q(5, 0);
  // q never held a block, so release leaves its size as set.
  q.height = 3;  // size without a block
  q.release();
  EXPECT_EQ(q.width, 5);
  EXPECT_EQ(q.height, 3);
}

TEST_F(PlaneBufTest, InterleavedRecordsGetThreeSamplesAPixel) {
  // The third argument gives three samples a pixel, so the step covers 30 int16 samples while
  // width stays in pixels.
  PlaneBuf<int16_t> rgb(10, 2, 3);
  EXPECT_EQ(rgb.width, 10);
  EXPECT_EQ(rgb.step, 64);  // 60 bytes rounded up
}

TEST_F(PlaneBufTest, MoveTransfersOwnership) {
  PlaneBuf<uint8_t> a(4, 4);
  uint8_t* block = a.data;
  // Moving leaves the source with null data, so only the target owns the block.
  PlaneBuf<uint8_t> b(std::move(a));
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(b.data, block);
  PlaneBuf<uint8_t> c(2, 2);
  // Move assignment gives c both the block and b's 4 x 4 size.
  c = std::move(b);
  EXPECT_EQ(c.data, block);
  EXPECT_EQ(c.width, 4);
}

TEST_F(PlaneBufTest, Plane3BufLayout) {
  {
    // Each plane takes step x height bytes and the next one follows it: here 32 x 2 = 64.
    Plane3Buf<uint8_t> p(4, 2);
    EXPECT_EQ(p.step, 32);
    EXPECT_EQ(bytesBetween(p.plane[0], p.plane[1]), 64);
    EXPECT_EQ(bytesBetween(p.plane[0], p.plane[2]), 128);
  }
  {
    // A row of 200 bytes rounds to 224, and 224 x 50 = 11200 bytes a plane.
    Plane3Buf<int16_t> p(100, 50);
    EXPECT_EQ(p.step, 224);
    EXPECT_EQ(bytesBetween(p.plane[0], p.plane[1]), 11200);
    EXPECT_EQ(bytesBetween(p.plane[0], p.plane[2]), 22400);
  }
  {
    Plane3Buf<float> p(8, 1);
    EXPECT_EQ(p.step, 32);
    EXPECT_EQ(bytesBetween(p.plane[0], p.plane[2]), 64);
  }
  {
    // Three floats round up to one 32-byte row; five rows make 160 bytes a plane, so plane 3
    // starts at 480.
    Plane4Buf<float> p(3, 5);
    EXPECT_EQ(p.step, 32);
    EXPECT_EQ(bytesBetween(p.plane[0], p.plane[3]), 3 * 5 * 32);
  }
}

TEST_F(PlaneBufTest, Plane3BufOneBlockAndZeroSizes) {
  const long live = prim::fault::liveImageBlocks();
  {
    Plane3Buf<int16_t> p(9, 9);  // three planes, one block
    EXPECT_EQ(prim::fault::liveImageBlocks(), live + 1);
    // A zero side takes no block, so the live count stays one above the start.
    Plane3Buf<int16_t> z(0, 50);
    Plane3Buf<float> y(64, 0);
    EXPECT_EQ(z.plane[0], nullptr);
    EXPECT_EQ(z.plane[2], nullptr);
    EXPECT_EQ(z.step, 0);
    EXPECT_EQ(z.height, 50);
    EXPECT_EQ(y.width, 64);
    EXPECT_EQ(prim::fault::liveImageBlocks(), live + 1);
  }
  // Leaving the scope frees the one block.
  EXPECT_EQ(prim::fault::liveImageBlocks(), live);
}

TEST_F(PlaneBufTest, Plane3BufFailedResizeLeavesDestroyableRecord) {
  Plane3Buf<uint8_t> p(4, 4);
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(p.resize(6, 2), MemoryException);
  EXPECT_EQ(p.plane[0], nullptr);
  EXPECT_EQ(p.plane[1], nullptr);
  EXPECT_EQ(p.step, 0);
  EXPECT_EQ(p.width, 6);
  EXPECT_EQ(p.height, 2);
  // holdsPixels is false for the failed record and becomes true once a retry allocates.
  EXPECT_FALSE(p.holdsPixels());
  p.resize(6, 2);
  EXPECT_TRUE(p.holdsPixels());
}

TEST_F(PlaneBufTest, ConstructorFailureLeaksNothing) {
  // a takes the first allocation and b's allocation fails. FAIL is reached only if nothing throws;
  // a is destroyed as the exception leaves the block.
  prim::fault::failImageAllocations(2);
  try {
    PlaneBuf<float> a(10, 10);
    Plane3Buf<float> b(10, 10);  // fails; a is destroyed as the exception passes
    FAIL();
  } catch (const MemoryException&) {
  }
}

TEST(RoiTest, MakeRoi) {
  const vx::RoiSize s = vx::makeRoiSize(7, 9);
  EXPECT_EQ(s.width, 7);
  EXPECT_EQ(s.height, 9);
  // makeRoiRect takes width and height from the given size.
  const vx::RoiRect r = vx::makeRoiRect(1, 2, s);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 2);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 9);
}

}  // namespace
