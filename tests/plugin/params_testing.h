// Helpers of the plug-in's tests: a block at its defaults, a field's table
// entry by name, a block as the dialog's pages keep it, a byte-for-byte
// comparison of two blocks.
#pragma once

#include <cstring>
#include <stdexcept>

#include "plugin/core/filter_params.h"

namespace paramtest {

inline plugin::FilterParams defaults() {
  plugin::FilterParams p;
  plugin::setDefaults(p);
  return p;
}

inline const plugin::ParamInfo& info(const char* field) {
  for (const plugin::ParamInfo& i : plugin::kParamTable)
    if (std::strcmp(i.field, field) == 0) return i;
  throw std::runtime_error(std::string("no field ") + field);
}

// What the dialog's pages store: every real value passes through a float,
// handed back as its shortest decimal (floatAsDecimal, tested on its own).
inline plugin::FilterParams asFloats(plugin::FilterParams p) {
  for (const plugin::ParamInfo& i : plugin::kParamTable)
    if (i.kind == plugin::ParamKind::Real)
      plugin::setParam(p, i, plugin::floatAsDecimal(float(plugin::getParam(p, i))));
  return p;
}

inline bool sameBytes(const plugin::FilterParams& a, const plugin::FilterParams& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace paramtest
