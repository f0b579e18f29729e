/*
 * Turns an EngineParams block into its raw bytes and back, so equal keys mean byte-for-byte equal
 * blocks.
 */
#include "plugin/core/engine_key.h"

#include <cstring>

namespace plugin {

std::vector<uint8_t> engineKeyOf(const EngineParams& e) {
  std::vector<uint8_t> key(sizeof e);
  std::memcpy(key.data(), &e, sizeof e);
  return key;
}

bool engineParamsOf(const std::vector<uint8_t>& key, EngineParams& e) {
  if (key.size() != sizeof e) return false;
  std::memcpy(&e, key.data(), sizeof e);
  return true;
}

}  // namespace plugin
