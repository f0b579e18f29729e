// Tiling of an axis and the entry's tile geometry, against the worked figures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/vxdll/entry_testing.h"
#include "vxdll/compute_tiles.h"
#include "vxdll/entry_setup.h"

namespace {

using entrytest::tileStarts;

// One axis of length n with target t, followed by the expected count, tile size, step and tile
// origins.
struct AxisCase {
  int32_t n, t;
  int32_t count, size, step;
  std::vector<int32_t> starts;
};

TEST(ComputeTiles, WorkedFigures) {
  // The last origin is pulled back so that the final tile ends at n. For 1920 the second tile
  // starts at 1920 − 1600 = 320, not 960. For 2303 the third starts at 2303 − 1280 = 1023, not
  // 1024.
  const AxisCase cases[] = {
      {100, 1280, 1, 100, 100, {0}},
      {1919, 1280, 1, 1920, 1920, {0}},  // one column of border replication
      {1920, 1280, 2, 1600, 960, {0, 320}},
      {2302, 1280, 2, 1920, 1152, {0, 382}},
      {2303, 1280, 3, 1280, 512, {0, 512, 1023}},
      {3000, 1280, 4, 1280, 574, {0, 574, 1148, 1720}},
      {5000, 1280, 6, 1280, 745, {0, 745, 1490, 2235, 2980, 3720}},
      {2000, 853, 4, 856, 382, {0, 382, 764, 1144}},
      {1000, 640, 2, 836, 500, {0, 164}},   // portrait 1000 x 3000, across
      {3000, 1280, 4, 1280, 574, {0, 574, 1148, 1720}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n=" << c.n << " t=" << c.t);
    int32_t size = -1, step = -1;
    EXPECT_EQ(computeTiles(c.n, c.t, 0.4f, size, step), c.count);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(tileStarts(c.n, size, step), c.starts);
  }
}

// The borderline is decided by 1 - 0.4f (slightly below 0.6): with an exact
// 0.6 the two-tile range would end at 2304 instead of 2303.
TEST(ComputeTiles, TwoTileRangeEndsWhereTheWidenedFloatOverlapPutsIt) {
  // Widening 0.4f to double gives a value just above 0.4, so c is just below 0.6 and 3840 × c ≈
  // 2303.99997 truncates to 2303.
  const double c = 1.0 - static_cast<double>(0.4f);
  EXPECT_EQ(static_cast<int>(2.0 * 1280 * c * 1.5), 2303);
  EXPECT_EQ(static_cast<int>(2.0 * 1280 * 0.6 * 1.5), 2304);
  int32_t size, step;
  EXPECT_EQ(computeTiles(2302, 1280, 0.4f, size, step), 2);
  EXPECT_EQ(computeTiles(2303, 1280, 0.4f, size, step), 3);
}

// The count that the progress step is based on matches the tiles the walk
// delivers, and the tiles cover the axis without gaps, over every length the
// entry's targets can meet.
TEST(ComputeTiles, CountMatchesWalkAndTilesCoverTheAxis) {
  // For every length from 1 to 6000 under each target, the walk's tiles must match the count,
  // start strictly later each time, leave no gap and reach the end.
  for (int32_t t : {640, 853, 1024, 1280}) {
    for (int32_t n = 1; n <= 6000; ++n) {
      int32_t size, step;
      const int32_t count = computeTiles(n, t, 0.4f, size, step);
      const std::vector<int32_t> starts = tileStarts(n, size, step);
      ASSERT_EQ(static_cast<int32_t>(starts.size()), count) << "n=" << n << " t=" << t;
      // A single tile must span the whole axis; with several tiles, only a positive size is
      // required.
      ASSERT_GE(size + 0LL, (count == 1 ? n : 1)) << n;
      for (size_t i = 1; i < starts.size(); ++i) {
        ASSERT_GT(starts[i], starts[i - 1]) << n;
        // Each tile may start no later than the previous tile's end, so every sample falls in some
        // tile.
        ASSERT_LE(starts[i], starts[i - 1] + size) << "gap at n=" << n << " t=" << t;
      }
      ASSERT_GE(starts.back() + size, n);
    }
  }
}

TEST(ComputeTiles, DegenerateArgumentsGiveSaneTilings) {
  int32_t size = -1, step = -1;
  // An empty axis gives no tiles and size 0. A zero target or a negative length also gives 0
  // tiles.
  EXPECT_EQ(computeTiles(0, 1280, 0.4f, size, step), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(computeTiles(100, 0, 0.4f, size, step), 0);
  EXPECT_EQ(computeTiles(-5, 1280, 0.4f, size, step), 0);
  const float odd[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 5.0f, -3.0f};
  // For any overlap, whether NaN, infinite, above 1 or negative, the result has a tile and a step
  // from 1 up to the tile size, so the walk always advances without skipping samples.
  for (float o : odd) {
    for (int32_t n : {1, 7, 3000, std::numeric_limits<int32_t>::max()}) {
      const int32_t count = computeTiles(n, 1280, o, size, step);
      EXPECT_GE(count, 1);
      EXPECT_GE(size, 1);
      EXPECT_GE(step, 1);
      EXPECT_LE(step, size);
    }
  }
  // Huge axes and targets stay within int32 and keep the walk moving.
  const int32_t big = std::numeric_limits<int32_t>::max();
  EXPECT_GE(computeTiles(big, big, 0.4f, size, step), 1);
  EXPECT_GE(size, 1);
  EXPECT_GE(step, 1);
  EXPECT_GE(computeTiles(big, 1, 0.4f, size, step), 2);
  EXPECT_GE(step, 1);
}

TEST(BytesPerSample, SixteenBitFormatsOnly) {
  // Only formats 3, 6 and 8 give two bytes per sample; every other value from -1 to 10 gives 1.
  for (int32_t f = -1; f <= 10; ++f) EXPECT_EQ(bytesPerSample(f), (f == 3 || f == 6 || f == 8) ? 2 : 1) << f;
}

struct SizeCase {
  int32_t width, height;
  int32_t tileWidth, tileHeight;
  int32_t tilesX, tilesY;
};

// The longer side gets 1280 and the other side is scaled by the aspect. 3000 x 2000 gives 1280 x
// 853. The ratio is held between half and double, so 4000 x 10 gives 640 rather than about 3.
TEST(EntryTiling, TileShapeFollowsTheAspectWithinHalfAndDouble) {
  const SizeCase cases[] = {
      {3000, 2000, 1280, 853, 4, 4},
      {5000, 5000, 1280, 1280, 6, 6},
      {1000, 3000, 640, 1280, 2, 4},  // H = 3 limited to 2
      {100, 100, 1280, 1280, 1, 1},
      {4000, 10, 1280, 640, 5, 1},    // H limited to 0.5
      {2303, 1152, 1280, 640, 3, 3},
      {1920, 960, 1280, 640, 2, 2},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    int32_t tw = 0, th = 0;
    kl::chooseTileSize(c.width, c.height, tw, th);
    EXPECT_EQ(tw, c.tileWidth);
    EXPECT_EQ(th, c.tileHeight);
    int32_t size, step;
    // The counts use overlapFraction(0.f), the same 0.4f that the other tiling tests pass.
    EXPECT_EQ(computeTiles(c.width, tw, kl::overlapFraction(0.f), size, step), c.tilesX);
    EXPECT_EQ(computeTiles(c.height, th, kl::overlapFraction(0.f), size, step), c.tilesY);
  }
}

TEST(EntryTiling, OverlapFractionFromTheEdgeArea) {
  // For ordinary inputs o is about 256, so the clamp gives 0.4. o falls below 0.4 only when p15 is
  // below about −218128.7; for example, −218129 gives −261734.8 / 1024 + 256 ≈ 0.3996. Below about
  // −218385.5, o reaches the floor of 0.1.
  auto formula = [](double p15) {
    const double o = (1.2 * static_cast<float>(p15) + 20) / 1024 + 256;
    return static_cast<float>(std::min(0.4, std::max(0.1, o)));
  };
  for (double p15 : {0.0, 1051.7, 1e30, -218128.0, -218129.0, -218300.0, -218400.0, -1e9})
    EXPECT_EQ(kl::overlapFraction(static_cast<float>(p15)), formula(p15)) << p15;
  EXPECT_EQ(kl::overlapFraction(0.f), 0.4f);
  EXPECT_LT(kl::overlapFraction(-218129.f), 0.4f);
  EXPECT_GT(kl::overlapFraction(-218129.f), 0.39f);
  EXPECT_EQ(kl::overlapFraction(-1e9f), 0.1f);
  // NaN and +infinity give 0.4, and −infinity gives 0.1, the two ends of the clamp.
  EXPECT_EQ(kl::overlapFraction(std::nanf("")), 0.4f);
  EXPECT_EQ(kl::overlapFraction(std::numeric_limits<float>::infinity()), 0.4f);
  EXPECT_EQ(kl::overlapFraction(-std::numeric_limits<float>::infinity()), 0.1f);
}

}  // namespace
