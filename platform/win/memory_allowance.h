// The most memory this process may have: its address-space limit, the memory
// and swap limits of its cgroup and of every cgroup above it, and the
// machine's memory plus swap, whichever is least. Both the host and the
// engine size their work by it; a limit that cannot be read counts as none,
// so an odd system never refuses a sound run.
#pragma once

#include <cstdint>
#include <string>

namespace win {

constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

// Byte counts added and multiplied that stop at kNoMemoryLimit rather than
// wrap round to a small figure.
inline uint64_t saturatingPlus(uint64_t a, uint64_t b) { return a > kNoMemoryLimit - b ? kNoMemoryLimit : a + b; }
inline uint64_t saturatingTimes(uint64_t a, uint64_t b) {
  return a != 0 && b > kNoMemoryLimit / a ? kNoMemoryLimit : a * b;
}

// The cgroup part of the allowance, for `cgroupFile` (the text of
// /proc/self/cgroup) over hierarchies mounted under `root` (/sys/fs/cgroup):
// - version 2 ("0::PATH", under root and root/unified): the least memory.max
//   over PATH and the levels above it, plus the least of memory.swap.max over
//   them and `machineSwap` (swap is not accounted where that file is absent);
// - version 1 (the line naming the memory controller, under root/memory):
//   the least memory.memsw.limit_in_bytes over the levels, and the least
//   memory.limit_in_bytes plus `machineSwap`, whichever is less.
// Unlimited (kNoMemoryLimit) when no level sets a limit. A line that cannot
// be read, or a path that climbs out of its root, adds no limit.
uint64_t cgroupMemoryAllowance(const std::string& cgroupFile, const std::string& root, uint64_t machineSwap);

// The allowance of this process, in bytes (kNoMemoryLimit when nothing bounds it).
uint64_t memoryAllowance();

}  // namespace win
