/*
 * Checks the parameter table against an independent copy of its layout, defaults, ranges and keys,
 * then the helpers built on it: lookup by key and by name, setDefaults and clampParams, the
 * float-to-shortest-decimal conversion, and computeEngineParams. The engine tests recompute each
 * derived value with the same float and double roundings as the code, so EXPECT_EQ can compare
 * exactly. For example, with maxdim 4000 the scale M is 400, so a size factor of 1 gives an area
 * of 400 squared, 160000.
 */
#include "plugin/core/filter_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/host/filter.h"

namespace {

using namespace plugin;
using host::fourCC;

TEST(FilterParamsTable, LayoutDefaultsRangesAndKeys) {
  struct Row {
    const char* key;
    size_t offset;
    double def, lo, hi;
    const char* format;
  };
  // The stored layout and the default and range columns.
  const Row rows[] = {
      {"omd_", 0, 0, 0, 2, ""},         {"scs_", 4, 0, 0, 1, ""},           {"drsz", 8, 0, 0, 1, "%5.2f"},
      {"ftbt", 16, 0, 0, 10, "%5.1f"},  {"dtk_", 24, 0, 0, 2, "%5.2f"},     {"dtbt", 32, 1, 0.2, 5, "%5.2f"},
      {"dtlg", 40, 0.2, 0, 1, "%5.2f"}, {"dtsm", 48, 0, 0, 0.5, "%5.2f"},   {"dtth", 56, 0.1, 0, 1, "%5.2f"},
      {"lb__", 64, 0, -1, 1, "%5.2f"},  {"lk__", 72, 1, 0, 4, "%5.2f"},     {"sat_", 80, 1, 0, 4, "%5.2f"},
      {"stbt", 88, 1, 0.2, 5, "%5.2f"}, {"dmd_", 96, 0, 0, 7, ""},          {"dinv", 100, 0, 0, 1, ""},
      {"dk__", 104, 0, 0, 5, "%5.2f"},  {"ddrv", 112, 0.3, 0, 1, "%5.2f"},  {"dt__", 120, 10, 0, 100, "%5.0f"},
      {"ds__", 128, 0.2, 0, 1, "%5.2f"}, {"eftn", 136, 0, 0, 10, "%5.1f"},
  };
  // The last field, eftn, starts at 136 and is a real of 8 bytes, so it ends at 144. The integer
  // pairs at 0 and 4 and at 96 and 100 are 4 bytes each.
  static_assert(sizeof(FilterParams) == 144, "");
  ASSERT_EQ(sizeof rows / sizeof rows[0], size_t(kParamCount));
  for (int i = 0; i < kParamCount; ++i) {
    const ParamInfo& p = kParamTable[i];
    const Row& r = rows[i];
    SCOPED_TRACE(r.key);
    // The cast views the key literal as a char array of five, four letters and the terminator, so
    // fourCC takes its array form.
    EXPECT_EQ(p.scriptKey, fourCC(*reinterpret_cast<const char(*)[5]>(r.key)));
    EXPECT_EQ(p.offset, r.offset);
    // An empty display format marks an integer field. Any format marks a real one.
    EXPECT_EQ(p.kind, r.format[0] ? ParamKind::Real : ParamKind::Integer);
    EXPECT_EQ(p.defaultValue, r.def);
    EXPECT_EQ(p.minValue, r.lo);
    EXPECT_EQ(p.maxValue, r.hi);
    EXPECT_STREQ(p.displayFormat, r.format);
    // Each key must lead back to its own table entry, not merely to an equal one.
    EXPECT_EQ(findParamByKey(p.scriptKey), &p);
  }
  // A key that is not in the table gives null.
  EXPECT_EQ(findParamByKey(fourCC("none")), nullptr);
}

TEST(FilterParamsTable, WriteOrderPutsContrastBeforeBrightness) {
  // The write order is the table order with entries 9 and 10 swapped, so contrast (lk__) is
  // written before brightness (lb__).
  std::vector<uint32_t> order(kScriptWriteOrder, kScriptWriteOrder + kParamCount);
  for (int i = 0; i < kParamCount; ++i) {
    uint32_t expect = kParamTable[i].scriptKey;
    if (i == 9) expect = fourCC("lk__");
    if (i == 10) expect = fourCC("lb__");
    EXPECT_EQ(order[size_t(i)], expect) << i;
  }
}

TEST(FilterParamsTable, NamesFindTheirFields) {
  // A name is matched ignoring case and blanks or hyphens. The key and the field name match too,
  // as do other labels such as "edge on black". A partial name, an empty one or one of blanks only
  // finds nothing.
  EXPECT_EQ(findParamByName("Dravel Size")->scriptKey, fourCC("drsz"));
  EXPECT_EQ(findParamByName("dravel-size")->scriptKey, fourCC("drsz"));
  EXPECT_EQ(findParamByName("DRSZ")->scriptKey, fourCC("drsz"));
  EXPECT_EQ(findParamByName("edge on black")->scriptKey, fourCC("dinv"));
  EXPECT_EQ(findParamByName("Edge Dravel")->scriptKey, fourCC("ddrv"));
  EXPECT_EQ(findParamByName("inverseEdge")->scriptKey, fourCC("dinv"));
  EXPECT_EQ(findParamByName("Dravel"), nullptr);
  EXPECT_EQ(findParamByName(""), nullptr);
  EXPECT_EQ(findParamByName("   "), nullptr);
}

TEST(FilterParams, DefaultsAndClamping) {
  FilterParams p;
  // Every byte is set to a pattern first, so any field that setDefaults did not write would be out
  // of range and would fail the byte comparison after clamping.
  std::memset(&p, 0x5A, sizeof p);
  setDefaults(p);
  EXPECT_EQ(p.outputMode, 0);
  EXPECT_EQ(p.detailsBoost, 1);
  EXPECT_EQ(p.detailsSize, 0.2);
  EXPECT_EQ(p.removeWeak, 0.1);
  EXPECT_EQ(p.contrast, 1);
  EXPECT_EQ(p.dravelEdge, 0.3);
  EXPECT_EQ(p.reduceWeak, 10);
  EXPECT_EQ(p.reduceSmall, 0.2);
  FilterParams q = p;
  clampParams(q);
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);  // defaults are in range

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each value is pushed past its range in a different way: above the top, below the bottom, the
  // smallest int32, the lower bound's neighbour, NaN, minus infinity and a huge finite value.
  // removeSmall stays inside 0 to 0.5 and must be left as it is.
  p.outputMode = 7;
  p.edgeType = -3;
  p.inverseEdge = INT32_MIN;
  p.detailsBoost = 0;
  p.saturationBoost = nan;
  p.brightness = -inf;
  p.reduceWeak = 1e300;
  p.removeSmall = 0.25;
  clampParams(p);
  EXPECT_EQ(p.outputMode, 2);
  EXPECT_EQ(p.edgeType, 0);
  EXPECT_EQ(p.inverseEdge, 0);
  EXPECT_EQ(p.detailsBoost, 0.2);
  EXPECT_EQ(p.saturationBoost, 1);  // NaN takes the default
  EXPECT_EQ(p.brightness, -1);
  EXPECT_EQ(p.reduceWeak, 100);
  EXPECT_EQ(p.removeSmall, 0.25);
}

