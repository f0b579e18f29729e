/*
 * Tests the detail boost done through MatchPlanes. The block is low-passed with a 3 × 3 kernel
 * over 16 or a 5 × 5 kernel over 571. The difference from the low-pass is scaled by a factor k
 * over 32, and the pixel is rebuilt with saturation, while the ring the kernel cannot reach keeps
 * its input. The cases check the boost-to-factor mapping, the reference on both kernels on every
 * vector path, sizing and reuse of the planes, recovery after a failed allocation, and the
 * three-plane form.
 */
#include "filters/match_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/vxlib/plane_testing.h"

namespace {

using vx::MatchPlanes;
using vx::Plane3Buf;
using vx::PlaneBuf;

class MatchPlanesTest : public kltest::LeakChecked {};

// Nearest integer of num / den (den > 0), ties to even.
long roundDiv(long num, long den) {
  // Same ties-to-even division as above: 7 / 2 floors to 3, the doubled remainder 2 equals den and
  // 3 is odd, so the result is 4.
  const double q = static_cast<double>(num) / den;
  const long f = static_cast<long>(std::floor(q));
  const long twice = 2 * (num - f * den);
  if (twice > den || (twice == den && (f & 1))) return f + 1;
  return f;
}
template <class T>
long sat(long v) {
  return std::min<long>(std::max<long>(v, std::numeric_limits<T>::min()), std::numeric_limits<T>::max());
}

// The boost of a block computed from the steps as stated, on plain values.
// Returns the expected block; the ring the kernel cannot reach is the input.
template <class T>
std::vector<long> referenceBoost(const std::vector<long>& b, int w, int h, int k, bool wide) {
  static const int g3[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  static const int g5[5][5] = {
      {2, 7, 12, 7, 2}, {7, 31, 52, 31, 7}, {12, 52, 127, 52, 12}, {7, 31, 52, 31, 7}, {2, 7, 12, 7, 2}};
  const int r = wide ? 2 : 1;
  std::vector<long> out = b;
  for (int y = r; y < h - r; ++y)
    for (int x = r; x < w - r; ++x) {
      long sum = 0;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
          sum += (wide ? g5[j + 2][i + 2] : g3[j + 1][i + 1]) * b[(y + j) * w + x + i];
      // The wide kernel rounds with std::lround, which sends halves away from zero, while the
      // narrow kernel rounds ties to even.
      const long low = wide ? std::lround(static_cast<double>(sum) / 571.0) : roundDiv(sum, 16);
      const long v = b[y * w + x];
      if (std::is_same_v<T, int16_t>) {
        // A signed short keeps the difference's sign through one saturated scale.
        const long d = sat<T>(roundDiv(sat<T>(v - low) * k, 32));
        out[y * w + x] = sat<T>(low + d);
      } else {
        // For bytes a negative difference saturates to 0, so the upward and downward parts are
        // scaled apart and applied one after the other.
        const long up = sat<T>(roundDiv(sat<T>(v - low) * k, 32));
        const long down = sat<T>(roundDiv(sat<T>(low - v) * k, 32));
        out[y * w + x] = sat<T>(sat<T>(low + up) - down);
      }
    }
  return out;
}

template <class T>
std::vector<long> asLong(const PlaneBuf<T>& p) {
  std::vector<long> v;
  for (T s : vxtest::samples(p)) v.push_back(s);
  return v;
}

TEST(BoostFactor, FromTheBoostRatio) {
  struct Case { float boost; int k; };
  // These cases expect 0 for boosts up to 1.05 and for NaN. Above that they match 32 × boost
  // truncated, e.g. 1.06 gives 33.92 and so 33, up to a cap of 256 reached at 8.
  const Case cases[] = {{1.05f, 0}, {1.0f, 0}, {0.f, 0}, {-3.f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1.06f, 33}, {1.1f, 35}, {2.f, 64}, {7.99f, 255}, {8.f, 256}, {100.f, 256},
                        {std::numeric_limits<float>::infinity(), 256}};
  for (const Case& c : cases) EXPECT_EQ(vx::boostFactor(c.boost), c.k) << c.boost;
}

TEST_F(MatchPlanesTest, NoBoostLeavesBlockButSizesPlanes) {
  for (float boost : {1.05f, 1.0f, 0.f, std::numeric_limits<float>::quiet_NaN()}) {
    MatchPlanes<uint8_t> mp;
    PlaneBuf<uint8_t> block(6, 5);
    vxtest::fill(block, [](int x, int y) { return vxtest::pattern(x, y); });
    const auto before = vxtest::samples(block);
    // A factor of 0 leaves the block as it was, but the three planes are still sized to the block.
    EXPECT_EQ(vx::buildMatchPlanes_8u(mp, block, boost, 0), 1);
    EXPECT_EQ(vxtest::samples(block), before);
    EXPECT_EQ(mp.lowPass.width, 6);
    EXPECT_EQ(mp.detail.height, 5);
    EXPECT_NE(mp.negativeDetail.data, nullptr);
  }
}

TEST_F(MatchPlanesTest, FlatShortBlockStaysFlat) {
  MatchPlanes<int16_t> mp;
  PlaneBuf<int16_t> block(7, 6);
  vxtest::fill(block, [](int, int) { return 12345; });
  EXPECT_EQ(vx::buildMatchPlanes_16s(mp, block, 1.1f, 0), 1);
  for (int v : vxtest::samples(block)) EXPECT_EQ(v, 12345);
}

// 200 over a low-pass of 190 with k = 64 becomes 210; 10 under 20 becomes 0.
TEST_F(MatchPlanesTest, ByteHandExamples) {
  struct Case { int centre, edge, corner, expected; };
  // 200 among edges of 187 and corners of 186 gives (800 + 1496 + 744) / 16 = 190. Its detail of
  // 10 is scaled by 64/32 to 20, giving 210. The second case mirrors it with a low-pass of 20, and
  // 20 - 20 gives 0.
  for (Case c : {Case{200, 187, 186, 210}, Case{10, 23, 24, 0}}) {
    MatchPlanes<uint8_t> mp;
    PlaneBuf<uint8_t> block(3, 3);
    vxtest::fill(block, [&](int x, int y) {
      if (x == 1 && y == 1) return c.centre;
      return (x == 1 || y == 1) ? c.edge : c.corner;
    });
    EXPECT_EQ(vx::buildMatchPlanes_8u(mp, block, 2.f, 0), 1);
    EXPECT_EQ(block.at(1, 1), c.expected);
    EXPECT_EQ(block.at(0, 1), c.edge);  // the ring keeps its values
    EXPECT_EQ(block.at(2, 2), c.corner);
  }
}

template <class T>
void checkAgainstReference(int (*build)(MatchPlanes<T>&, PlaneBuf<T>&, float, int32_t), int maxValue) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> v(0, maxValue);
  for (int wide : {0, 1})
    for (float boost : {1.1f, 1.7f, 3.3f, 8.f, 100.f}) {
      SCOPED_TRACE(testing::Message() << "wide " << wide << " boost " << boost);
      const int w = 75, h = 9;  // rows of whole vectors and a tail
      PlaneBuf<T> block(w, h);
      // Mostly smooth with some sharp steps, so that results saturate too.
      vxtest::fill(block, [&](int x, int y) {
        // base ramps across the plane; every fifth diagonal position takes a random value, so some
        // steps are sharp enough to saturate.
        const int base = (x * maxValue / 12 + y * maxValue / 20) % (maxValue + 1);
        return (x + 2 * y) % 5 == 0 ? v(rng) : base;
      });
      const auto expected = referenceBoost<T>(asLong(block), w, h, vx::boostFactor(boost), wide != 0);
      MatchPlanes<T> mp;
      EXPECT_EQ(build(mp, block, boost, wide), 1);
      EXPECT_EQ(asLong(block), expected);
    }
}

TEST_F(MatchPlanesTest, ShortBlocksMatchReference) {
  vxtest::onEveryVectorPath([] { checkAgainstReference<int16_t>(vx::buildMatchPlanes_16s, 32767); });
}
TEST_F(MatchPlanesTest, ByteBlocksMatchReference) {
  vxtest::onEveryVectorPath([] { checkAgainstReference<uint8_t>(vx::buildMatchPlanes_8u, 255); });
}

TEST_F(MatchPlanesTest, BoostsOfEightAndMoreAgree) {
  PlaneBuf<uint8_t> a(8, 8), b(8, 8);
  PlaneBuf<int16_t> c(8, 8), d(8, 8);
  for (auto* p : {&a, &b}) vxtest::fill(*p, [](int x, int y) { return vxtest::pattern(x, y); });
  for (auto* p : {&c, &d}) vxtest::fill(*p, [](int x, int y) { return vxtest::pattern(x, y) * 100; });
  MatchPlanes<uint8_t> m8;
  MatchPlanes<int16_t> m16;
  vx::buildMatchPlanes_8u(m8, a, 8.f, 0);
  // Boosts of 8 and 100 both give the capped factor 256, so the results must be the same.
  vx::buildMatchPlanes_8u(m8, b, 100.f, 0);
  vx::buildMatchPlanes_16s(m16, c, 8.f, 0);
  vx::buildMatchPlanes_16s(m16, d, 100.f, 0);
  EXPECT_EQ(vxtest::samples(a), vxtest::samples(b));
  EXPECT_EQ(vxtest::samples(c), vxtest::samples(d));
}

TEST_F(MatchPlanesTest, SameSizeReusesPlanesOtherSizeReallocates) {
  MatchPlanes<int16_t> mp;
  PlaneBuf<int16_t> block(9, 7), other(5, 6);
  vxtest::fill(block, [](int x, int y) { return vxtest::pattern(x, y); });
  vxtest::fill(other, [](int x, int y) { return vxtest::pattern(x, y); });
  vx::buildMatchPlanes_16s(mp, block, 2.f, 0);
  // Once the planes exist, the count of live image blocks is the baseline for the checks below.
  const long live = prim::fault::liveImageBlocks();
  prim::fault::failImageAllocations(1, -1);  // any allocation would fail now
  // With allocations failing, the same size still succeeds, because the planes are reused without
  // allocating.
  EXPECT_EQ(vx::buildMatchPlanes_16s(mp, block, 2.f, 0), 1);
  EXPECT_EQ(prim::fault::liveImageBlocks(), live);
  // A different size needs new planes, so it throws.
  EXPECT_THROW(vx::buildMatchPlanes_16s(mp, other, 2.f, 0), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(vx::buildMatchPlanes_16s(mp, other, 2.f, 0), 1);
  EXPECT_EQ(mp.lowPass.width, 5);
  EXPECT_EQ(mp.detail.width, 5);
  EXPECT_EQ(mp.negativeDetail.height, 6);
  // After resizing, the live count is back to the baseline, so the old planes were released as the
  // new ones replaced them.
  EXPECT_EQ(prim::fault::liveImageBlocks(), live);
}

// A failure while sizing leaves the block unchanged; the next call with the
// same size sizes the planes the failure left without pixels.
TEST_F(MatchPlanesTest, SizingFailureLeavesBlockAndRecovers) {
  PlaneBuf<uint8_t> block(6, 6), expected(6, 6);
  vxtest::fill(block, [](int x, int y) { return vxtest::pattern(x, y); });
  const auto before = vxtest::samples(block);
  {
    MatchPlanes<uint8_t> ref;
    vxtest::fill(expected, [](int x, int y) { return vxtest::pattern(x, y); });
    vx::buildMatchPlanes_8u(ref, expected, 1.5f, 0);
  }
  // Failing the first, second and third sizing allocation in turn leaves the block unchanged each
  // time, and the retry must finish the sizing and match the reference.
  for (int failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE(failing);
    MatchPlanes<uint8_t> mp;
    prim::fault::failImageAllocations(failing);
    EXPECT_THROW(vx::buildMatchPlanes_8u(mp, block, 1.5f, 0), vx::MemoryException);
    prim::fault::reset();
    EXPECT_EQ(vxtest::samples(block), before);
    EXPECT_EQ(vx::buildMatchPlanes_8u(mp, block, 1.5f, 0), 1);
    EXPECT_EQ(vxtest::samples(block), vxtest::samples(expected));
    vxtest::fill(block, [](int x, int y) { return vxtest::pattern(x, y); });
  }
}

TEST_F(MatchPlanesTest, ThreePlaneBoostsEachPlane) {
  Plane3Buf<uint8_t> block(8, 7);
  vxtest::fill(block, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  PlaneBuf<uint8_t> single[3];
  MatchPlanes<uint8_t> mp;
  const float boosts[3] = {1.1f, 1.0f, 2.0f};
  for (int k = 0; k < 3; ++k) {
    single[k].resize(8, 7);
    vxtest::fill(single[k], [k](int x, int y) { return vxtest::pattern(x, y, k); });
    // One MatchPlanes is reused for the three single planes, which all have the same size.
    vx::buildMatchPlanes_8u(mp, single[k], boosts[k], 0);
  }
  MatchPlanes<uint8_t> mp3;
  EXPECT_EQ(vx::buildMatchPlanes3_8u(mp3, block, boosts, 0), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vxtest::samples(block, k), vxtest::samples(single[k])) << k;
  PlaneBuf<uint8_t> original[3];
  for (int k = 0; k < 3; ++k) {
    original[k].resize(8, 7);
    vxtest::fill(original[k], [k](int x, int y) { return vxtest::pattern(x, y, k); });
  }
  EXPECT_EQ(vxtest::samples(block, 1), vxtest::samples(original[1]));  // boost 1.0: unchanged
  EXPECT_NE(vxtest::samples(block, 0), vxtest::samples(original[0]));  // sharpened
  EXPECT_NE(vxtest::samples(block, 2), vxtest::samples(original[2]));
  EXPECT_EQ(mp3.lowPass.width, 8);
  // The wide kernel reaches two pixels: a 5 x 5 block has one inner pixel.
  EXPECT_EQ(vx::buildMatchPlanes3_8u(mp3, block, {2.f, 2.f, 2.f}, 1), 1);
}

TEST_F(MatchPlanesTest, BlocksSmallerThanTheKernelAndUnheldBlocks) {
  MatchPlanes<uint8_t> mp;
  struct Case { int w, h, wide; };
  // A block narrower than 3, shorter than 3, or narrower than 5 for the wide kernel has no inner
  // pixel, and an empty one has none either; each returns 1, is left as it was and still sizes
  // lowPass.
  for (Case c : {Case{2, 5, 0}, Case{5, 2, 0}, Case{4, 9, 1}, Case{0, 3, 0}}) {
    PlaneBuf<uint8_t> block(c.w, c.h);
    vxtest::fill(block, [](int x, int y) { return 40 * x + 90 * y; });
    const auto before = vxtest::samples(block);
    EXPECT_EQ(vx::buildMatchPlanes_8u(mp, block, 4.f, c.wide), 1);
    EXPECT_EQ(vxtest::samples(block), before);
    EXPECT_EQ(mp.lowPass.width, c.w);
  }
  PlaneBuf<uint8_t> unheld;
  unheld.width = 4;
  unheld.height = 4;
  // A block without pixel storage is refused with 0, in the single-plane and three-plane forms
  // alike.
  EXPECT_EQ(vx::buildMatchPlanes_8u(mp, unheld, 4.f, 0), 0);
  Plane3Buf<uint8_t> unheld3;
  unheld3.width = 4;
  unheld3.height = 4;
  EXPECT_EQ(vx::buildMatchPlanes3_8u(mp, unheld3, {4.f, 4.f, 4.f}, 0), 0);
}

}  // namespace
