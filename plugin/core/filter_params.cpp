/*
 * Describes each user setting in one table and derives the engine's parameters from a settings
 * block. The static checks pin the block's byte layout, which the table's offsets and the stored
 * handle both depend on. Lookups find a table entry by script key or by a folded name, and
 * getParam and setParam read or write a field through its entry's offset and kind. Defaults and
 * range clamping walk the same table, and computeEngineParams clamps a copy of the block before
 * scaling its sizes by the larger side of the filter rectangle.
 */
#include "plugin/core/filter_params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace plugin {

// A change to any field's type, order or padding fails here at build time instead of misreading
// blocks stored with the earlier offsets.
static_assert(sizeof(FilterParams) == kFilterParamsSize, "the stored block is 144 bytes");
static_assert(offsetof(FilterParams, outputMode) == 0, "stored layout");
static_assert(offsetof(FilterParams, colorSpace) == 4, "stored layout");
static_assert(offsetof(FilterParams, dravelSize) == 8, "stored layout");
static_assert(offsetof(FilterParams, featureBoost) == 16, "stored layout");
static_assert(offsetof(FilterParams, detailsStrength) == 24, "stored layout");
static_assert(offsetof(FilterParams, detailsBoost) == 32, "stored layout");
static_assert(offsetof(FilterParams, detailsSize) == 40, "stored layout");
static_assert(offsetof(FilterParams, removeSmall) == 48, "stored layout");
static_assert(offsetof(FilterParams, removeWeak) == 56, "stored layout");
static_assert(offsetof(FilterParams, brightness) == 64, "stored layout");
static_assert(offsetof(FilterParams, contrast) == 72, "stored layout");
static_assert(offsetof(FilterParams, saturation) == 80, "stored layout");
static_assert(offsetof(FilterParams, saturationBoost) == 88, "stored layout");
static_assert(offsetof(FilterParams, edgeType) == 96, "stored layout");
static_assert(offsetof(FilterParams, inverseEdge) == 100, "stored layout");
static_assert(offsetof(FilterParams, edgeStrength) == 104, "stored layout");
static_assert(offsetof(FilterParams, dravelEdge) == 112, "stored layout");
static_assert(offsetof(FilterParams, reduceWeak) == 120, "stored layout");
static_assert(offsetof(FilterParams, reduceSmall) == 128, "stored layout");
static_assert(offsetof(FilterParams, fattenEdge) == 136, "stored layout");
// The offsets above assume these sizes, and getParam and setParam copy exactly 4 or 8 bytes per
// field.
static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4, "stored layout");

using host::fourCC;

// Expands to the field's name as text and its byte offset, which are the first two members of each
// ParamInfo.
#define KL_FIELD(name) #name, offsetof(FilterParams, name)

