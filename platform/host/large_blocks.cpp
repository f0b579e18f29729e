#include "platform/host/large_blocks.h"

#include <sys/mman.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KL_LARGE_BLOCKS_FROM_NEW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KL_LARGE_BLOCKS_FROM_NEW 1
#endif
#endif

namespace host {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a block comes from the ordinary heap: rounding it up to a whole
// huge page would waste more than the faults it saves.
constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

bool mappedOnItsOwn(std::size_t bytes) {
#ifdef KL_LARGE_BLOCKS_FROM_NEW
  (void)bytes;
  return false;
#else
  return bytes >= kLargeBlock;
#endif
}

std::size_t roundedToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (!mappedOnItsOwn(bytes)) return ::operator new(bytes);
  const std::size_t size = roundedToHugePages(bytes);
  if (size < bytes || size > std::size_t(-1) - kHugePage) throw std::bad_alloc();
  // Mapped one huge page longer than needed, then trimmed to a 2 MB boundary.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::size_t tail = kHugePage - (aligned - start);
  if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
  // Without transparent huge pages this fails and the block keeps small pages.
  (void)madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void releaseLarge(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (!mappedOnItsOwn(bytes)) {
    ::operator delete(block);
    return;
  }
  munmap(block, roundedToHugePages(bytes));
}

}  // namespace host
