#include "klenhlib/maxtree_reuse.h"

#include <mutex>

#include "klenhlib/maxtree_alloc.h"

namespace maxtree {
namespace {

// The parked blocks: a fixed table (parking never allocates) bounded in
// count and bytes, so that blocks kept for reuse stay a small share of what
// the filters have live at their peak.
constexpr int kMaxParked = 48;
constexpr std::size_t kMaxParkedBytes = std::size_t{256} << 20;

struct Park {
  std::mutex mutex;
  int scopes = 0;
  int count = 0;
  std::size_t bytes = 0;
  ReusableBlock blocks[kMaxParked];
};

Park& park() {
  static Park p;
  return p;
}

}  // namespace

BlockReuse::BlockReuse() {
  Park& p = park();
  const std::lock_guard<std::mutex> lock(p.mutex);
  ++p.scopes;
}

BlockReuse::~BlockReuse() {
  Park& p = park();
  const std::lock_guard<std::mutex> lock(p.mutex);
  if (--p.scopes > 0) return;
  for (int i = 0; i < p.count; ++i) release(p.blocks[i].data);
  p.count = 0;
  p.bytes = 0;
}

ReusableBlock takeBlock(std::size_t bytes) {
  if (bytes == 0) return {};
  {
    Park& p = park();
    const std::lock_guard<std::mutex> lock(p.mutex);
    int best = -1;
    for (int i = 0; i < p.count; ++i) {
      const std::size_t held = p.blocks[i].bytes;
      if (held >= bytes && held / 2 <= bytes && (best < 0 || held < p.blocks[best].bytes)) best = i;
    }
    if (best >= 0) {
      const ReusableBlock block = p.blocks[best];
      p.blocks[best] = p.blocks[--p.count];
      p.bytes -= block.bytes;
      return block;
    }
  }
  return ReusableBlock{allocBlock(static_cast<int64_t>(bytes), 1), bytes};
}

void giveBack(ReusableBlock block) {
  if (!block.data) return;
  {
    Park& p = park();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (p.scopes > 0 && p.count < kMaxParked && p.bytes + block.bytes <= kMaxParkedBytes) {
      p.blocks[p.count++] = block;
      p.bytes += block.bytes;
      return;
    }
  }
  release(block.data);
}

}  // namespace maxtree
