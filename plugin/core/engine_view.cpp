/*
 * Works out the engine's view of the host's rectangle and moves its rows between buffers, each row
 * rowBytes long whatever the buffers' own row strides.
 */
#include "plugin/core/engine_view.h"

#include <cstring>

namespace plugin {

EngineView EngineView::of(const host::FilterRecord& r) {
  EngineView v;
  // Takes the smaller of the two, so a request reaching past the filter rectangle is clipped: a
  // 300-wide inRect with a 200-wide filterRect gives 200.
  v.width = std::min(host::rectWidth(r.inRect), host::rectWidth(r.filterRect));
  v.height = std::min(host::rectHeight(r.inRect), host::rectHeight(r.filterRect));
  // Three 16-bit samples for 48-bit RGB make 6 bytes, otherwise three bytes.
  v.pixelBytes = r.imageMode == host::kModeRGB48 ? 6 : 3;
  return v;
}

void EngineView::copy(const void* from, int64_t fromRowBytes, void* to, int64_t toRowBytes) const {
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(to) + toRowBytes * y, static_cast<const uint8_t*>(from) + fromRowBytes * y,
                size_t(rowBytes()));
}

void EngineView::append(const void* from, int64_t fromRowBytes, std::vector<uint8_t>& to) const {
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(from) + fromRowBytes * y;
    to.insert(to.end(), row, row + rowBytes());
  }
}

void EngineView::pack(const void* from, int64_t fromRowBytes, std::vector<uint8_t>& to) const {
  to.clear();
  // Reserving first means append writes each byte once, with no zero fill.
  to.reserve(size_t(bytes()));
  append(from, fromRowBytes, to);
}

}  // namespace plugin
