// The looks shipped with the plug-in as preset files (plugin/presets), one
// file per look named after it, each written by writePreset and marked as
// shipped (Mod 0: never overwritten or deleted by the dialog).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/core/filter_params.h"

namespace presets {

struct ShippedLook {
  const char* name;  // the preset's name and its file's name
  const char* description;
  // Fields set away from their defaults, by field name; values with at most
  // three decimals, so they read back exactly.
  std::vector<std::pair<const char*, double>> settings;
};

const std::vector<ShippedLook>& shippedLooks();

// The look's values: the defaults with its settings applied.
plugin::FilterParams valuesOf(const ShippedLook& look);

// Writes folder/<name>.kpp for the look (replacing the file) and marks it
// shipped. False when the file cannot be written.
bool writeShippedLook(const std::string& folder, const ShippedLook& look);

}  // namespace presets
