#include "tools/klhost/run/memory_bound.h"

#include <algorithm>

#include "plugin/core/filter_params.h"
#include "tools/klhost/process/address_space.h"
#include "vxdll/include/klidravel20.h"

namespace klhost {

using win::saturatingPlus;
using win::saturatingTimes;

uint64_t oneTileBytes(uint32_t filteredWidth, uint32_t filteredHeight) {
  int32_t tileWidth = 0, tileHeight = 0;
  klTileTarget(int32_t(filteredWidth), int32_t(filteredHeight), &tileWidth, &tileHeight);
  const uint64_t pixels = uint64_t(std::min<int64_t>(filteredWidth, tileWidth)) *
                          uint64_t(std::min<int64_t>(filteredHeight, tileHeight));
  return saturatingTimes(pixels, KL_TILE_BYTES_PER_PIXEL);
}

bool engineRunsTilePlanes(const std::vector<host::DescriptorItem>& items, uint32_t width, uint32_t height) {
  plugin::FilterParams values{};
  plugin::setDefaults(values);
  for (const host::DescriptorItem& item : items)
    if (const plugin::ParamInfo* info = plugin::findParamByKey(item.key))
      plugin::setParam(values, *info, item.type == host::kTypeInteger ? double(item.intValue) : item.floatValue);
  const host::Rect16 rect{0, 0, int16_t(std::min<uint32_t>(height, 32767)), int16_t(std::min<uint32_t>(width, 32767))};
  const plugin::EngineParams engine = plugin::engineParamsForFilter(values, rect);
  return klRunsTilePlanes(&engine) != 0;
}

uint64_t runNeedBytes(const ImageShape& shape, uint32_t filteredWidth, uint32_t filteredHeight, bool tilePlanes) {
  // The picture's buffers, bytes a pixel of the picture and a pixel
  // filtered, from the growth of the peak resident set between 12 and 24 Mpx
  // with the plug-in's defaults (whole: 12.4 and 30.8 at 8 and 16 bits; a
  // 64 x 64 rectangle: 6.7 and 18.0), rounded down, and without the 20 to 30
  // MB a run takes whatever the picture: a lower bound. The RGB picture
  // needs the least; alpha adds. On top, the engine's working memory for one
  // tile in flight, the fewest it runs, where it runs tiles of planes.
  const bool wide = shape.depth == 16;
  const uint64_t pixels = uint64_t(shape.width) * uint64_t(shape.height);
  const uint64_t filtered = uint64_t(filteredWidth) * uint64_t(filteredHeight);
  const uint64_t picture =
      saturatingPlus(saturatingTimes(pixels, wide ? 17 : 6), saturatingTimes(filtered, wide ? 13 : 6));
  const uint64_t filter =
      filtered && tilePlanes ? saturatingPlus(picture, oneTileBytes(filteredWidth, filteredHeight)) : picture;
  return std::max(filter, shape.decodeBytes);
}

std::string memoryRefusal(const std::string& file, uint64_t need, uint64_t allowed) {
  if (need <= allowed) return {};
  std::string needText, allowedText;
  differingGibTexts(need, allowed, needText, allowedText);
  return file + " needs about " + needText + " GiB to filter; this machine allows " + allowedText + " GiB";
}

}  // namespace klhost
