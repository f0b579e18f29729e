#include "platform/win/memory_allowance.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace win {
namespace {

// A cgroup limit file's bytes; unlimited for "max", for a file that is not
// there and for one that holds no number.
uint64_t limitIn(const std::string& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word) || word == "max") return kNoMemoryLimit;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(word.c_str(), &end, 10);
  return errno != 0 || *end != '\0' || word[0] == '-' ? kNoMemoryLimit : uint64_t(v);
}

// The folders of a cgroup path from its root down to it ("" for the root
// itself, then "/a", "/a/b", ...); empty when the path is not absolute or
// climbs with "." or "..", as a path outside the process's cgroup namespace does.
std::vector<std::string> levels(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::vector<std::string> out{""};
  std::string at;
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty()) continue;
    if (part == "." || part == "..") return {};
    at += "/" + part;
    out.push_back(at);
  }
  return out;
}

// The least of `file` over the levels under `root`.
uint64_t leastOver(const std::string& root, const std::vector<std::string>& levels, const char* file) {
  uint64_t least = kNoMemoryLimit;
  for (const std::string& level : levels) least = std::min(least, limitIn(root + level + "/" + file));
  return least;
}

// The two hierarchies the process's memory is limited in: version 2's
// ("0::PATH") and version 1's memory controller ("N:CONTROLLERS:PATH" with
// memory among the controllers).
struct CgroupPaths {
  std::vector<std::string> unified, memory;
};

CgroupPaths cgroupPaths(const std::string& text) {
  CgroupPaths paths;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find(':');
    if (first == std::string::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::vector<std::string> at = levels(line.substr(second + 1));
    if (at.empty()) continue;
    if (id == "0" && controllers == ",,")
      paths.unified = at;
    else if (controllers.find(",memory,") != std::string::npos)
      paths.memory = at;
  }
  return paths;
}

uint64_t unifiedAllowance(const std::string& root, const std::vector<std::string>& at, uint64_t machineSwap) {
  const uint64_t memory = leastOver(root, at, "memory.max");
  if (memory == kNoMemoryLimit) return kNoMemoryLimit;
  return saturatingPlus(memory, std::min(leastOver(root, at, "memory.swap.max"), machineSwap));
}

}  // namespace

uint64_t cgroupMemoryAllowance(const std::string& cgroupFile, const std::string& root, uint64_t machineSwap) {
  const CgroupPaths paths = cgroupPaths(cgroupFile);
  uint64_t least = kNoMemoryLimit;
  if (!paths.unified.empty()) {
    least = std::min(least, unifiedAllowance(root, paths.unified, machineSwap));
    least = std::min(least, unifiedAllowance(root + "/unified", paths.unified, machineSwap));
  }
  if (!paths.memory.empty()) {
    const std::string v1 = root + "/memory";
    least = std::min(least, leastOver(v1, paths.memory, "memory.memsw.limit_in_bytes"));
    least = std::min(least, saturatingPlus(leastOver(v1, paths.memory, "memory.limit_in_bytes"), machineSwap));
  }
  return least;
}

uint64_t memoryAllowance() {
  uint64_t least = kNoMemoryLimit;
  struct rlimit as {};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) least = uint64_t(as.rlim_cur);
  struct sysinfo machine {};
  uint64_t swap = kNoMemoryLimit;
  if (sysinfo(&machine) == 0) {
    const uint64_t unit = std::max<uint64_t>(machine.mem_unit, 1);
    swap = saturatingTimes(machine.totalswap, unit);
    least = std::min(least, saturatingPlus(saturatingTimes(machine.totalram, unit), swap));
  }
  std::ifstream in("/proc/self/cgroup");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::min(least, cgroupMemoryAllowance(text, "/sys/fs/cgroup", swap));
}

}  // namespace win