// One entry per field, in field order; every default lies between its minimum and maximum, and
// every minimum is at most its maximum, as std::clamp requires.
const ParamInfo kParamTable[kParamCount] = {
    {KL_FIELD(outputMode), ParamKind::Integer, 0, 0, 2, "", kPageMain, 1017, 0, fourCC("omd_"), "OMD",
     "Combine", "Output mode", " "},
    {KL_FIELD(colorSpace), ParamKind::Integer, 0, 0, 1, "", kPageDravel, 1017, 0, fourCC("scs_"), "SCS",
     "Color space:", "Colorspace", " "},
    {KL_FIELD(dravelSize), ParamKind::Real, 0, 0, 1, "%5.2f", kPageDravel, 1039, 1040, fourCC("drsz"), "DRSZ",
     "Dravel Size", "Dravel Size", " "},
    {KL_FIELD(featureBoost), ParamKind::Real, 0, 0, 10, "%5.1f", kPageDravel, 1041, 1042, fourCC("ftbt"), "FTBT",
     "Feature Boost", "Feature Boost", " "},
    {KL_FIELD(detailsStrength), ParamKind::Real, 0, 0, 2, "%5.2f", kPageDravel, 1061, 1062, fourCC("dtk_"), "DTK",
     "Details Strength", "Details Strength", " "},
    {KL_FIELD(detailsBoost), ParamKind::Real, 1, 0.2, 5, "%5.2f", kPageDravel, 1063, 1064, fourCC("dtbt"), "DTBT",
     "Details Boost", "Details Boost", "Boost weak"},
    {KL_FIELD(detailsSize), ParamKind::Real, 0.2, 0, 1, "%5.2f", kPageDravel, 1065, 1066, fourCC("dtlg"), "DTLG",
     "Details Size", "Details Size", " "},
    {KL_FIELD(removeSmall), ParamKind::Real, 0, 0, 0.5, "%5.2f", kPageDravel, 1067, 1068, fourCC("dtsm"), "DTSM",
     "Remove Small", "Remove Small", " "},
    {KL_FIELD(removeWeak), ParamKind::Real, 0.1, 0, 1, "%5.2f", kPageDravel, 1069, 1070, fourCC("dtth"), "DTTH",
     "Remove Weak", "Remove Weak", " "},
    {KL_FIELD(brightness), ParamKind::Real, 0, -1, 1, "%5.2f", kPageAdjust, 1045, 1046, fourCC("lb__"), "LB",
     "Brightness", "Brightness", " "},
    {KL_FIELD(contrast), ParamKind::Real, 1, 0, 4, "%5.2f", kPageAdjust, 1043, 1044, fourCC("lk__"), "LK",
     "Contrast", "Contrast", " "},
    {KL_FIELD(saturation), ParamKind::Real, 1, 0, 4, "%5.2f", kPageAdjust, 1047, 1048, fourCC("sat_"), "SAT",
     "Saturation", "Saturation", " "},
    {KL_FIELD(saturationBoost), ParamKind::Real, 1, 0.2, 5, "%5.2f", kPageAdjust, 1049, 1050, fourCC("stbt"),
     "STBT", "Saturation Boost", "Saturation Boost", " "},
    {KL_FIELD(edgeType), ParamKind::Integer, 0, 0, 7, "", kPageEdges, 1017, 0, fourCC("dmd_"), "DMD", "Edge Type:",
     "Edge Type", " "},
    {KL_FIELD(inverseEdge), ParamKind::Integer, 0, 0, 1, "", kPageEdges, 1020, 0, fourCC("dinv"), "DINV",
     "Inverse color", "Edge on black", " "},
    {KL_FIELD(edgeStrength), ParamKind::Real, 0, 0, 5, "%5.2f", kPageEdges, 1059, 1060, fourCC("dk__"), "DK",
     "Edge Strength", "Edge Strength", " "},
    {KL_FIELD(dravelEdge), ParamKind::Real, 0.3, 0, 1, "%5.2f", kPageEdges, 1055, 1056, fourCC("ddrv"), "DDRV",
     "Dravel Edge", "Edge Dravel", " "},
    {KL_FIELD(reduceWeak), ParamKind::Real, 10, 0, 100, "%5.0f", kPageEdges, 1051, 1052, fourCC("dt__"), "DT",
     "Reduce Weak", "Reduce Weak", " "},
    {KL_FIELD(reduceSmall), ParamKind::Real, 0.2, 0, 1, "%5.2f", kPageEdges, 1053, 1054, fourCC("ds__"), "DS",
     "Reduce Small", "Reduce Small", " "},
    {KL_FIELD(fattenEdge), ParamKind::Real, 0, 0, 10, "%5.1f", kPageEdges, 1057, 1058, fourCC("eftn"), "EFTN",
     "Fatten Edge", "Fatten Edge", " "},
};

#undef KL_FIELD

