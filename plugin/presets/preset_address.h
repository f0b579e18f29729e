// How a preset is addressed in a preset file: the studio and product
// elements above it and the profile section texts that name them, as the
// preset file and the catalogue both read them (see preset_file.h).
#pragma once

#include <cstddef>
#include <string>

namespace plugin {

constexpr const char* kPresetStudioElement = "KelvaneStudio";
constexpr const char* kPresetProductName = "KelvaneDravel";
constexpr const char* kPresetProductSection = "KelvaneStudio\\KelvaneDravel";
// Longest section text of a preset ("KelvaneStudio\<product>\<name>").
constexpr size_t kMaxPresetSection = 255;

// "KelvaneStudio\<product>" and "KelvaneStudio\<product>\<name>".
std::string productSection(const std::string& productName);
std::string presetSection(const std::string& productName, const std::string& name);

// Whether name can be addressed as the last part of a preset section of the
// product: not empty, no backslash, none of blank, tab, '"', '/', '>' or NUL,
// not beginning with '!' or '?', and the whole section within
// kMaxPresetSection.
bool isAddressablePresetName(const std::string& productName, const std::string& name);

}  // namespace plugin
