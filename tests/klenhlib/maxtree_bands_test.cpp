// The banded area opening against the one-thread filter: photos and noise,
// every area of the base layer's cascade, band and thread counts.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_bands.h"
#include "klenhlib/side_by_side.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/maxtree_planes.h"

namespace {

using planes::fill;
using planes::noise;
using planes::photo;
using planes::Plane;
using planes::read;

// The one-thread filter, whatever the caller's thread count.
std::vector<uint8_t> sequential(const Plane& p, double area) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(1);
  GIMG<unsigned char> g(p.width, p.height);
  fill(g, p);
  MaxTreeFilter f;
  f.area = area;
  EXPECT_EQ(f.areaOpen(g), 0);
  omp_set_num_threads(saved);
  return read(g);
}

std::vector<uint8_t> banded(const Plane& p, double area, int32_t bands, int32_t threads) {
  GIMG<unsigned char> g(p.width, p.height);
  fill(g, p);
  EXPECT_EQ(maxtree::areaOpenBands(g, area, bands, threads), 0);
  return read(g);
}

TEST(MaxTreeBands, SameAsTheOneThreadFilterForEveryAreaBandAndThreadCount) {
  // The cascade of the base layer (area / 4, / 2, / 1 of the defaults and of
  // a small area), the smallest areas and ones past the image.
  const double areas[] = {0, 2, 3, 8.9, 64, 295, 590, 1181, 2363, 4726, 20000, 1e9};
  // Bands and threads: one thread for many bands, as many as bands, bands
  // of one row (1000 is past every height).
  const struct {
    int32_t bands, threads;
  } splits[] = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {5, 3}, {8, 8}, {16, 3}, {16, 16}, {1000, 8}};
  for (const Plane& p : planes::all())
    for (double area : areas) {
      const std::vector<uint8_t> want = sequential(p, area);
      for (const auto& split : splits)
        ASSERT_EQ(banded(p, area, split.bands, split.threads), want)
            << p.name << " area " << area << " bands " << split.bands << " threads " << split.threads;
    }
}

TEST(MaxTreeBands, AreaOpenOnEightThreadsIsTheOneThreadFilter) {
  // areaOpen on 8 OpenMP threads against it on 1: the result is the same.
  const Plane p = noise("tall", 37, 300, 16, 0, 9);
  const int saved = omp_get_max_threads();
  omp_set_num_threads(8);
  GIMG<unsigned char> g(p.width, p.height);
  fill(g, p);
  MaxTreeFilter f;
  f.area = 40;
  EXPECT_EQ(f.areaOpen(g), 0);
  omp_set_num_threads(saved);
  EXPECT_EQ(read(g), sequential(p, 40));
}

TEST(MaxTreeBands, OneRowAndOneColumnImages) {
  for (const Plane& p : {noise("row", 50, 1, 7, 0, 1), noise("column", 1, 50, 7, 0, 2)})
    for (double area : {2.0, 5.0, 51.0})
      for (int32_t bands : {1, 2, 7, 50}) EXPECT_EQ(banded(p, area, bands, 4), sequential(p, area)) << p.name;
}

TEST(MaxTreeBands, RefusesWhatTheOneThreadFilterRefuses) {
  GIMG<unsigned char> g(10, 8);
  g.roi = g.data + 1;
  EXPECT_EQ(maxtree::areaOpenBands(g, 3, 2, 2), 7);
  g.roi = g.data;
  g.roiHeight = 4;
  EXPECT_EQ(maxtree::areaOpenBands(g, 3, 2, 2), 7);
}

TEST(MaxTreeBands, AllocationFailureGivesSevenLeavesTheImageAndLeaksNothing) {
  const Plane p = noise("fault", 23, 40, 9, 0, 13);
  const std::vector<uint8_t> want = sequential(p, 6);
  const int failures = planes::failEachAllocation(p, want, [&](GIMG<unsigned char>& g) { return maxtree::areaOpenBands(g, 6, 4, 4); });
  EXPECT_GE(failures, 5);
}

}  // namespace

// The bands a filter gets: one outside a task pool; in a pool as many as its
// threads for each running job, up to four, none under 32 rows. Either way
// the filter's result is the one-band filter's.
TEST(MaxTreeBands, BandsFollowThePoolsSpareThreads) {
  EXPECT_EQ(maxtree::bandsFor(1000), 1);
  struct Case {
    int threads, running, rows, bands;
  };
  const Case cases[] = {{15, 1, 1000, 4}, {15, 5, 1000, 3}, {15, 8, 1000, 1}, {15, 15, 1000, 1},
                        {15, 1, 100, 3},  {15, 1, 31, 1},   {2, 1, 1000, 2}};
  const Plane p = photo(1, 96, 200);
  const std::vector<uint8_t> want = sequential(p, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.running << " jobs on " << c.threads << " threads, " << c.rows << " rows");
    kl::TaskPool pool(c.threads);
    for (int i = 0; i < c.running; ++i) pool.jobStarted();
    pool.everyJobHandedOut();
    int32_t bands = 0;
    std::vector<uint8_t> got;
#pragma omp parallel num_threads(2)
    {
      const kl::TaskPoolMember member(pool);
      if (omp_get_thread_num() == 1) {
        bands = maxtree::bandsFor(c.rows);
        GIMG<unsigned char> g(p.width, p.height);
        fill(g, p);
        EXPECT_EQ(maxtree::areaOpenSideBySide(g, 40), 0);
        got = read(g);
      }
#pragma omp barrier
    }
    EXPECT_EQ(bands, c.bands);
    EXPECT_TRUE(got == want);
  }
}