// A float handed on as a double is the number its shortest decimal says.
// Every decimal of up to six significant digits is the one shortest
// decimal of its float (floats lie closer together than such decimals), so
// the text typed is the reference; any other float reads back as itself.
TEST(FilterParams, FloatsAreHandedOnAsTheirShortestDecimal) {
  EXPECT_EQ(floatAsDecimal(0.3f), 0.3);
  // 0.3f widened to double is not 0.3, so plain widening would hand on a number the user never
  // typed.
  EXPECT_NE(double(0.3f), 0.3);  // what widening gave
  char text[32];
  // -100000 to 100000 with 0 to 3 decimals (n / 10^decimals): six digits at most.
  for (int decimals = 0; decimals <= 3; ++decimals) {
    // The step of 7 gives about 28,600 values for each count of decimals. For example, n -99993
    // with 2 decimals prints "-999.93", read once as a float and once as the reference double.
    for (int n = -100000; n <= 100000; n += 7) {
      std::snprintf(text, sizeof text, "%.*f", decimals, n / std::pow(10.0, decimals));
      ASSERT_EQ(floatAsDecimal(std::strtof(text, nullptr)), std::strtod(text, nullptr)) << text;
    }
  }
  uint32_t bits = 12345;
  for (int i = 0; i < 100000; ++i) {
    // A linear congruential step gives bit patterns spread over every exponent, subnormals
    // included. Only infinities and NaNs are skipped.
    bits = bits * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f)) continue;
    // Narrowing the decimal back to float must give the same float, so no value drifts across a
    // round trip.
    ASSERT_EQ(float(floatAsDecimal(f)), f) << bits;
  }
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(floatAsDecimal(inf), double(inf));
  EXPECT_EQ(floatAsDecimal(-inf), -double(inf));
  EXPECT_TRUE(std::isnan(floatAsDecimal(std::numeric_limits<float>::quiet_NaN())));
}

