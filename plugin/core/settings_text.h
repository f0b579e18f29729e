// The settings text: a short list of the parameters that differ from their
// defaults, which the user copies to the clipboard to share a look. Lines
// end with CR LF.
#pragma once

#include <cstddef>
#include <string>

#include "plugin/core/filter_params.h"

namespace plugin {

// The application object's buffer holds this much, terminator included.
constexpr size_t kSettingsTextCapacity = 4000;

// Whether a field's value differs from its default by more than the float
// 0.005 (integers compare as floats, so any change counts). NaN never does.
bool differsFromDefault(const ParamInfo& info, double value);

// The whole text.
std::string formatSettingsText(const FilterParams& params);

// The text copied into buffer (size bytes, terminator included), cut to fit
// when longer (only values far outside the ranges make it so); returns
// buffer.
const char* GetSettingsText(const FilterParams& params, char* buffer, size_t size);

}  // namespace plugin
