// Reuse of the area filters' large blocks across the filters of one engine
// call. A fresh block costs a page fault per 4 KB page at its first touch,
// which on a virtual machine takes longer than flooding the page's pixels;
// a block given back by one filter serves the next one that fits in it.
#pragma once

#include <cstddef>

namespace maxtree {

// While at least one scope is open (on any thread), blocks given back are
// parked, up to a bound, instead of going back to the heap; when the last
// scope closes, every parked block is released. Outside any scope, blocks
// are released at once.
class BlockReuse {
 public:
  BlockReuse();
  ~BlockReuse();
  BlockReuse(const BlockReuse&) = delete;
  BlockReuse& operator=(const BlockReuse&) = delete;
};

struct ReusableBlock {
  void* data = nullptr;
  std::size_t bytes = 0;  // what the block holds, at least what was asked
};

// A parked block that holds `bytes` (and not more than about twice that),
// else a fresh one from the fault-switched heap; data is null when memory
// runs out or bytes is 0.
ReusableBlock takeBlock(std::size_t bytes);
void giveBack(ReusableBlock block);

}  // namespace maxtree
