// The process's peak resident memory, as the benchmarks that report memory
// read it: the kernel's high-water mark, reset between runs.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace kl_bench {

// Resets the peak to what is resident now (the kernel does so when "5" is
// written to clear_refs).
inline void resetPeakResident() {
  malloc_trim(0);  // what earlier runs freed leaves the resident set first
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak since the last reset, in MiB.
inline double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(256, '\n');
  }
  return 0;
}

}  // namespace kl_bench
