// A fuzz target's own checks: a broken promise aborts, which libFuzzer reports
// as a crash with the input that broke it (and the seed test as a failure).
#pragma once

#include <cstdlib>

namespace kltest {

inline void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace kltest
