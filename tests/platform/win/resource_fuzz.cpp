// Fuzz target of the resource layer: the bytes as a module file, as a bare
// resource table, as a property list, as a terminology and as an enable
// expression. Nothing may crash or read outside the input.
#include <cstdint>
#include <string>

#include "platform/win/pipl.h"
#include "platform/win/resource.h"
#include "platform/win/terminology.h"

namespace {

void evaluate(const win::PluginInfo& info) {
  for (int mode = 0; mode < 16; ++mode) win::pluginAcceptsImage(info, {mode, mode >= 10 ? 16 : 8});
}

void parseTable(const uint8_t* data, size_t size) {
  auto table = win::parseResourceTable(data, size);
  if (!table) return;
  for (const win::Resource& r : *table) {
    if (auto props = win::parsePropertyList(r.data.data(), r.data.size()))
      if (auto info = win::decodePluginInfo(*props)) evaluate(*info);
    win::parseTerminology(r.data.data(), r.data.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto section = win::elfSection(data, size, win::kResourceSectionName))
    parseTable(section->data(), section->size());
  parseTable(data, size);
  if (auto props = win::parsePropertyList(data, size))
    if (auto info = win::decodePluginInfo(*props)) evaluate(*info);
  win::parseTerminology(data, size);
  win::evaluateEnableExpression(std::string(reinterpret_cast<const char*>(data), size), {3, 8});
  return 0;
}
