// Fuzz target of the update check's reply reader: whatever the server
// sends, the fields come from its first 511 bytes, the link has no blanks
// around it, and the version value follows from the three numbers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plugin/update/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const plugin::UpdateReply r = plugin::parseUpdateReply(text);
  if (r.link.size() > plugin::kUpdateReplyMax) std::abort();
  constexpr std::string_view blanks(" \t\n\r\v\f");
  if (!r.link.empty() && (blanks.find(r.link.front()) != blanks.npos || blanks.find(r.link.back()) != blanks.npos))
    std::abort();
  if (r.link.find('|') != std::string::npos || r.link.find('\0') != std::string::npos) std::abort();
  if (r.value != int64_t{r.major} * 10000 + int64_t{r.minor} * 100 + r.revision) std::abort();
  if (r.value != plugin::parseUpdateReply(text.substr(0, plugin::kUpdateReplyMax)).value) std::abort();
  return 0;
}
