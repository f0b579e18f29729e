// The engine parameters as a render's key: the bytes of the block the
// worker's engine call reads back. Two renders with equal keys render
// alike; the preview's tiles, its views and the preset thumbnails all carry
// one.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/core/filter_params.h"

namespace plugin {

std::vector<uint8_t> engineKeyOf(const EngineParams& e);
// The parameters back from a key; false when it is not one.
bool engineParamsOf(const std::vector<uint8_t>& key, EngineParams& e);

}  // namespace plugin
