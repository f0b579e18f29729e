#include "tools/klhost/memory_bound.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace klhost {

namespace {

constexpr uint64_t kUnlimited = UINT64_MAX;

uint64_t plus(uint64_t a, uint64_t b) { return a > kUnlimited - b ? kUnlimited : a + b; }

uint64_t product(uint64_t a, uint64_t b) { return a != 0 && b > kUnlimited / a ? kUnlimited : a * b; }

// A cgroup limit file's bytes; unlimited for "max" or a file that is not there.
uint64_t limitIn(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return kUnlimited;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 10);
  return errno != 0 || *end != '\0' ? kUnlimited : uint64_t(v);
}

// The cgroups the process is in, from /proc/self/cgroup: version 2's
// ("0::PATH") and the one of version 1's memory hierarchy ("N:...memory...:PATH"),
// without a trailing slash (the root is "").
struct CgroupPaths {
  std::string unified, memory;
  bool inUnified = false, inMemory = false;
};

CgroupPaths cgroupPaths() {
  CgroupPaths paths;
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find(':'), second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first), controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    std::string path = line.substr(second + 1);
    if (path == "/") path.clear();
    if (id == "0" && controllers == ",,")
      paths.unified = path, paths.inUnified = true;
    else if (controllers.find(",memory,") != std::string::npos)
      paths.memory = path, paths.inMemory = true;
  }
  return paths;
}

// The smallest of `limitOf(folder)` over the cgroup at `path` under `root`
// and every cgroup above it, whose limits bind it too.
template <class LimitOf>
uint64_t smallestUpFrom(const std::string& root, std::string path, LimitOf limitOf) {
  uint64_t least = kUnlimited;
  for (;;) {
    least = std::min(least, limitOf(root + path));
    if (path.empty()) return least;
    path.resize(path.rfind('/'));
  }
}

uint64_t cgroupAllowance(uint64_t machineSwap) {
  const CgroupPaths paths = cgroupPaths();
  uint64_t least = kUnlimited;
  // Version 2: memory.max, and memory.swap.max on top (all the swap there
  // is where swap is not accounted).
  auto unified = [machineSwap](const std::string& folder) {
    const uint64_t memory = limitIn(folder + "/memory.max");
    if (memory == kUnlimited) return kUnlimited;
    return plus(memory, std::min(limitIn(folder + "/memory.swap.max"), machineSwap));
  };
  // Version 1: memory.limit_in_bytes, and memory.memsw.limit_in_bytes for
  // memory and swap together where swap is accounted.
  auto memory = [machineSwap](const std::string& folder) {
    return std::min(limitIn(folder + "/memory.memsw.limit_in_bytes"),
                    plus(limitIn(folder + "/memory.limit_in_bytes"), machineSwap));
  };
  if (paths.inUnified) {
    least = std::min(least, smallestUpFrom("/sys/fs/cgroup", paths.unified, unified));
    least = std::min(least, smallestUpFrom("/sys/fs/cgroup/unified", paths.unified, unified));
  }
  if (paths.inMemory) least = std::min(least, smallestUpFrom("/sys/fs/cgroup/memory", paths.memory, memory));
  return least;
}

// A size in GiB as a person reads it: two figures below 10 GiB, whole ones above.
std::string gibText(uint64_t bytes) {
  const double gib = double(bytes) / double(uint64_t(1) << 30);
  char text[32];
  std::snprintf(text, sizeof text, gib >= 10 ? "%.0f" : gib >= 1 ? "%.1f" : "%.2g", gib);
  return text;
}

}  // namespace

uint64_t memoryAllowance() {
  uint64_t least = kUnlimited;
  struct rlimit as {};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) least = uint64_t(as.rlim_cur);
  struct sysinfo machine {};
  uint64_t swap = kUnlimited;
  if (sysinfo(&machine) == 0) {
    const uint64_t unit = std::max<uint64_t>(machine.mem_unit, 1);
    swap = product(machine.totalswap, unit);
    least = std::min(least, plus(product(machine.totalram, unit), swap));
  }
  return std::min(least, cgroupAllowance(swap));
}

uint64_t runNeedBytes(const ImageShape& shape, uint64_t filteredPixels) {
  // Bytes a pixel of the picture and a pixel filtered, from the growth of
  // the peak resident set between 12 and 24 Mpx with the plug-in's defaults
  // (whole: 12.4 and 30.8 at 8 and 16 bits; a 64 x 64 rectangle: 6.7 and
  // 18.0), rounded down, and without the 20 to 30 MB a run takes whatever
  // the picture: a lower bound. The RGB picture needs the least; alpha adds.
  const bool wide = shape.depth == 16;
  const uint64_t pixels = uint64_t(shape.width) * uint64_t(shape.height);
  const uint64_t filter = plus(product(pixels, wide ? 17 : 6), product(filteredPixels, wide ? 13 : 6));
  return std::max(filter, shape.decodeBytes);
}

std::string memoryRefusal(const std::string& file, uint64_t need, uint64_t allowed) {
  if (need <= allowed) return {};
  return file + " needs about " + gibText(need) + " GiB to filter; this machine allows " + gibText(allowed) + " GiB";
}

}  // namespace klhost