// The documented formulas, written out independently of the code.
// f is kept in double: only x, its square and its fourth power are floats.
double fOf(double x) {
  // For example, x 1 gives 0.75 + 0.25 = 1 and x 0 gives 0. This is why a size of 1 scales M by
  // exactly 1 and a size of 0 gives an area of 0.
  float xf = float(x);
  float sq = xf * xf;
  float x4 = sq * sq;
  return 0.75 * x4 + 0.25 * xf;
}

TEST(EngineParams, WorkedCasesOfThePart) {
  FilterParams p;
  setDefaults(p);
  p.dravelSize = 1;
  p.reduceWeak = 99.99;
  // A 100 x 4000 filter rectangle: maxdim 4000, M 400, p4 = 400^2.
  EngineParams e = computeEngineParams(p, 4000);
  EXPECT_EQ(e.baseArea, 160000.0f);
  // 99.99 is truncated to the level 99, not rounded.
  EXPECT_EQ(e.reduceWeakLevel, 99);

  p.dravelSize = 0;
  p.detailsSize = 0;
  p.removeSmall = 0.5;
  e = computeEngineParams(p, 4000);
  EXPECT_EQ(e.baseArea, 0.0f);
  EXPECT_EQ(e.detailsArea, 0.0f);
  // detailsSize 0 makes D zero, so the removeSmall area (0.5 times D) squared is zero as well.
  EXPECT_EQ(e.removeSmallArea, 0.0f);

  p.outputMode = 2;
  p.inverseEdge = 1;
  p.edgeType = 5;
  e = computeEngineParams(p, 4000);
  EXPECT_EQ(e.brightness, -1.0f);
  // Output mode 2 forces brightness to minus 1 when inverse and zeroes contrast and details
  // strength. edgeMode is 1000 times inverse plus the edge type, 1005 here.
  EXPECT_EQ(e.edgeMode, 1005);
  EXPECT_EQ(e.contrast, 0.0f);
  EXPECT_EQ(e.detailsStrength, 0.0f);
}

