/*
 * Builds the profile section texts that address a product and its presets, and checks whether a
 * name can serve as a preset's section part.
 */
#include "plugin/presets/preset_address.h"

namespace plugin {

std::string productSection(const std::string& productName) {
  return std::string(kPresetStudioElement) + "\\" + productName;
}

std::string presetSection(const std::string& productName, const std::string& name) {
  return productSection(productName) + "\\" + name;
}

bool isAddressablePresetName(const std::string& productName, const std::string& name) {
  if (name.empty() || name.front() == '!' || name.front() == '?') return false;
  // The explicit length 7 keeps the trailing NUL in the set; a string built from the bare literal
  // would stop before it.
  if (name.find_first_of(std::string("\\ \t\"/>\0", 7)) != std::string::npos) return false;
  return presetSection(productName, name).size() <= kMaxPresetSection;
}

}  // namespace plugin