// Contrast before brightness, the opposite of the terminology's order.
const uint32_t kScriptWriteOrder[kParamCount] = {
    fourCC("omd_"), fourCC("scs_"), fourCC("drsz"), fourCC("ftbt"), fourCC("dtk_"), fourCC("dtbt"), fourCC("dtlg"),
    fourCC("dtsm"), fourCC("dtth"), fourCC("lk__"), fourCC("lb__"), fourCC("sat_"), fourCC("stbt"), fourCC("dmd_"),
    fourCC("dinv"), fourCC("dk__"), fourCC("ddrv"), fourCC("dt__"), fourCC("ds__"), fourCC("eftn"),
};

// A linear search over the twenty entries; a key that no entry carries gives null, so callers must
// check before use.
const ParamInfo* findParamByKey(uint32_t scriptKey) {
  for (const ParamInfo& p : kParamTable)
    if (p.scriptKey == scriptKey) return &p;
  return nullptr;
}

namespace {

// Drops blanks, '-' and '_' and lowercases the rest, so "Dravel Size" and "dravel_size" both
// become "dravelsize"; the cast to unsigned char keeps tolower defined for bytes above 127.
std::string foldName(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '-' || c == '_') continue;
    out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

}  // namespace

const ParamInfo* findParamByName(const std::string& name) {
  std::string n = foldName(name);
  // A name made only of blanks, '-' and '_' folds to empty and is refused before the scan.
  if (n.empty()) return nullptr;
  // The first entry whose terminology name, field name or preset key folds to the same text wins.
  for (const ParamInfo& p : kParamTable)
    if (n == foldName(p.termName) || n == foldName(p.field) || n == foldName(p.presetKey)) return &p;
  return nullptr;
}

