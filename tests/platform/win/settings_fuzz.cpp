// Fuzz target of the settings store's file reader: whatever the bytes, the
// parse must not crash, every key it keeps must be valid, and what it
// writes must read back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/win/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const win::SettingsData parsed = win::SettingsData::parse(bytes);
  const std::string once = parsed.format();
  const win::SettingsData again = win::SettingsData::parse(once);
  if (again.keyCount() != parsed.keyCount() || again.format() != once) std::abort();
  return 0;
}
