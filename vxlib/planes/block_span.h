// Where a block of a given origin and size meets a frame along one axis:
// the part inside, and how many block columns (rows) lie before and after
// it. Shared by the block readers that fill the outside by replication.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vx {
namespace detail {

struct BlockSpan {
  int32_t start;   // first frame column (row) inside the block
  int32_t count;   // frame columns (rows) inside it
  int32_t before;  // block columns (rows) before the frame
  int32_t after;   // block columns (rows) after it
};

// False when the block [origin, origin + size) and the frame [0, frameSize)
// share no column (row).
inline bool blockSpan(int32_t origin, int32_t size, int32_t frameSize, BlockSpan* s) {
  const int64_t a = std::max<int64_t>(origin, 0);
  const int64_t b = std::min<int64_t>(static_cast<int64_t>(origin) + size, frameSize);
  if (b <= a) return false;
  s->start = static_cast<int32_t>(a);
  s->count = static_cast<int32_t>(b - a);
  s->before = static_cast<int32_t>(a - origin);
  s->after = static_cast<int32_t>(static_cast<int64_t>(size) - s->before - s->count);
  return true;
}

}  // namespace detail
}  // namespace vx
