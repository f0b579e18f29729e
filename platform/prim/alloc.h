// The one allocator of the system: aligned image rows and a plain heap, each
// with a fault switch so that tests can drive every allocation-failure path.
// The host's buffers (platform/host/large_blocks.h) and the area filters'
// blocks come from the heap too.
//
// Where a block lies: one of kLargeBlockBytes or more starts on a 2 MB
// boundary with transparent huge pages asked for under its whole 2 MB pages
// (the tail past the last whole page keeps small pages, so no more memory is
// touched than the block needs). Such blocks are whole images and working
// planes touched fresh, and on a virtual machine a fault per 4 KB page costs
// more than the work done on the page; without huge pages the advice changes
// nothing. Smaller blocks start on a 32-byte boundary. Every block comes
// from the C heap, so AddressSanitizer sees each one at its exact size in
// every build; failures give null.
#pragma once

#include <cstddef>
#include <cstdint>

namespace prim {

constexpr int32_t kRowAlignment = 32;
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kLargeBlockBytes = kHugePageBytes;

// Allocates `rows` rows of `rowBytes` bytes, each row starting on a 32-byte
// boundary. Writes the row stride (rowBytes rounded up to a multiple of 32)
// into *stride even when the allocation itself fails, so that a caller can
// size a fallback from it. Returns null, with *stride 0, when rowBytes or rows
// is not positive or the rounded stride does not fit in 32 bits.
void* imageMalloc(int32_t rowBytes, int32_t rows, int32_t* stride);
void imageFree(void* block);

// The heap: working blocks such as the area filters', the containers'
// fallback and the host's buffers. Null on failure or a zero size.
void* heapMalloc(std::size_t bytes);
void heapFree(void* block);

namespace fault {

// Makes allocations fail on purpose. `first` counts calls from now, 1-based:
// calls first .. first + count - 1 fail, later ones succeed again. count < 0
// means every call from `first` on fails.
void failImageAllocations(long first, long count = 1);
void failHeapAllocations(long first, long count = 1);
void reset();

// Fills every block either allocator hands out from now on with `byte`
// (0..255); a negative value turns the fill off (the start state). Fresh
// memory is never zero by promise: tests choose patterns so that a read of
// samples nobody wrote shows up as a change of the output.
void fillFreshBlocks(int byte);

// Live blocks of each allocator, for leak checks in builds without sanitizers.
long liveImageBlocks();
long liveHeapBlocks();

}  // namespace fault
}  // namespace prim
