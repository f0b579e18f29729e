#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graph/frame_planar.h"
#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::CFrameP;
using vx::PlaneBuf;

class FrameMedian : public kltest::LeakChecked {};

// Offsets (dx, dy) of the mask of a type: 1 cross 3 x 3, 2 cross 5 x 5,
// 3 square 7 x 7.
std::vector<std::pair<int, int>> maskOf(int type) {
  const int r = type == 3 ? 3 : type;
  std::vector<std::pair<int, int>> m;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (type == 3 || dx == 0 || dy == 0) m.push_back({dx, dy});
  return m;
}

// The plane as the filter should leave it: pixels in the stated regions take
// the median of the original over the mask (rows `rowStep` apart), all others
// keep their value.
template <class T>
std::vector<T> expected(const PlaneBuf<T>& orig, int type, bool perField) {
  const int r = type == 3 ? 3 : type, w = orig.width, h = orig.height;
  std::vector<T> out = vxtest::samples(orig);
  const auto mask = maskOf(type);
  auto filter = [&](int firstRow, int rowStep, int rows) {
    for (int j = 0; j < rows; ++j)
      for (int x = r; x < w - r; ++x) {
        const int y = firstRow + j * rowStep;
        std::vector<T> v;
        for (auto [dx, dy] : mask) v.push_back(orig.at(x + dx, y + dy * rowStep));
        std::sort(v.begin(), v.end());
        out[size_t(y) * w + x] = v[v.size() / 2];
      }
  };
  if (!perField) {
    filter(r, 1, h - 2 * r);
  } else {
    filter(2 * r, 2, (h - 1) / 2 - 2 * r);
    filter(2 * r + 1, 2, (h - 1) / 2 - 2 * r);
  }
  return out;
}

template <class T>
void checkAgainstReference(int lo, int hi) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(lo, hi);
  for (int type : {1, 2, 3})
    for (int perField : {0, 1})
      for (auto [w, h] : {std::pair{13, 12}, std::pair{9, 21}, std::pair{16, 10}}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " perField " << perField << " " << w << "x" << h);
        CFrameP<T> f;
        for (int k = 0; k < 3; ++k) {
          f.planes[k].resize(w, h);
          vxtest::fill(f.planes[k], [&](int, int) { return pick(rng); });
        }
        PlaneBuf<T> orig;
        if constexpr (sizeof(T) == 1)
          vx::copyPlane_8u(f.planes[1], orig);
        else
          vx::copyPlane_16s(f.planes[1], orig);
        const std::vector<T> other0 = vxtest::samples(f.planes[0]);
        ASSERT_EQ(f.medianFilter(1, type, perField), vx::RezOk);
        EXPECT_EQ(vxtest::samples(f.planes[1]), expected(orig, type, perField != 0));
        EXPECT_EQ(vxtest::samples(f.planes[0]), other0);
      }
}

TEST_F(FrameMedian, EightBitAgainstReference) { checkAgainstReference<uint8_t>(0, 255); }
TEST_F(FrameMedian, SixteenBitAgainstReference) { checkAgainstReference<int16_t>(-32768, 32767); }

// Type 1 per field on a plane 10 rows high filters plane rows 2, 4 (even
// field) and 3, 5 (odd field) over columns 1 .. w - 2, and nothing else. The
// plane is a chequer within each field (spikes where x + y / 2 is even, 0
// elsewhere): inside a field every pixel's four mask neighbours are of the
// other colour, so every filtered pixel changes and nothing else may.
TEST_F(FrameMedian, PerFieldRowsOfATenRowPlane) {
  CFrameP<int16_t> f;
  const int w = 7, h = 10;
  for (int k = 0; k < 3; ++k) f.planes[k].resize(w, h);
  auto value = [](int x, int y) { return (x + y / 2) % 2 == 0 ? int16_t(100 + x + 10 * y) : int16_t(0); };
  vxtest::fill(f.planes[2], value);
  ASSERT_EQ(f.medianFilter(2, 1, 1), vx::RezOk);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool filtered = y >= 2 && y <= 5 && x >= 1 && x <= w - 2;
      EXPECT_EQ(f.planes[2].at(x, y) != value(x, y), filtered) << x << "," << y;
    }
}

TEST_F(FrameMedian, TypeZeroAndRefusalsChangeNothing) {
  CFrameP<uint8_t> f;
  for (int k = 0; k < 3; ++k) {
    f.planes[k].resize(9, 9);
    vxtest::fill(f.planes[k], [k](int x, int y) { return vxtest::pattern(x, y, k); });
  }
  const auto before = vxtest::samples(f.planes[1]);
  EXPECT_EQ(f.medianFilter(1, 0, 0), vx::RezOk);
  for (auto [index, type] : {std::pair{1, 4}, std::pair{1, -1}, std::pair{3, 1}, std::pair{-1, 1}, std::pair{3, 0}})
    EXPECT_EQ(f.medianFilter(index, type, 0), vx::RezTooFewPlanes) << index << " " << type;
  EXPECT_EQ(vxtest::samples(f.planes[1]), before);
  f.planeCount = 4;  // plane 3 in use but without pixels of its own size
  f.planes[3].resize(5, 5);
  f.planes[3].release();
  EXPECT_EQ(f.medianFilter(3, 1, 0), vx::RezOk);  // an empty plane: nothing to filter
  f.planes[3].width = 5;
  f.planes[3].height = 5;
  EXPECT_EQ(f.medianFilter(3, 1, 0), vx::RezTooFewPlanes);
}

TEST_F(FrameMedian, PlanesSmallerThanTheMaskStayAsTheyAre) {
  for (auto [w, h] : {std::pair{6, 20}, std::pair{20, 6}, std::pair{1, 1}, std::pair{0, 0}})
    for (int perField : {0, 1}) {
      CFrameP<int16_t> f;
      f.planes[0].resize(w, h);
      vxtest::fill(f.planes[0], [](int x, int y) { return vxtest::pattern(x, y) * 7; });
      const auto before = vxtest::samples(f.planes[0]);
      EXPECT_EQ(f.medianFilter(0, 3, perField), vx::RezOk);
      EXPECT_EQ(vxtest::samples(f.planes[0]), before) << w << "x" << h;
    }
}

TEST_F(FrameMedian, FailedCopyThrowsAndLeavesThePlane) {
  CFrameP<uint8_t> f;
  f.planes[2].resize(8, 8);
  vxtest::fill(f.planes[2], [](int x, int y) { return vxtest::pattern(x, y); });
  const auto before = vxtest::samples(f.planes[2]);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows([&] {
              try {
                f.medianFilter(2, 2, 0);
              } catch (const vx::MemoryException&) {
                EXPECT_EQ(vxtest::samples(f.planes[2]), before);
                throw;
              }
            }),
            1);
}

}  // namespace
