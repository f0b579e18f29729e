/*
 * Checks that host::allocateLarge hands out distinct, writable blocks for sizes from zero to
 * several megabytes, and that releaseLarge takes them back. It also checks that the PixelBytes and
 * PixelWords containers grow, copy and value-initialise across those sizes. The prim heap fault
 * switch counts allocateLarge and PixelBytes allocations together, and a failed one throws
 * std::bad_alloc. The 2 MiB alignment check and the refusal of impossible sizes are compiled only
 * when AddressSanitizer is off.
 */
#include "platform/host/large_blocks.h"

#include <gtest/gtest.h>

#include "platform/prim/alloc.h"

#include <cstdint>
#include <numeric>

namespace {

// Sizes around the point where a block is placed on huge pages, and whole and
// partial huge pages.
const std::size_t kSizes[] = {0, 1, 4095, (1u << 20) - 1, 1u << 20, (2u << 20) - 1, 2u << 20, (2u << 20) + 1,
                              (5u << 20) + 12345};

// Every block stays live until the second loop. The byte pattern mixes index and size, so if two
// blocks overlapped, the later fill would spoil the earlier one's check; for size 1, byte 0 holds
// uint8_t(0 * 31 + 1) = 1.
TEST(LargeBlocks, EveryBlockHoldsWhatIsWrittenAndBlocksDoNotOverlap) {
  std::vector<std::pair<uint8_t*, std::size_t>> blocks;
  for (std::size_t size : kSizes) {
    auto* p = static_cast<uint8_t*>(host::allocateLarge(size));
    ASSERT_NE(p, nullptr) << size;
    for (std::size_t i = 0; i < size; ++i) p[i] = uint8_t(i * 31 + size);
    blocks.emplace_back(p, size);
  }
  for (auto [p, size] : blocks) {
    std::size_t wrong = 0;
    // Mismatches are counted instead of asserted per byte, so a bad 5 MiB block gives one failure
    // line rather than millions.
    for (std::size_t i = 0; i < size; ++i) wrong += p[i] != uint8_t(i * 31 + size);
    EXPECT_EQ(wrong, 0u) << size;
    host::releaseLarge(p);
  }
  host::releaseLarge(nullptr);  // nothing to take back
}

TEST(LargeBlocks, VectorsGrowAndCopyAcrossTheMappedSizes) {
  host::PixelBytes bytes;
  // Pushing 3 MiB one byte at a time makes the vector regrow through the 1 MiB and 2 MiB sizes
  // listed above.
  for (std::size_t i = 0; i < (3u << 20); ++i) bytes.push_back(uint8_t(i % 251));
  // The copy is taken before the original is shrunk, so it must keep its own full 3 MiB storage
  // while bytes is cut to 100 and possibly reallocated.
  host::PixelBytes copy = bytes;
  bytes.resize(100);
  bytes.shrink_to_fit();
  ASSERT_EQ(copy.size(), 3u << 20);
  // Sampling every 4099th byte checks about 770 positions spread over every page of the copy.
  for (std::size_t i = 0; i < copy.size(); i += 4099) ASSERT_EQ(copy[i], uint8_t(i % 251)) << i;
  host::PixelWords words(3u << 20);
  // Summing into uint64_t cannot overflow here, so a zero total proves every element is zero.
  EXPECT_EQ(std::accumulate(words.begin(), words.end(), uint64_t(0)), 0u);  // value-initialised
  std::iota(words.begin(), words.end(), uint16_t(0));
  EXPECT_EQ(words[(3u << 20) - 1], uint16_t((3u << 20) - 1));
}

TEST(LargeBlocks, TheHeapFaultSwitchFailsThemWithBadAlloc) {
  // The calls are counted across allocateLarge and PixelBytes alike: call 1 (first) succeeds,
  // calls 2 and 3 throw, and call 4 (third) succeeds.
  prim::fault::failHeapAllocations(2, 2);  // the second and third calls
  void* first = host::allocateLarge(3u << 20);
  EXPECT_THROW(host::allocateLarge(3u << 20), std::bad_alloc);
  EXPECT_THROW(host::PixelBytes(100), std::bad_alloc);
  host::PixelBytes third(100);
  // The switch is reset before releasing, so later tests start with no failures armed.
  prim::fault::reset();
  host::releaseLarge(first);
  EXPECT_EQ(third.size(), 100u);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(LargeBlocks, LargeBlocksStartOnAHugePageBoundary) {
  void* p = host::allocateLarge(3u << 20);
  // 2u << 20 is 2 MiB, the huge page size this check expects.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2u << 20), 0u);
  host::releaseLarge(p);
}

TEST(LargeBlocks, ImpossibleSizesAreRefusedWithBadAlloc) {
  EXPECT_THROW(host::allocateLarge(std::size_t(-1) - 100), std::bad_alloc);
  EXPECT_THROW(host::allocateLarge(std::size_t(1) << 62), std::bad_alloc);
  host::PixelWords words;
  // vector::reserve throws std::length_error when the request exceeds max_size(), so 2^62 words
  // must lie beyond PixelWords' max_size.
  EXPECT_THROW(words.reserve(std::size_t(1) << 62), std::length_error);
}
#endif

}  // namespace
