// The view the engine gets of the host's rectangle in force: that rectangle
// within the filter rectangle (a request may reach past it), in rows of at
// least its packed width, the output starting as a copy of the input (the
// engine writes its picture over it). The final run and the preview's
// renders give the engine this same view.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/host/filter.h"

namespace plugin {

struct EngineView {
  int width = 0, height = 0;
  int64_t pixelBytes = 3;  // 6 at 16 bits a sample

  // The view of the record's rectangle in force.
  static EngineView of(const host::FilterRecord& r);
  bool empty() const { return width <= 0 || height <= 0; }
  // The packed row: the host's rows must be at least this long.
  int64_t rowBytes() const { return int64_t(std::max(width, 0)) * pixelBytes; }
  int64_t bytes() const { return rowBytes() * std::max(height, 0); }
  // Its rows from one buffer into another (the output starting as the
  // input, a picture shown again).
  void copy(const void* from, int64_t fromRowBytes, void* to, int64_t toRowBytes) const;
  // Its rows packed after what `to` holds, each byte written once (a tile's
  // input is megabytes: no zero fill before the copy); pack in place of it.
  void append(const void* from, int64_t fromRowBytes, std::vector<uint8_t>& to) const;
  void pack(const void* from, int64_t fromRowBytes, std::vector<uint8_t>& to) const;
};

}  // namespace plugin