TEST(EngineParams, EveryScalarFollowsTheTableForEachOutputMode) {
  FilterParams p;
  setDefaults(p);
  p.colorSpace = 1;
  p.dravelSize = 0.37;
  p.featureBoost = 2.5;
  p.detailsStrength = 0.8;
  p.detailsBoost = 2.5;
  p.detailsSize = 0.45;
  p.removeSmall = 0.3;
  p.removeWeak = 0.6;
  p.brightness = -0.25;
  p.contrast = 1.5;
  p.saturation = 1.25;
  p.saturationBoost = 0.4;
  p.edgeType = 6;
  p.edgeStrength = 1.75;
  p.dravelEdge = 0.55;
  p.reduceWeak = 42.7;
  p.reduceSmall = 0.6;
  p.fattenEdge = 3.5;
  for (int inverse = 0; inverse <= 1; ++inverse)
    for (int mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " inverse " << inverse);
      p.outputMode = mode;
      p.inverseEdge = inverse;
      const int32_t maxdim = 1537;
      // The factor is 0.1 rounded to float and widened, and the product is rounded to float,
      // matching the code's steps. For 1537 this is about 153.7.
      const float M = float(double(float(maxdim)) * 0.10000000149011612);
      const float D = float((fOf(p.detailsSize)) * M);
      // The side is rounded to float before it is squared in double, then the square is rounded
      // again.
      auto sq = [](double v) { float r = float(v); return float(double(r) * r); };
      EngineParams e = computeEngineParams(p, maxdim);
      EXPECT_EQ(e.colorSpace, 1);
      EXPECT_EQ(e.featureBoost, 2.5f);
      EXPECT_EQ(e.baseArea, sq((fOf(p.dravelSize)) * M));
      EXPECT_EQ(e.contrast, mode == 2 ? 0.0f : 1.5f);
      EXPECT_EQ(e.brightness, mode == 2 ? (inverse ? -1.0f : 1.0f) : -0.25f);
      EXPECT_EQ(e.saturation, 1.25f);
      EXPECT_EQ(e.inverseSaturationBoost, float(1 / 0.4));
      EXPECT_EQ(e.detailsStrength, mode == 2 ? 0.0f : 0.8f);
      EXPECT_EQ(e.inverseDetailsBoost, float(1 / 2.5));
      EXPECT_EQ(e.detailsArea, float(double(D) * D));
      EXPECT_EQ(e.removeSmallArea, sq(0.3 * D));
      EXPECT_EQ(e.removeWeakThreshold, 0.6f);
      EXPECT_EQ(e.edgeMode, 1000 * inverse + 6);
      EXPECT_EQ(e.edgeArea, sq((fOf(p.dravelEdge)) * M));
      EXPECT_EQ(e.edgeStrength, mode == 1 ? 0.0f : 1.75f);
      EXPECT_EQ(e.reduceWeakLevel, 42);
      // The small-size reduction scales by half of maxdim, 768.5 here, not by M.
      EXPECT_EQ(e.reduceSmallSize, float((fOf(0.6)) * float(maxdim * 0.5)));
      EXPECT_EQ(e.fattenWidth, 3.5f);
    }
}

TEST(EngineParams, NoInfinityOrNaNReachesTheEngine) {
  FilterParams p;
  setDefaults(p);
  p.detailsBoost = 0;
  p.saturationBoost = std::numeric_limits<double>::quiet_NaN();
  p.reduceWeak = -1e40;
  p.dravelSize = std::numeric_limits<double>::infinity();
  EngineParams e = computeEngineParams(p, 32767);
  // detailsBoost 0 is clamped to its minimum 0.2 first, so the reciprocal is 5 rather than
  // infinity.
  EXPECT_EQ(e.inverseDetailsBoost, 5.0f);
  // NaN takes the default 1, whose reciprocal is 1.
  EXPECT_EQ(e.inverseSaturationBoost, 1.0f);
  EXPECT_EQ(e.reduceWeakLevel, 0);
  // An infinite dravelSize is clamped to 1 before it is scaled, even at the largest maxdim of
  // 32767.
  EXPECT_TRUE(std::isfinite(e.baseArea));
  // The block itself is left as the caller gave it.
  EXPECT_EQ(p.detailsBoost, 0);
}

}  // namespace
