/*
 * Fills the chosen tab groups of FilterParams with random values. Each table row draws two
 * generator numbers: the first picks one of the row's two ranges and the second the place inside
 * it. The value is rounded to hundredths, or to a whole number for integer fields, and written
 * through setParam after the field's ParamInfo is found by name. The tables and their rows are
 * walked in a fixed order from one generator, so reordering any row changes the values that a
 * given seed produces.
 */
#include "plugin/core/random_settings.h"

#include <cstring>
#include <ctime>

namespace plugin {

namespace {

enum class Draw { Real, Integer };

// One row per field: the field name matched against kParamTable, the rounding kind, and two
// ranges.
struct RandomField {
  const char* field;
  Draw draw;
  // value = low + r (high - low); the first range when u > 0.5
  double low1, high1, low2, high2;
};

// An integer field with n + 1 values takes x = n r + 0.5, the range 0.5 to
// n + 0.5, and keeps the whole part of its rounded hundredths.
const RandomField kDravel[] = {
    {"colorSpace", Draw::Integer, 0.5, 1.5, 0.5, 1.5},
    {"dravelSize", Draw::Real, 0, 1, 0, 1},
    {"featureBoost", Draw::Real, 0, 10, 0, 10},
    {"detailsStrength", Draw::Real, 0, 2, 0, 2},
    {"detailsBoost", Draw::Real, 1, 5, 0.2, 1},
    {"detailsSize", Draw::Real, 0.2, 1, 0, 0.2},
    {"removeSmall", Draw::Real, 0, 0.5, 0, 0.5},
    {"removeWeak", Draw::Real, 0.1, 1, 0, 0.1},
};
const RandomField kAdjust[] = {
    {"contrast", Draw::Real, 1, 4, 0, 1},
    {"brightness", Draw::Real, 0, 1, -1, 0},
    {"saturation", Draw::Real, 1, 4, 0, 1},
    {"saturationBoost", Draw::Real, 1, 5, 0.2, 1},
};
const RandomField kEdges[] = {
    {"edgeType", Draw::Integer, 0.5, 7.5, 0.5, 7.5},
    {"inverseEdge", Draw::Integer, 0.5, 1.5, 0.5, 1.5},
    {"edgeStrength", Draw::Real, 0, 5, 0, 5},
    {"dravelEdge", Draw::Real, 0.3, 1, 0, 0.3},
    {"reduceWeak", Draw::Real, 10, 100, 0, 10},
    {"reduceSmall", Draw::Real, 0.2, 1, 0, 0.2},
    {"fattenEdge", Draw::Real, 0, 10, 0, 10},
};

// Linear search by name through kParamTable; nullptr when no entry matches.
const ParamInfo* infoOf(const char* field) {
  for (const ParamInfo& info : kParamTable)
    if (std::strcmp(info.field, field) == 0) return &info;
  return nullptr;
}

template <size_t N>
void randomizeGroup(FilterParams& p, CrtRandom& random, const RandomField (&fields)[N]) {
  for (const RandomField& f : fields) {
    const double u = random.next() / 32767.0;
    const double r = random.next() / 32767.0;
    // The first range is taken when next() is 16384 or more, which is half of the 32768 possible
    // numbers.
    const bool first = u > 0.5;
    const double low = first ? f.low1 : f.low2, high = first ? f.high1 : f.high2;
    const double x = low + r * (high - low);
    const double k = static_cast<double>(static_cast<long long>(x * 100 + 0.5));  // toward zero
    // Example: featureBoost with r = 0.12345 gives x = 1.2345 and k = 123, so the value is 1.23.
    // Integer rows divide k by 100 as integers, so colorSpace's x from 0.5 to 1.5 gives k from 50
    // to 150 and a value of 0 or 1.
    const double value = f.draw == Draw::Integer ? static_cast<double>(static_cast<long long>(k) / 100) : k / 100;
    // A field missing from the table is skipped, but its two numbers are still consumed, so the
    // fields after it keep their draws.
    if (const ParamInfo* info = infoOf(f.field)) setParam(p, *info, value);
  }
}

}  // namespace

void RandomizeParams(FilterParams& params, int tab, uint32_t seed) {
  if (tab < 0) return;
  CrtRandom random(seed);
  // All three groups share one generator. With all tabs chosen, the Edges values for a seed differ
  // from those given by tab 2 alone.
  if (tab == kRandomDravelTab || tab > kRandomEdgesTab) randomizeGroup(params, random, kDravel);
  if (tab == kRandomAdjustTab || tab > kRandomEdgesTab) randomizeGroup(params, random, kAdjust);
  if (tab == kRandomEdgesTab || tab > kRandomEdgesTab) randomizeGroup(params, random, kEdges);
}

void RandomizeParams(FilterParams& params, int tab) {
  RandomizeParams(params, tab, static_cast<uint32_t>(std::time(nullptr)));
}

}  // namespace plugin
