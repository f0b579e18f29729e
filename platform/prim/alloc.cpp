/*
 * Hands out every block of both allocators through placedBlock, which aligns each block by its
 * size, and counts each allocator's live blocks in its FaultSwitch. Before placing a block, an
 * allocator asks its switch whether tests armed this call to fail. After placing it, filled writes
 * the chosen test byte over the fresh block. The fault namespace arms, resets and reads these
 * process-wide switches.
 */
#include "platform/prim/alloc.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace prim {
namespace {

// One fault switch per allocator. The counters are atomic because OpenMP
// workers allocate too.
struct FaultSwitch {
  std::atomic<long> calls{0};
  std::atomic<long> first{0};  // 0: off
  std::atomic<long> count{0};
  std::atomic<long> live{0};

  void arm(long f, long c) {
    calls = 0;
    count = c;
    // first is stored last, so a call that sees the switch armed also sees the reset counter and
    // the new count.
    first = f;
  }
  bool shouldFail() {
    long f = first.load();
    if (f <= 0) return false;
    // calls counts only while armed: with first 3 and count 2, calls 3 and 4 fail and call 5
    // succeeds.
    long n = ++calls;
    long c = count.load();
    return n >= f && (c < 0 || n < f + c);
  }
};

FaultSwitch g_image;
FaultSwitch g_heap;
std::atomic<int> g_freshFill{-1};

void* filled(void* block, std::size_t bytes) {
  const int fill = g_freshFill.load();
  if (block != nullptr && fill >= 0) std::memset(block, fill, bytes);
  return block;
}

// The placement rule of the header, for both allocators.
void* placedBlock(std::size_t bytes) {
  const bool large = bytes >= kLargeBlockBytes;
  void* block = nullptr;
  // With 2 MB alignment, a 5 MB block gets the huge-page advice over its first 4 MB.
  if (posix_memalign(&block, large ? kHugePageBytes : std::size_t{kRowAlignment}, bytes) != 0) return nullptr;
  // The block starts on a huge page: its whole ones end at the last 2 MB
  // boundary inside it.
  if (large) (void)madvise(block, bytes & ~(kHugePageBytes - 1), MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* imageMalloc(int32_t rowBytes, int32_t rows, int32_t* stride) {
  *stride = 0;
  if (rowBytes <= 0 || rows <= 0) return nullptr;
  // Rounds the stride up to 32: rowBytes 100 gives stride 128, and 10 rows then take 1280 bytes.
  const int64_t rounded = (static_cast<int64_t>(rowBytes) + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  if (rounded > std::numeric_limits<int32_t>::max()) return nullptr;
  *stride = static_cast<int32_t>(rounded);
  // The stride is already written, so an armed failure still reports it to the caller.
  if (g_image.shouldFail()) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(rounded) * static_cast<uint64_t>(rows);
  void* block = placedBlock(static_cast<std::size_t>(bytes));
  if (block) ++g_image.live;
  return filled(block, static_cast<std::size_t>(bytes));
}

void imageFree(void* block) {
  if (!block) return;
  --g_image.live;
  std::free(block);
}

void* heapMalloc(std::size_t bytes) {
  // A zero size returns null without counting a call of the fault switch.
  if (bytes == 0 || g_heap.shouldFail()) return nullptr;
  void* block = placedBlock(bytes);
  if (block) ++g_heap.live;
  return filled(block, bytes);
}

void heapFree(void* block) {
  if (!block) return;
  --g_heap.live;
  std::free(block);
}

namespace fault {
void failImageAllocations(long first, long count) { g_image.arm(first, count); }
void failHeapAllocations(long first, long count) { g_heap.arm(first, count); }
void reset() {
  g_image.arm(0, 0);
  g_heap.arm(0, 0);
}
void fillFreshBlocks(int byte) { g_freshFill = byte < 0 ? -1 : (byte & 0xFF); }
long liveImageBlocks() { return g_image.live.load(); }
long liveHeapBlocks() { return g_heap.live.load(); }
}  // namespace fault
}  // namespace prim
