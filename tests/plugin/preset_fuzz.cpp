// Fuzz target of the preset reader (preset files come from outside:
// imported, downloaded). Whatever the bytes, listing the presets and
// reading each must not crash, every listed name must be addressable, and
// every value read must lie in its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugin/core/filter_params.h"
#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_file.h"
#include "tests/fuzz/fuzz_require.h"

using kltest::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plugin::CXmlDocument doc;
  doc.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const std::string& name : plugin::listDisplayedPresets(doc, plugin::kPresetProductName)) {
    require(plugin::isAddressablePresetName(plugin::kPresetProductName, name));
    plugin::FilterParams p;
    plugin::setDefaults(p);
    require(plugin::readPresetValues(doc, plugin::kPresetProductName, name, p));
    for (const plugin::ParamInfo& info : plugin::kParamTable) {
      const double v = plugin::getParam(p, info);
      require(!std::isnan(v) && v >= info.minValue && v <= info.maxValue);
    }
  }
  return 0;
}
