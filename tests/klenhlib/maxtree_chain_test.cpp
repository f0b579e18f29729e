// Chains of area openings and closings against the filters called one after
// another through MaxTreeFilter::areaOpen, with the minimum shift and the
// inversions done on the plane: photos and noise, every area of the base
// layer's cascade, single filters and whole cascades, on one thread and on
// bands of rows side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_cascade.h"
#include "klenhlib/maxtree_bands.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/maxtree_planes.h"

namespace {

using maxtree::AreaStep;
using planes::fill;
using planes::noise;
using planes::Plane;
using planes::read;

using Chain = std::vector<AreaStep>;

// Gives the expected result by running each step through MaxTreeFilter::areaOpen on its own. A
// closing is done as an opening of the inverted plane. The plane is shifted so its minimum is 0
// during the filter, and steps with area 1 or less are skipped.
std::vector<uint8_t> stepByStep(const Plane& p, const Chain& chain) {
  std::vector<uint8_t> v = p.v;
  auto invert = [&v] {
    for (uint8_t& x : v) x = static_cast<uint8_t>(255 - x);
  };
  for (const AreaStep& step : chain) {
    if (step.area <= 1) continue;
    if (step.closing) invert();
    // Example: levels 40 to 200 are filtered as 0 to 160, and then 40 is added back.
    const uint8_t m = *std::min_element(v.begin(), v.end());
    for (uint8_t& x : v) x = static_cast<uint8_t>(x - m);
    GIMG<unsigned char> g(p.width, p.height);
    fill(g, Plane{p.name, p.width, p.height, v});
    MaxTreeFilter f;
    f.area = step.area;
    EXPECT_EQ(f.areaOpen(g), 0);
    v = read(g);
    for (uint8_t& x : v) x = static_cast<uint8_t>(x + m);
    // Inverting again returns a closing's result to the original polarity before the next step.
    if (step.closing) invert();
  }
  return v;
}

// Runs the whole chain in one filterChain call on a filled image, which must return 0.
std::vector<uint8_t> chained(const Plane& p, const Chain& chain) {
  GIMG<unsigned char> g(p.width, p.height);
  fill(g, p);
  EXPECT_EQ(maxtree::filterChain(g, chain.data(), static_cast<int32_t>(chain.size())), 0);
  return read(g);
}

std::string describe(const Chain& chain) {
  std::string s;
  // Builds text for failure messages, such as " open 8 close 8".
  for (const AreaStep& step : chain) s += (step.closing ? " close " : " open ") + std::to_string(step.area);
  return s;
}

// The base layer's cascade: opening and closing at each of the areas.
Chain cascade(std::initializer_list<int32_t> areas) {
  // Example: {2, 4} gives open 2, close 2, open 4, close 4.
  Chain c;
  for (int32_t a : areas) {
    c.push_back({a, false});
    c.push_back({a, true});
  }
  return c;
}

TEST(MaxTreeChain, SameAsTheFiltersOneAfterAnother) {
  std::vector<Chain> chains;
  // Each area appears alone as an opening, alone as a closing, and as the pair. INT_MAX is the
  // largest int32_t area.
  for (int32_t area : {2, 3, 8, 64, 295, 1181, 4726, 20000, INT_MAX}) {
    chains.push_back({{area, false}});
    chains.push_back({{area, true}});
    chains.push_back(cascade({area}));
  }
  // The default cascade and a small one; filters of one polarity in a row;
  // steps that filter nothing between the others.
  chains.push_back(cascade({1181, 2363, 4726}));
  chains.push_back(cascade({2, 4, 8}));
  chains.push_back({{9, true}, {30, true}, {5, false}, {5, false}});
  // stepByStep skips areas 1, 0 and -3, so filterChain must leave the image as it is at those
  // steps.
  chains.push_back({{1, false}, {6, true}, {0, false}, {-3, true}, {40, false}, {1, true}});
  for (const Plane& p : planes::all())
    for (const Chain& chain : chains) ASSERT_EQ(chained(p, chain), stepByStep(p, chain)) << p.name << describe(chain);
}

std::vector<uint8_t> bandedChain(const Plane& p, const Chain& chain, int32_t bands, int32_t threads) {
  GIMG<unsigned char> g(p.width, p.height);
  fill(g, p);
  EXPECT_EQ(maxtree::filterChainBands(g, chain.data(), static_cast<int32_t>(chain.size()), bands, threads), 0);
  return read(g);
}

TEST(MaxTreeChain, BandsGiveTheSameForEveryBandAndThreadCount) {
  const std::vector<Chain> chains = {cascade({1181, 2363, 4726}), cascade({2, 4, 8}), {{64, true}},
                                     {{1, false}, {9, true}, {9, true}, {300, false}}};
  // Each split pairs a band count with a thread count, including more bands than threads. Every
  // split must reproduce stepByStep.
  const struct {
    int32_t bands, threads;
  } splits[] = {{1, 1}, {2, 2}, {3, 2}, {3, 3}, {5, 3}, {8, 8}, {16, 3}, {1000, 8}};
  for (const Plane& p : planes::all())
    for (const Chain& chain : chains) {
      const std::vector<uint8_t> want = stepByStep(p, chain);
      for (const auto& split : splits)
        ASSERT_EQ(bandedChain(p, chain, split.bands, split.threads), want)
            << p.name << describe(chain) << " bands " << split.bands << " threads " << split.threads;
    }
}

TEST(MaxTreeChain, TallPlaneGivesTheSame) {
  const Plane p = noise("tall", 37, 300, 16, 0, 9);
  // A 37 by 300 plane, far taller than wide, goes through the cascade at areas 5 and 40.
  const Chain chain = cascade({5, 40});
  GIMG<unsigned char> g(p.width, p.height);
  fill(g, p);
  ASSERT_EQ(maxtree::filterChain(g, chain.data(), static_cast<int32_t>(chain.size())), 0);
  EXPECT_EQ(read(g), stepByStep(p, chain));
}

TEST(MaxTreeChain, StepsThatFilterNothingLeaveTheImage) {
  const Plane p = noise("noise", 31, 17, 256, 0, 21);
  EXPECT_EQ(chained(p, {}), p.v);
  // An empty chain, and chains whose areas are 1, 0 or INT_MIN, must return the plane unchanged,
  // both on one thread and on 3 bands.
  EXPECT_EQ(chained(p, {{1, false}, {0, true}, {INT_MIN, false}}), p.v);
  EXPECT_EQ(bandedChain(p, {{1, false}, {0, true}}, 3, 3), p.v);
}

TEST(MaxTreeChain, RowStrideIsHonouredAndPaddingUntouched) {
  const Plane p = noise("padded", 13, 11, 16, 3, 22);
  const Chain chain = cascade({3, 9});
  GIMG<unsigned char> g(p.width, p.height);
  // The test needs row padding to exist, so it stops here if the stride equals the width.
  ASSERT_GT(g.stride, p.width);
  // Marks the padding bytes with 0xA5 before filling, so any write past the row width shows up
  // after the chain.
  for (int32_t y = 0; y < g.height; ++y) std::fill(g.row(y) + p.width, g.row(y) + g.stride, uint8_t{0xA5});
  fill(g, p);
  ASSERT_EQ(maxtree::filterChain(g, chain.data(), static_cast<int32_t>(chain.size())), 0);
  EXPECT_EQ(read(g), stepByStep(p, chain));
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = p.width; x < g.stride; ++x) ASSERT_EQ(g.row(y)[x], 0xA5) << x << "," << y;
}

