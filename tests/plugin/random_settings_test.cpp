// Random settings: the generator, the groups each tab changes, the ranges,
// the rounding, and a reference built from the table of ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "plugin/core/filter_params.h"
#include "tests/plugin/params_testing.h"
#include "plugin/core/random_settings.h"

namespace {

using paramtest::defaults;
using paramtest::info;
using paramtest::sameBytes;
using plugin::FilterParams;

// The fields of each tab in the order they draw, with their ranges
// (first when u > 0.5, else second); integer fields as (count of values).
struct Ref {
  const char* field;
  int values;  // 0 for real fields
  double lo1, hi1, lo2, hi2;
};
const std::vector<Ref> kDravelRef = {
    {"colorSpace", 2, 0, 0, 0, 0},        {"dravelSize", 0, 0, 1, 0, 1},     {"featureBoost", 0, 0, 10, 0, 10},
    {"detailsStrength", 0, 0, 2, 0, 2},   {"detailsBoost", 0, 1, 5, 0.2, 1}, {"detailsSize", 0, 0.2, 1, 0, 0.2},
    {"removeSmall", 0, 0, 0.5, 0, 0.5},   {"removeWeak", 0, 0.1, 1, 0, 0.1},
};
const std::vector<Ref> kAdjustRef = {
    {"contrast", 0, 1, 4, 0, 1},
    {"brightness", 0, 0, 1, -1, 0},
    {"saturation", 0, 1, 4, 0, 1},
    {"saturationBoost", 0, 1, 5, 0.2, 1},
};
const std::vector<Ref> kEdgesRef = {
    {"edgeType", 8, 0, 0, 0, 0},         {"inverseEdge", 2, 0, 0, 0, 0},   {"edgeStrength", 0, 0, 5, 0, 5},
    {"dravelEdge", 0, 0.3, 1, 0, 0.3},   {"reduceWeak", 0, 10, 100, 0, 10}, {"reduceSmall", 0, 0.2, 1, 0, 0.2},
    {"fattenEdge", 0, 0, 10, 0, 10},
};

// The values as the rules say: two numbers a field, u picks the range, r
// places the value; hundredths rounded as trunc(x 100 + 0.5); integers keep
// the whole part of their hundredths.
void reference(FilterParams& p, plugin::CrtRandom& random, const std::vector<Ref>& fields) {
  for (const Ref& f : fields) {
    const double u = random.next() / 32767.0;
    const double r = random.next() / 32767.0;
    double x;
    if (f.values > 0)
      x = (f.values - 1) * r + 0.5;
    else
      x = u > 0.5 ? f.lo1 + r * (f.hi1 - f.lo1) : f.lo2 + r * (f.hi2 - f.lo2);
    const long long k = static_cast<long long>(std::trunc(x * 100 + 0.5));
    plugin::setParam(p, info(f.field), f.values > 0 ? double(k / 100) : double(k) / 100);
  }
}

TEST(RandomSettings, TheGeneratorRunsFrom0To32767LikeTheCRuntimes) {
  // The well-known start of the runtime's sequence for seed 1.
  plugin::CrtRandom r(1);
  EXPECT_EQ(r.next(), 41);
  EXPECT_EQ(r.next(), 18467);
  EXPECT_EQ(r.next(), 6334);
  EXPECT_EQ(r.next(), 26500);
  plugin::CrtRandom s(12345);
  int low = 32767, high = 0;
  for (int i = 0; i < 200000; ++i) {
    const int v = s.next();
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 32767);
}

TEST(RandomSettings, EachTabChangesOnlyItsGroupAsTheReferenceSays) {
  struct Case {
    int tab;
    std::vector<const std::vector<Ref>*> groups;
  };
  const Case cases[] = {
      {0, {&kDravelRef}},
      {1, {&kAdjustRef}},
      {2, {&kEdgesRef}},
      {3, {&kDravelRef, &kAdjustRef, &kEdgesRef}},
      {100, {&kDravelRef, &kAdjustRef, &kEdgesRef}},
  };
  for (const Case& c : cases) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
      SCOPED_TRACE("tab " + std::to_string(c.tab) + " seed " + std::to_string(seed));
      FilterParams start = defaults();
      start.outputMode = 2;
      FilterParams expected = start;
      plugin::CrtRandom random(seed);
      for (const auto* g : c.groups) reference(expected, random, *g);
      FilterParams got = start;
      plugin::RandomizeParams(got, c.tab, seed);
      ASSERT_TRUE(sameBytes(got, expected));
      EXPECT_EQ(got.outputMode, 2);
    }
  }
}

TEST(RandomSettings, ValuesStayInTheirRangesOnHundredths) {
  for (uint32_t seed = 0; seed < 2000; ++seed) {
    FilterParams p = defaults();
    plugin::RandomizeParams(p, plugin::kRandomAllTabs, seed * 7919u);
    for (const plugin::ParamInfo& i : plugin::kParamTable) {
      const double v = plugin::getParam(p, i);
      ASSERT_GE(v, i.minValue) << i.field;
      ASSERT_LE(v, i.maxValue) << i.field;
      ASSERT_NEAR(v * 100, std::round(v * 100), 1e-6) << i.field;
    }
  }
}

TEST(RandomSettings, NegativeTabsChangeNothingAndSeedsRepeat) {
  FilterParams p = defaults(), q = defaults();
  plugin::RandomizeParams(p, -1, 5);
  EXPECT_TRUE(sameBytes(p, defaults()));
  plugin::RandomizeParams(p, 100, 77);
  plugin::RandomizeParams(q, 100, 77);
  EXPECT_TRUE(sameBytes(p, q));
  plugin::RandomizeParams(q, 100, 78);
  EXPECT_FALSE(sameBytes(p, q));
}

TEST(RandomSettings, TwoCallsInTheSameSecondGiveTheSameValues) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    FilterParams a = defaults(), b = defaults(), c = defaults();
    plugin::RandomizeParams(a, 100);
    plugin::RandomizeParams(b, 100);
    plugin::RandomizeParams(c, 100, static_cast<uint32_t>(before));
    if (std::time(nullptr) != before) continue;  // the second turned over: try again
    EXPECT_TRUE(sameBytes(a, b));
    EXPECT_TRUE(sameBytes(a, c));
    return;
  }
  ADD_FAILURE() << "the clock kept turning over";
}

// A negative random brightness keeps its hundredths rounded as trunc(x 100 +
// 0.5), toward zero: -0.456 gives -0.45 where rounding down would give -0.46.
TEST(RandomSettings, NegativeBrightnessIsRoundedTowardZero) {
  int negatives = 0;
  for (uint32_t seed = 1; seed <= 400 && negatives < 5; ++seed) {
    // The Adjust tab draws contrast first, then brightness.
    plugin::CrtRandom random(seed);
    random.next(), random.next();
    const double u = random.next() / 32767.0, r = random.next() / 32767.0;
    const double x = -1 + r;  // the second range, -1 to 0
    const double shifted = x * 100 + 0.5;
    if (u > 0.5 || shifted > -1 || shifted == std::floor(shifted)) continue;
    ++negatives;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", x " + std::to_string(x));
    FilterParams p = defaults();
    plugin::RandomizeParams(p, plugin::kRandomAdjustTab, seed);
    EXPECT_EQ(p.brightness, std::trunc(shifted) / 100);
    EXPECT_NE(p.brightness, std::floor(shifted) / 100);
    EXPECT_LT(p.brightness, 0);
  }
  EXPECT_EQ(negatives, 5);
}

}  // namespace
