// The plug-in's resources: its property list and scripting terminology,
// compiled into the plug-in's resource section at build time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/pipl.h"
#include "platform/win/terminology.h"

namespace plugin {

constexpr uint32_t kPiplType = 0x5049504C;  // 'PIPL'
constexpr uint32_t kAeteType = 0x41455445;  // 'AETE'
// The file version: two little-endian 32-bit words, major << 16 | minor and
// revision << 16 | build.
constexpr uint32_t kVersionType = 0x56455253;  // 'VERS'
constexpr int32_t kVersionResourceId = 1;
constexpr const char* kTerminologyScope = "5d3c9a2e-7b41-4f0c-9e8a-2c6d1b7f4a90";

std::vector<win::PiplProperty> pluginProperties();
win::Terminology pluginTerminology();
// The whole resource table as the section holds it.
std::vector<uint8_t> buildPluginResources();

}  // namespace plugin
