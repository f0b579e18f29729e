// The plug-in's presets as klhost replays them: a look the dialog lists,
// by its name, or a preset file (".kpp"), turned into the script descriptor
// of its values. The presets folder is the one the machine-wide settings'
// install path names, as the dialog finds it, and every preset is read by
// the plug-in's own preset reader.
#pragma once

#include <string>
#include <vector>

#include "platform/host/filter_host.h"

namespace klhost {

struct ListedPreset {
  std::string name;         // as the dialog lists it
  std::string description;  // its DESCRIPTION, for a person to read
};

struct PresetList {
  std::string folder;   // empty when the settings name none
  std::string problem;  // why there is no folder; empty when there is one
  std::vector<ListedPreset> presets;  // in the dialog's order
};

// The presets the dialog lists.
PresetList listedPresets();

// Whether --preset names a file rather than a listed look: the text holds
// a '/' or ends with ".kpp" (in any case).
bool namesPresetFile(const std::string& nameOrFile);

// Whether the file holds a preset the dialog would list: for a file given
// to --params by mistake.
bool holdsListedPreset(const std::string& path);

// The twenty parameters in the plug-in's recording order: the defaults
// with the preset's values over them. A name matches as the dialog lists
// it, in any case and with blanks for '_'; an unknown one throws
// UsageError naming the looks there are. A file must hold one listed
// preset, or one named after the file; else, and when it cannot be read as
// a preset file, DescriptorFileError.
std::vector<host::DescriptorItem> presetItems(const std::string& nameOrFile);

// The looks for --help: where they are found and each with its description.
std::string presetsHelpText();

}  // namespace klhost
