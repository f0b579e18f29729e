// Fuzz target of klhost's descriptor files: whatever parses must format and
// parse back to the same items.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/klhost/command/descriptor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<host::DescriptorItem> items;
  try {
    items = klhost::parseDescriptorText(text);
  } catch (const klhost::DescriptorFileError&) {
    // Input the parser refuses is no finding.
    return 0;
  }
  // Formatted text that fails to parse throws out of the target uncaught, so the fuzzer reports it
  // as a crash.
  std::vector<host::DescriptorItem> again = klhost::parseDescriptorText(klhost::formatDescriptorText(items));
  if (again.size() != items.size()) std::abort();
  for (size_t i = 0; i < items.size(); ++i) {
    // NaN compares unequal to itself, so a float item that holds NaN on both sides with the same
    // key passes without the == check.
    bool bothNaN = items[i].type == host::kTypeFloat && std::isnan(items[i].floatValue) &&
                   std::isnan(again[i].floatValue) && again[i].type == host::kTypeFloat && again[i].key == items[i].key;
    if (!bothNaN && !(again[i] == items[i])) std::abort();
  }
  return 0;
}
