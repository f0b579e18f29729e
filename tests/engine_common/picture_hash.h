// The hash the engine suites' reference pictures are recorded with: FNV-1a
// over the samples' bytes in memory order, from the offset basis the first
// references used (changing it changes every recorded hash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kltest {

template <class T>
uint64_t fnv1a(const std::vector<T>& v) {
  uint64_t h = 1469598103934665603ull;
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  for (size_t i = 0; i < v.size() * sizeof(T); ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace kltest
