// The cgroup part of the memory allowance, read from trees of limit files in
// a temporary folder: each case a /proc/self/cgroup text and the files under
// the root, against the bound worked out by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/memory_allowance.h"
#include "tests/platform/win/temp_dir.h"

namespace {

// kMiB is 1048576 and kGiB is 1073741824.
constexpr uint64_t kMiB = uint64_t(1) << 20, kGiB = uint64_t(1) << 30;
constexpr uint64_t kNone = win::kNoMemoryLimit;
// The machine's swap is passed in as 8 GiB. It adds to the total wherever swap is not bounded by
// the cgroup files, and it caps any larger swap limit.
constexpr uint64_t kSwap = 8 * kGiB;
// What version 1 writes for "no limit" (a page-rounded LONG_MAX).
constexpr uint64_t kV1NoLimit = 9223372036854771712ull;

// Writes `text` to root/relative, making the folders on the way.
void put(const std::string& root, const std::string& relative, const std::string& text) {
  // Each slash marks one parent folder. For "memory/a/b/x" this makes root/memory, root/memory/a
  // and root/memory/a/b. The mkdir result is ignored, so folders that already exist do no harm.
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
    mkdir((root + "/" + relative.substr(0, slash)).c_str(), 0755);
  // The temporary stream writes and closes the file by the end of the statement.
  std::ofstream(root + "/" + relative) << text;
}

// Limit files hold a decimal number followed by a newline, and this writes them the same way.
std::string bytes(uint64_t n) { return std::to_string(n) + "\n"; }

struct Case {
  const char* what;
  const char* cgroupFile;
  std::vector<std::pair<std::string, std::string>> files;  // under the root
  uint64_t expected;
};

TEST(MemoryAllowance, CgroupTreesGiveTheLeastMemoryPlusTheLeastSwap) {
  // The expected values are the least memory limit along the path plus the least swap limit.
  // Examples: the parent's 2 GiB and the leaf's 512 MiB give 2.5 GiB; a 64 GiB swap limit is
  // capped to the 8 GiB of swap, giving 9 GiB. In v1, memsw bounds memory and swap together, so
  // the parent's 3 GiB is the total. v1 gives 2 GiB + 8 GiB while v2 gives 1 GiB + 0, and the
  // lesser, 1 GiB, wins. v1's page-rounded value is added to like an ordinary number.
  const Case cases[] = {
      {"v2, nothing limited", "0::/a/b\n",
       {{"memory.max", "max\n"}, {"a/memory.max", "max\n"}, {"a/b/memory.max", "max\n"}, {"a/b/memory.swap.max", "max\n"}},
       kNone},
      {"v2, the leaf's memory, the parent's swap of 0", "0::/a/b\n",
       {{"a/memory.max", "max\n"}, {"a/memory.swap.max", "0\n"}, {"a/b/memory.max", bytes(kGiB)},
        {"a/b/memory.swap.max", "max\n"}},
       kGiB},
      {"v2, the parent's memory, the leaf's swap", "0::/a/b\n",
       {{"a/memory.max", bytes(2 * kGiB)}, {"a/b/memory.max", "max\n"}, {"a/b/memory.swap.max", bytes(512 * kMiB)}},
       2 * kGiB + 512 * kMiB},
      {"v2, swap not accounted: all the machine's", "0::/job\n", {{"job/memory.max", bytes(kGiB)}}, kGiB + kSwap},
      {"v2, a swap limit above the machine's swap", "0::/job\n",
       {{"job/memory.max", bytes(kGiB)}, {"job/memory.swap.max", bytes(64 * kGiB)}},
       kGiB + kSwap},
      {"v2, a trailing slash and doubled slashes", "0::/a//b/\n",
       {{"a/b/memory.max", bytes(3 * kGiB)}, {"a/b/memory.swap.max", "0\n"}},
       3 * kGiB},
      {"v2, the root's own limit", "0::/\n", {{"memory.max", bytes(5 * kGiB)}, {"memory.swap.max", "0\n"}}, 5 * kGiB},
      {"v2 in a hybrid tree, under unified/", "12:memory:/\n0::/u\n",
       {{"unified/u/memory.max", bytes(kGiB)}, {"unified/u/memory.swap.max", bytes(kGiB)}},
       2 * kGiB},
      {"v2, a number with other text counts as no limit", "0::/a\n",
       {{"a/memory.max", "12abc\n"}, {"a/memory.swap.max", "0\n"}},
       kNone},
      {"v1, memory and swap together on the parent", "4:memory:/a/b\n",
       {{"memory/a/memory.memsw.limit_in_bytes", bytes(3 * kGiB)},
        {"memory/a/b/memory.limit_in_bytes", bytes(kGiB)},
        {"memory/a/b/memory.memsw.limit_in_bytes", bytes(kV1NoLimit)}},
       3 * kGiB},
      {"v1, memory alone: the machine's swap on top", "4:cpu,memory:/a\n",
       {{"memory/memory.limit_in_bytes", bytes(kV1NoLimit)}, {"memory/a/memory.limit_in_bytes", bytes(kGiB)}},
       kGiB + kSwap},
      {"v1, no limit set anywhere", "4:memory:/a\n",
       {{"memory/memory.limit_in_bytes", bytes(kV1NoLimit)}, {"memory/a/memory.limit_in_bytes", bytes(kV1NoLimit)}},
       kV1NoLimit + kSwap},
      {"v1 and v2 both: the lesser", "4:memory:/a\n0::/b\n",
       {{"memory/a/memory.limit_in_bytes", bytes(2 * kGiB)}, {"b/memory.max", bytes(kGiB)}, {"b/memory.swap.max", "0\n"}},
       kGiB},
      {"odd lines add no limit", "garbage\n0::relative\n0::\n4:memory:\n::\n0::/../escape\n5:memory:/./x\n\n:::\n",
       {{"memory.max", "max\n"}, {"escape/memory.max", bytes(kMiB)}, {"memory/x/memory.limit_in_bytes", bytes(kMiB)}},
       kNone},
      {"odd lines beside a sound one", "nonsense\n0::no-slash\n0::/a\n7:memory",
       {{"a/memory.max", bytes(kGiB)}, {"a/memory.swap.max", "0\n"}},
       kGiB},
      {"no cgroup file at all", "", {}, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh temporary root, so files from one case cannot leak into the next.
    kltest::TempDir root;
    for (const auto& f : c.files) put(root.path(), f.first, f.second);
    // The cgroup text is passed in directly, so no /proc file is read.
    EXPECT_EQ(win::cgroupMemoryAllowance(c.cgroupFile, root.path(), kSwap), c.expected);
  }
}

// Where sysinfo fails the machine's swap is unknown: it adds no bound.
TEST(MemoryAllowance, AnUnknownMachineSwapLeavesSwapUnbounded) {
  kltest::TempDir root;
  put(root.path(), "a/memory.max", bytes(kGiB));
  // With only memory.max present, swap is unbounded, and with the machine's swap unknown the total
  // stays unlimited. Adding a 1 GiB swap limit then gives 1 GiB + 1 GiB.
  EXPECT_EQ(win::cgroupMemoryAllowance("0::/a\n", root.path(), kNone), kNone);
  put(root.path(), "a/memory.swap.max", bytes(kGiB));
  EXPECT_EQ(win::cgroupMemoryAllowance("0::/a\n", root.path(), kNone), 2 * kGiB);
}

}  // namespace
