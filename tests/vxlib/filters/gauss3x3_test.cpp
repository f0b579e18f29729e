/*
 * Tests the 3 × 3 binomial smoothing filters against a per-pixel reference. The reference weighs
 * the neighbourhood 1-2-1 / 2-4-2 / 1-2-1, divides by 16 and rounds ties to even. A filter returns
 * 1 and writes only the pixels whose eight neighbours all lie inside the source, so the border and
 * any extra destination area keep their values. The random checks run on every vector path, and
 * the last tests cover the three-plane luma variant and the calls that return 0 without writing.
 */
#include "filters/gauss3x3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;

class Gauss3x3 : public kltest::LeakChecked {};

// Nearest integer of sum / 16 with ties to even, for any sign.
long roundSixteenth(long sum) {
  // Flooring keeps the remainder r in 0..15 even for negative sums: -24 gives f = -2 and r = 8,
  // and f is even, so the result stays -2.
  const long f = static_cast<long>(std::floor(sum / 16.0));
  const long r = sum - 16 * f;
  return (r > 8 || (r == 8 && (f & 1))) ? f + 1 : f;
}

// The kernel weights total 16, so the result is a weighted mean; a long accumulator leaves room
// for sixteen times a 16-bit sample.
template <class T, class Get>
long reference(Get src, int x, int y) {
  static const int k[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  long sum = 0;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) sum += k[j + 1][i + 1] * static_cast<long>(src(x + i, y + j));
  return roundSixteenth(sum);
}

// A lone centre value v weighs 4 v: 24 (1.5) and 40 (2.5) both give 2.
TEST_F(Gauss3x3, TiesGoToEven) {
  struct Case { int centre, expected; };
  for (Case c : {Case{6, 2}, Case{10, 2}, Case{2, 0}, Case{14, 4}, Case{18, 4}, Case{-6, -2}, Case{-10, -2}}) {
    PlaneBuf<int16_t> src(3, 3), dst(3, 3);
    vxtest::fill(src, [&](int x, int y) { return x == 1 && y == 1 ? c.centre : 0; });
    // The 999 fill shows that a 3 × 3 plane's border, which has no full neighbourhood, is never
    // written.
    vxtest::fill(dst, [](int, int) { return 999; });
    EXPECT_EQ(vx::gauss3x3_16s(src, dst), 1);
    EXPECT_EQ(dst.at(1, 1), c.expected) << c.centre;
    EXPECT_EQ(dst.at(0, 0), 999);
  }
}

template <class T>
void checkRandom(int (*filter)(const PlaneBuf<T>&, PlaneBuf<T>&), int lo, int hi) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> v(lo, hi);
  // 41 and 75 columns reach the vector lanes and their tails.
  for (const int w : {9, 41, 75}) {
    const int h = 7;
    // The destination is two columns wider and one row taller than the source, and all of that
    // extra area must keep 77.
    PlaneBuf<T> src(w, h), dst(w + 2, h + 1);
    vxtest::fill(src, [&](int, int) { return v(rng); });
    vxtest::fill(dst, [](int, int) { return 77; });
    EXPECT_EQ(filter(src, dst), 1);
    for (int y = 0; y < h + 1; ++y)
      for (int x = 0; x < w + 2; ++x) {
        const bool inside = x >= 1 && x < w - 1 && y >= 1 && y < h - 1;
        const long expected = inside ? reference<T>([&](int i, int j) { return src.at(i, j); }, x, y) : 77;
        EXPECT_EQ(dst.at(x, y), expected) << x << "," << y;
      }
  }
}

TEST_F(Gauss3x3, ShortMatchesReferenceAndKeepsBorder) {
  vxtest::onEveryVectorPath([] { checkRandom<int16_t>(vx::gauss3x3_16s, -32768, 32767); });
}
TEST_F(Gauss3x3, ByteMatchesReferenceAndKeepsBorder) {
  vxtest::onEveryVectorPath([] { checkRandom<uint8_t>(vx::gauss3x3_8u, 0, 255); });
}

TEST_F(Gauss3x3, LumaOfThreePlanes) {
  Plane3Buf<uint8_t> src(6, 5);
  // Planes 1 and 2 alternate 0 and 255 by column, so mixing them in would change the result; only
  // plane 0 is expected to count.
  vxtest::fill(src, [](int k, int x, int y) { return k == 0 ? vxtest::pattern(x, y) : 255 * (x & 1); });
  PlaneBuf<uint8_t> dst(6, 5);
  vxtest::fill(dst, [](int, int) { return 0; });
  EXPECT_EQ(vx::gauss3x3Luma3_8u(src, dst), 1);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 5; ++x)
      EXPECT_EQ(dst.at(x, y), reference<uint8_t>([&](int i, int j) { return src.at(0, i, j); }, x, y));
}

TEST_F(Gauss3x3, SmallSourcesWriteNothingAndBadRecordsAreRefused) {
  PlaneBuf<uint8_t> thin(2, 6), dst(6, 6);
  vxtest::fill(thin, [](int, int) { return 100; });
  vxtest::fill(dst, [](int, int) { return 5; });
  // A source 2 pixels wide has no interior column, so the call succeeds and writes nothing.
  EXPECT_EQ(vx::gauss3x3_8u(thin, dst), 1);
  for (int v : vxtest::samples(dst)) EXPECT_EQ(v, 5);
  PlaneBuf<uint8_t> src(6, 6), small(5, 6);
  vxtest::fill(src, [](int, int) { return 100; });
  EXPECT_EQ(vx::gauss3x3_8u(src, small), 0);  // would write past its rows
  EXPECT_EQ(vx::gauss3x3_8u(src, src), 0);    // would read its own output
  // Width and height are set but no pixels are held; the call is refused in either role, and dst
  // still holds 5 afterwards.
  PlaneBuf<uint8_t> unheld;
  unheld.width = 6;
  unheld.height = 6;
  EXPECT_EQ(vx::gauss3x3_8u(unheld, dst), 0);
  EXPECT_EQ(vx::gauss3x3_8u(src, unheld), 0);
  for (int v : vxtest::samples(dst)) EXPECT_EQ(v, 5);
}

}  // namespace
