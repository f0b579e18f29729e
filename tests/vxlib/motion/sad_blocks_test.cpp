#include "motion/sad_blocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

template <class T>
int64_t bruteSad(const std::vector<T>& a, const std::vector<T>& b, int32_t w, int32_t h, int32_t step) {
  int64_t sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) sum += std::llabs(int64_t(a[y * step + x]) - int64_t(b[y * step + x]));
  return sum;
}

template <class T>
void checkSads(int lo, int hi) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> any(lo, hi);
  for (int32_t w : {1, 15, 16, 17, 31, 33, 64, 70, 182}) {
    const int32_t h = 5, step = w + 3;
    std::vector<T> a(size_t(step) * h), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      a[i] = T(any(rng));
      b[i] = T(i % 7 == 0 ? (a[i] > (lo + hi) / 2 ? lo : hi) : any(rng));  // extremes too
    }
    const int32_t bytes = step * int32_t(sizeof(T));
    EXPECT_EQ(vx::detail::blockSad(a.data(), bytes, b.data(), bytes, w, h), bruteSad(a, b, w, h, step)) << w;
  }
}

// Both instruction sets against the plain sum, for bytes and shorts, with
// widths around the vector lanes, and a short row too wide for 32-bit sums.
TEST(BlockSad, EqualsThePlainSumOnEveryPath) {
  vxtest::onEveryVectorPath([] {
    checkSads<uint8_t>(0, 255);
    checkSads<int16_t>(-32768, 32767);
    const int32_t w = 40000;
    std::vector<int16_t> a(w, -32768), b(w, 32767);
    EXPECT_EQ(vx::detail::blockSad(a.data(), 2 * w, b.data(), 2 * w, w, 1), int64_t(w) * 65535);
  });
}

}  // namespace
