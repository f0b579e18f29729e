// FilterParams: the plug-in's one record of user settings, and the one
// table that describes each field (default, range, display format, dialog
// controls, script key, preset key, labels). The parameter block, the
// scripting keys, presets and dialog controls all read this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/filter.h"
#include "vxdll/include/klidravel20.h"

namespace plugin {

// Stored as raw bytes in a host handle of exactly this size: the offsets are
// part of the stored form. Little-endian, natural alignment.
struct FilterParams {
  int32_t outputMode;  // 0 Combine, 1 Base, 2 Edges
  int32_t colorSpace;  // 0 RGB, 1 YCbCr
  double dravelSize;
  double featureBoost;
  double detailsStrength;
  double detailsBoost;
  double detailsSize;
  double removeSmall;
  double removeWeak;
  double brightness;
  double contrast;
  double saturation;
  double saturationBoost;
  int32_t edgeType;     // 0..7
  int32_t inverseEdge;  // 1: edges on a black background
  double edgeStrength;
  double dravelEdge;
  double reduceWeak;
  double reduceSmall;
  double fattenEdge;
};

constexpr size_t kFilterParamsSize = 144;
constexpr int kParamCount = 20;

enum class ParamKind { Integer, Real };

// Tab pages of the dialog; 0 is the main dialog.
enum : int32_t { kPageMain = 0, kPageDravel = 1004, kPageEdges = 1005, kPageAdjust = 1006 };

struct ParamInfo {
  const char* field;
  size_t offset;
  ParamKind kind;
  double defaultValue;
  double minValue;
  double maxValue;
  const char* displayFormat;  // empty for the integer fields
  int32_t page;
  int32_t controlId;  // slider, or the combo box / check box / first radio button
  int32_t editId;     // edit box beside a slider, 0 otherwise
  uint32_t scriptKey;
  const char* presetKey;
  const char* label;            // in the dialog
  const char* termName;         // in the scripting terminology
  const char* termDescription;  // in the scripting terminology
};

// In field order, which is also the terminology's order.
extern const ParamInfo kParamTable[kParamCount];

// The order in which the script parameters are written at Finish.
extern const uint32_t kScriptWriteOrder[kParamCount];

const ParamInfo* findParamByKey(uint32_t scriptKey);
// By terminology name, field name or preset key, ignoring case and treating
// blanks, '-' and '_' alike ("Dravel Size", "dravel-size", "dravelSize", "DRSZ").
const ParamInfo* findParamByName(const std::string& name);

double getParam(const FilterParams& p, const ParamInfo& info);
// Stores the value as it is (an integer field takes it truncated toward zero;
// out-of-range integers saturate).
void setParam(FilterParams& p, const ParamInfo& info, double value);

// A value kept in single precision (the dialog's pages, version 1 presets)
// as the double it stands for: that of the shortest decimal that reads back
// as the same float, so 0.3f is handed on, saved and replayed as 0.3, not
// 0.30000001192092896. NaN and infinities stay as they are.
double floatAsDecimal(float value);

// The value brought into the field's range; NaN takes the default.
double clampParamValue(const ParamInfo& info, double value);

void setDefaults(FilterParams& p);
// Brings every field into its range (NaN fields take their defaults).
void clampParams(FilterParams& p);

// The eighteen scalars passed to the engine after the descriptor and the
// reserved integer: the engine's own record of them.
using EngineParams = klEffectParams;

// maxdim: the larger side of the whole filter rectangle. The block is
// clamped to its ranges first, so no NaN or infinity reaches the engine.
EngineParams computeEngineParams(const FilterParams& params, int32_t maxdim);
// The engine parameters for the whole filter rectangle `filter`: every
// render of a part of it (the final run, the preview's tiles and views, the
// thumbnails) runs with these, so its pixels come out as the final's.
EngineParams engineParamsForFilter(const FilterParams& params, const host::Rect16& filter);

}  // namespace plugin
