/*
 * Tests the prim image and heap allocators. imageMalloc rounds each row up to a multiple of 32
 * bytes, reports that stride and returns 32-byte-aligned memory; zero or negative sizes give null
 * and a stride of 0. Fault switches fail a chosen run of calls, and live-block counters track what
 * is still allocated. Blocks of kLargeBlockBytes or more start on a kHugePageBytes boundary. The
 * fixture resets the fault switches after every test, so a failing test cannot leave them armed
 * for the next one.
 */
#include "platform/prim/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct AllocTest : ::testing::Test {
  void TearDown() override { prim::fault::reset(); }
};

TEST_F(AllocTest, RowsAreAlignedAndStrideRoundedTo32) {
  // Expected strides: 1 and 31 give 32, 33 gives 64, 100 and 300 give 128 and 320, and 4096 stays
  // 4096.
  for (int32_t rowBytes : {1, 31, 32, 33, 100, 300, 4096}) {
    int32_t stride = -1;
    void* p = prim::imageMalloc(rowBytes, 3, &stride);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stride % 32, 0);
    EXPECT_GE(stride, rowBytes);
    // A gap under 32 means the row is rounded up to the next multiple of 32 and no further.
    EXPECT_LT(stride - rowBytes, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    prim::imageFree(p);
  }
}

TEST_F(AllocTest, NonPositiveSizesGiveNullAndZeroStride) {
  // A zero or negative value in either dimension is refused.
  for (auto [rb, rows] : {std::pair{0, 3}, {-5, 3}, {10, 0}, {10, -1}}) {
    // The stride starts at 77, so the check below proves the call wrote 0 rather than leaving it
    // alone.
    int32_t stride = 77;
    EXPECT_EQ(prim::imageMalloc(rb, rows, &stride), nullptr);
    EXPECT_EQ(stride, 0);
  }
}

TEST_F(AllocTest, FaultSwitchFailsExactlyTheChosenCallsButKeepsTheStride) {
  // Arms only the second imageMalloc call to fail; the first and third must succeed.
  prim::fault::failImageAllocations(2, 1);
  int32_t stride = 0;
  void* a = prim::imageMalloc(100, 2, &stride);
  void* b = prim::imageMalloc(100, 2, &stride);
  // The failed call still reports 100 bytes rounded up to 128.
  EXPECT_EQ(stride, 128);  // reported even though the call failed
  void* c = prim::imageMalloc(100, 2, &stride);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  // The failed call adds nothing to the live count, so only a and c are counted.
  EXPECT_EQ(prim::fault::liveImageBlocks(), 2);
  prim::imageFree(a);
  prim::imageFree(c);
  EXPECT_EQ(prim::fault::liveImageBlocks(), 0);
}

TEST_F(AllocTest, HeapFaultSwitchWithOpenEndedCount) {
  // A count of -1 fails every call from the first one until reset.
  prim::fault::failHeapAllocations(1, -1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(prim::heapMalloc(16), nullptr);
  prim::fault::reset();
  void* p = prim::heapMalloc(16);
  EXPECT_NE(p, nullptr);
  prim::heapFree(p);
  EXPECT_EQ(prim::fault::liveHeapBlocks(), 0);
}

TEST_F(AllocTest, LargeBlocksStartOnAHugePageAndSmallOnesOn32Bytes) {
  const std::size_t large = prim::kLargeBlockBytes;
  for (std::size_t bytes : {std::size_t{32}, std::size_t{4096}, large - 32, large, large + 32, 3 * large + 4096}) {
    // Requests below kLargeBlockBytes only need 32-byte alignment; those at or above it must start
    // on a huge page.
    const std::size_t alignment = bytes >= large ? prim::kHugePageBytes : 32;
    void* heap = prim::heapMalloc(bytes);
    int32_t stride = 0;
    // With 32-byte rows the stride is exactly 32, so this image block has the same total size as
    // the heap block.
    void* image = prim::imageMalloc(32, static_cast<int32_t>(bytes / 32), &stride);
    ASSERT_NE(heap, nullptr) << bytes;
    ASSERT_NE(image, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % alignment, 0u) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image) % alignment, 0u) << bytes;
    // Writing the last byte of each block touches its far end, so a block shorter than requested
    // would show up under a memory checker.
    static_cast<uint8_t*>(heap)[bytes - 1] = 1;
    static_cast<uint8_t*>(image)[bytes - 1] = 1;
    prim::heapFree(heap);
    prim::imageFree(image);
  }
  EXPECT_EQ(prim::fault::liveHeapBlocks(), 0);
  EXPECT_EQ(prim::fault::liveImageBlocks(), 0);
}

}  // namespace