TEST(MaxTreeChain, RefusesWhatTheOneThreadFilterRefuses) {
  const Chain chain = cascade({3});
  GIMG<unsigned char> g(10, 8);
  // An ROI that starts one byte in, or one that covers only half the rows, makes filterChain
  // return 7. An image of zero width returns 0.
  g.roi = g.data + 1;
  EXPECT_EQ(maxtree::filterChain(g, chain.data(), 2), 7);
  g.roi = g.data;
  g.roiHeight = 4;
  EXPECT_EQ(maxtree::filterChain(g, chain.data(), 2), 7);
  GIMG<unsigned char> empty(0, 5);
  EXPECT_EQ(maxtree::filterChain(empty, chain.data(), 2), 0);
}

TEST(MaxTreeChain, AllocationFailureGivesSevenLeavesTheImageAndLeaksNothing) {
  const Plane p = noise("fault", 23, 40, 9, 0, 13);
  const Chain chain = cascade({4, 9});
  const std::vector<uint8_t> want = stepByStep(p, chain);
  const int32_t count = static_cast<int32_t>(chain.size());
  // failEachAllocation gets a lambda that runs the chain on an image. Its count must reach 2 for
  // the one-thread chain and 5 for 4 bands on 4 threads.
  EXPECT_GE(planes::failEachAllocation(p, want, [&](GIMG<unsigned char>& g) {
    return maxtree::filterChain(g, chain.data(), count);
  }), 2);
  EXPECT_GE(planes::failEachAllocation(p, want, [&](GIMG<unsigned char>& g) {
    return maxtree::filterChainBands(g, chain.data(), count, 4, 4);
  }), 5);
}

}  // namespace
