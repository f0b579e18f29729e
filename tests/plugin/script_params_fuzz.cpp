// Fuzz target of the plug-in's reading of script parameters: the bytes are a
// descriptor in klhost's text form, handed to the plug-in at Start. Whatever
// the keys, types and values, every parameter must stay in its range, the
// descriptor handle must be given back and every read token closed, and a key
// the plug-in does not know must fail the read.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/filter_host.h"
#include "plugin/core/filter_params.h"
#include "plugin/core/plugin_app.h"
#include "tests/fuzz/fuzz_require.h"
#include "tools/klhost/command/descriptor_file.h"

namespace {

using kltest::require;

plugin::FilterParams gParams;
int16_t gResult = 0;
bool gShow = false;

void readEntry(int16_t, void* record, intptr_t*, int16_t*) {
  plugin::CMFCPlugInApp& app = plugin::theApp();
  app.filterRecord = static_cast<host::FilterRecord*>(record);
  app.params = &gParams;
  app.showDialog = false;
  gResult = app.ReadScriptParameters(&gShow);
  app.filterRecord = nullptr;
  app.params = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<host::DescriptorItem> items;
  try {
    items = klhost::parseDescriptorText(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const klhost::DescriptorFileError&) {
    return 0;
  }
  const int16_t playInfo = int16_t(size % 3);
  host::FilterHost h(host::HostImage::make(2, 2, 3, 8));
  h.setScript(items, playInfo);
  plugin::setDefaults(gParams);
  h.call(&readEntry, host::kSelectorStart);

  for (const plugin::ParamInfo& info : plugin::kParamTable) {
    const double v = plugin::getParam(gParams, info);
    require(!std::isnan(v) && v >= info.minValue && v <= info.maxValue);
  }
  require(h.liveTokens() == 0 && h.misuses == 0 && h.lockedHandles() == 0);
  require(!h.currentDescriptor());
  require(gShow == (playInfo == host::kPlayDialogDisplay));
  for (const host::DescriptorItem& item : items)
    if (!plugin::findParamByKey(item.key)) require(gResult != 0);
  return 0;
}
