// Medians of wide regions (whole strips of the selection network and a
// partial last one) and of masks on both sides of the network's 64 cells,
// against sorting.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/prim/median.h"

namespace {

// Runs filterMedian_8u or filterMedian_16s over a 75 x 3 region for each mask size and both
// shapes, with values drawn from [lo, hi]. Each output is compared with the middle element of the
// mask's values.
template <class T>
void wideAgainstSorting(int lo, int hi) {
  std::mt19937 rng(17);
  for (int size : {3, 5, 7, 9, 15})
    for (prim::MedianMask shape : {prim::MedianMask::Square, prim::MedianMask::Cross}) {
      // The source is padded by the mask radius on every side, so each mask around a region pixel
      // stays inside the buffer. W and H are the full buffer size.
      const int r = size / 2, w = 75, h = 3, W = w + 2 * r, H = h + 2 * r;
      // dst starts as 5 everywhere, so the border outside the region can be checked as untouched.
      std::vector<T> src(static_cast<size_t>(W) * H), dst(src.size(), T(5));
      std::uniform_int_distribution<int> pick(lo, hi);
      for (T& v : src) v = static_cast<T>(pick(rng));
      const int step = W * static_cast<int>(sizeof(T));
      prim::Status s;
      if constexpr (sizeof(T) == 1)
        s = prim::filterMedian_8u(&src[r * W + r], step, &dst[r * W + r], step, {w, h}, size, shape);
      else
        s = prim::filterMedian_16s(&src[r * W + r], step, &dst[r * W + r], step, {w, h}, size, shape);
      ASSERT_EQ(s, prim::kOk);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          T want = T(5);
          if (x >= r && x < W - r && y >= r && y < H - r) {
            std::vector<T> v;
            for (int j = -r; j <= r; ++j)
              for (int i = -r; i <= r; ++i)
                if (shape == prim::MedianMask::Square || i == 0 || j == 0) v.push_back(src[(y + j) * W + x + i]);
            // Both shapes hold an odd count of values (size*size or 2*size - 1), so the element at
            // v.size() / 2 is the median.
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            want = v[v.size() / 2];
          }
          ASSERT_EQ(dst[y * W + x], want) << "size " << size << " at " << x << "," << y;
        }
    }
}

TEST(MedianNetwork, WideBytes) { wideAgainstSorting<uint8_t>(0, 255); }
TEST(MedianNetwork, WideShorts) { wideAgainstSorting<int16_t>(-32768, 32767); }
// Values in [-2, 2] give many equal samples in every mask.
TEST(MedianNetwork, WideShortsWithTies) { wideAgainstSorting<int16_t>(-2, 2); }

}  // namespace