// memcpy through the entry's offset reads the field without assuming its alignment, and an integer
// field comes back widened exactly to double.
double getParam(const FilterParams& p, const ParamInfo& info) {
  const char* at = reinterpret_cast<const char*>(&p) + info.offset;
  if (info.kind == ParamKind::Integer) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  double v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void setParam(FilterParams& p, const ParamInfo& info, double value) {
  char* at = reinterpret_cast<char*>(&p) + info.offset;
  // A NaN falls back to the field's default, and values beyond the int32 range saturate: 2.9
  // stores 2, -2.9 stores -2, and 3e10 stores INT32_MAX.
  if (info.kind == ParamKind::Integer) {
    int32_t v = std::isnan(value)         ? int32_t(info.defaultValue)
                : value >= 2147483647.0   ? INT32_MAX
                : value <= -2147483648.0  ? INT32_MIN
                                          : int32_t(value);
    std::memcpy(at, &v, sizeof v);
  } else {
    // A real field keeps the value unchanged, NaN and infinity included; only clampParamValue
    // filters those.
    std::memcpy(at, &value, sizeof value);
  }
}

double floatAsDecimal(float value) {
  if (!std::isfinite(value)) return double(value);
  char text[32];
  // With no format given, to_chars writes the shortest text that reads back as the same float, and
  // from_chars parses it as a double; if parsing fails, decimal keeps the plainly widened value.
  const std::to_chars_result shortest = std::to_chars(text, text + sizeof text, value);
  double decimal = double(value);
  std::from_chars(text, shortest.ptr, decimal);
  return decimal;
}

double clampParamValue(const ParamInfo& info, double value) {
  if (std::isnan(value)) return info.defaultValue;
  // An infinity clamps to the nearer bound, so +inf for contrast becomes 4.
  return std::clamp(value, info.minValue, info.maxValue);
}

void setDefaults(FilterParams& p) {
  // Zeroing first leaves every byte of the raw stored block defined before each field takes its
  // default.
  std::memset(&p, 0, sizeof p);
  for (const ParamInfo& info : kParamTable) setParam(p, info, info.defaultValue);
}

void clampParams(FilterParams& p) {
  // Each field makes a round trip through double, so an integer field out of range, such as
  // edgeType 9, comes back as 7.
  for (const ParamInfo& info : kParamTable) setParam(p, info, clampParamValue(info, getParam(p, info)));
}

namespace {

// f(x) = 0.75 x^4 + 0.25 x with x and its powers rounded to float.
double curve(double x) {
  // With float rounding, f(0) = 0, f(1) = 1 and f(0.2) ≈ 0.0512, so the lower part of a slider
  // gives small sizes and growth speeds up toward 1.
  float xf = float(x);
  float sq = xf * xf;
  float x4 = sq * sq;
  return 0.75 * double(x4) + 0.25 * double(xf);
}

// Rounds to float before squaring, so the area is the square of the side as a float.
float squareOf(double v) {
  float r = float(v);
  return float(double(r) * double(r));
}

}  // namespace

EngineParams computeEngineParams(const FilterParams& params, int32_t maxdim) {
  // The clamped copy leaves the caller's block unchanged and keeps NaN, infinity and out-of-range
  // values out of the divisions below.
  FilterParams p = params;
  clampParams(p);
  // M is a tenth of the larger side: maxdim 1000 gives M = 100, and the default detailsSize 0.2
  // then gives D ≈ 0.0512 × 100 = 5.12.
  const float M = float(double(float(maxdim)) * double(0.1f));
  const float D = float(curve(p.detailsSize) * double(M));
  // Only reduceSmallSize uses half: maxdim 1000 and the default reduceSmall 0.2 give about 0.0512
  // × 500 = 25.6.
  const float half = float(double(float(maxdim)) * 0.5);
  const bool baseOnly = p.outputMode == 1, edgesOnly = p.outputMode == 2;

  EngineParams e;
  e.colorSpace = p.colorSpace;
  e.featureBoost = float(p.featureBoost);
  e.baseArea = squareOf(curve(p.dravelSize) * double(M));
  // Edges-only output zeroes contrast and details strength and sets brightness to -1 when edges
  // are inverted and +1 otherwise.
  e.contrast = edgesOnly ? 0.0f : float(p.contrast);
  e.brightness = edgesOnly ? (p.inverseEdge ? -1.0f : 1.0f) : float(p.brightness);
  e.saturation = float(p.saturation);
  // Clamping keeps saturationBoost and detailsBoost at 0.2 or more, so these inverses lie between
  // 0.2 and 5 and never divide by zero.
  e.inverseSaturationBoost = float(1.0 / p.saturationBoost);
  e.detailsStrength = edgesOnly ? 0.0f : float(p.detailsStrength);
  e.inverseDetailsBoost = float(1.0 / p.detailsBoost);
  e.detailsArea = float(double(D) * double(D));
  // removeSmall is a fraction of D: removeSmall 0.5 with D = 5.12 gives 2.56² ≈ 6.55.
  e.removeSmallArea = squareOf(p.removeSmall * double(D));
  e.removeWeakThreshold = float(p.removeWeak);
  // inverseEdge 1 with edgeType 3 gives 1003, so clamped values fall in 0..7 or 1000..1007.
  e.edgeMode = p.inverseEdge * 1000 + p.edgeType;
  e.edgeArea = squareOf(curve(p.dravelEdge) * double(M));
  // Base-only output turns the edges off.
  e.edgeStrength = baseOnly ? 0.0f : float(p.edgeStrength);
  // Truncates toward zero: 10.7 gives 10.
  e.reduceWeakLevel = int32_t(p.reduceWeak);
  e.reduceSmallSize = float(curve(p.reduceSmall) * double(half));
  e.fattenWidth = float(p.fattenEdge);
  return e;
}

EngineParams engineParamsForFilter(const FilterParams& params, const host::Rect16& filter) {
  // The larger side sets the scale: a 4000 × 3000 rectangle gives maxdim 4000 and M = 400.
  return computeEngineParams(params, std::max(host::rectWidth(filter), host::rectHeight(filter)));
}

}  // namespace plugin
