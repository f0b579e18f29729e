/*
 * Backs the large-block allocators with the prim heap; a zero request takes one byte, and failure
 * throws.
 */
#include "platform/host/large_blocks.h"

#include "platform/prim/alloc.h"

namespace host {

void* allocateLarge(std::size_t bytes) {
  void* block = prim::heapMalloc(bytes == 0 ? 1 : bytes);
  if (!block) throw std::bad_alloc();
  return block;
}

void releaseLarge(void* block) noexcept { prim::heapFree(block); }

}  // namespace host
