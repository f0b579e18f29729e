/*
 * Builds the shareable settings text. It starts with a header that holds the version and the
 * product page, followed by one section per tab. A section appears only when at least one of its
 * fields differs from its default, and within it only those fields are printed, each with its own
 * printf label. Fields are matched to ParamInfo by name. GetSettingsText copies the result into a
 * caller's buffer, cutting it short to fit.
 */
#include "plugin/core/settings_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "plugin/core/product_info.h"

namespace plugin {

namespace {

// The format must take exactly one argument: %d for integer fields and a real conversion for the
// others.
struct Line {
  const char* field;
  const char* format;  // label and value
};

// In the order of the text, by tab; the labels are the text's own.
const Line kDravelLines[] = {
    {"colorSpace", "Colorspace: %d"},           {"dravelSize", "Dravel Size: %5.2f"},
    {"featureBoost", "Feature Boost: %5.1f"},   {"detailsStrength", "Details Strength: %5.2f"},
    {"detailsBoost", "Details Boost: %5.2f"},   {"detailsSize", "Details Size: %5.2f"},
    {"removeSmall", "Remove Small: %5.2f"},     {"removeWeak", "Remove Weak: %5.2f"},
};
const Line kAdjustLines[] = {
    {"contrast", "Constrast: %5.2f"},
    {"brightness", "Brightness: %5.2f"},
    {"saturation", "Saturation: %5.2f"},
    {"saturationBoost", "Saturation Boost: %5.2f"},
};
const Line kEdgesLines[] = {
    {"edgeType", "Edge Type: %d"},         {"inverseEdge", "Inverse Edge Color: %d"},
    {"edgeStrength", "Edge Strength: %5.2f"}, {"dravelEdge", "Dravel Edge: %5.2f"},
    {"reduceWeak", "Reduce Weak: %5.2f"},  {"reduceSmall", "Reduce Small: %5.2f"},
    {"fattenEdge", "Fatten Edge: %5.1f"},
};
const Line kOverallLines[] = {{"outputMode", "Output: %d"}};

// An unknown name falls back to the first table entry, so such a line would print that entry's
// value.
const ParamInfo& infoOf(const char* field) {
  for (const ParamInfo& info : kParamTable)
    if (std::strcmp(info.field, field) == 0) return info;
  return kParamTable[0];  // every field above is in the table (see the tests)
}

// The attribute lets the compiler check each appendf call's arguments against its format.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  // First the length is measured with a null buffer. The copy is needed because the measuring call
  // consumes args.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // The string is resized with room for vsnprintf's terminator, then trimmed back. A zero or
  // negative length (empty output or an encoding error) appends nothing.
  if (n > 0) {
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[at], static_cast<size_t>(n) + 1, format, again);
    out.resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}

template <size_t N>
void appendGroup(std::string& out, const FilterParams& p, const char* heading, const Line (&lines)[N]) {
  bool any = false;
  for (const Line& l : lines) any = any || differsFromDefault(infoOf(l.field), getParam(p, infoOf(l.field)));
  if (!any) return;
  out += heading;
  for (const Line& l : lines) {
    const ParamInfo& info = infoOf(l.field);
    const double v = getParam(p, info);
    if (!differsFromDefault(info, v)) continue;
    out += "    ";
    // Integer fields are passed as int because their formats use %d. A double there would not
    // match the format.
    if (info.kind == ParamKind::Integer)
      appendf(out, l.format, static_cast<int>(v));
    else
      appendf(out, l.format, v);
    out += "\r\n";
  }
}

}  // namespace

bool differsFromDefault(const ParamInfo& info, double value) {
  // Example: with a default of 1.0, a value of 1.01 gives d = -0.01 and counts as different, while
  // 1.004 does not. NaN fails both comparisons.
  constexpr double kThreshold = static_cast<double>(0.005f);
  const double d = info.defaultValue - value;
  return d > kThreshold || d < -kThreshold;
}

std::string formatSettingsText(const FilterParams& params) {
  std::string out;
  appendf(out, "==== Kelvane Dravel V%d.%d.%d Settings ====\r\n", kVersionMajorNumber, kVersionMinorNumber,
          kVersionRevisionNumber);
  out += kProductWebPage;
  out += "\r\n";
  appendGroup(out, params, "--Overall--\r\n", kOverallLines);
  appendGroup(out, params, "--Dravel tab--\r\n", kDravelLines);
  appendGroup(out, params, "--Adjust tab--\r\n", kAdjustLines);
  appendGroup(out, params, "--Edges tab--\r\n", kEdgesLines);
  out += "(Parameters not shown are at default values)\r\n\r\n";
  return out;
}

const char* GetSettingsText(const FilterParams& params, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  const std::string text = formatSettingsText(params);
  // Example: size 10 with a 25-character text copies 9 bytes and puts the terminator at index 9. A
  // text shorter than size is copied whole.
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

}  // namespace plugin
