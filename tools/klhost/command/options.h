// klhost's command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/host/filter_host.h"
#include "tools/klhost/command/usage_error.h"

namespace klhost {

struct Options {
  std::string input;
  std::string output;
  std::string plugin;      // empty: kldravel2.8bf beside klhost
  std::string paramsFile;  // descriptor file to replay
  std::string preset;      // a look's name or a preset file to replay
  std::string saveParams;  // where to save the descriptor written at Finish
  std::vector<std::pair<std::string, std::string>> sets;  // -p NAME=VALUE, in order
  bool hasRect = false;
  int32_t rectX = 0, rectY = 0, rectW = 0, rectH = 0;
  bool dialog = false;
  bool about = false;
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool progress = false;  // show progress even when standard error is no terminal
};

// Throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// The descriptor items of the -p settings, resolved through the parameter
// table (by four-character key or by terminology name); throws UsageError.
std::vector<host::DescriptorItem> itemsOfSettings(const std::vector<std::pair<std::string, std::string>>& sets,
                                                  std::vector<std::string>* notes = nullptr);

// The descriptor file of --params with every item checked against the
// parameter table, its keys read in any case: an unknown key or an item of
// the wrong type is refused, naming the file, the line and the key; a preset
// file is refused naming --preset. Throws DescriptorFileError.
std::vector<host::DescriptorItem> readParamsFile(const std::string& path);

// Items of `later` replace those of `base` with the same key; new keys are appended.
std::vector<host::DescriptorItem> mergeItems(std::vector<host::DescriptorItem> base,
                                             const std::vector<host::DescriptorItem>& later);

std::string usageText();
// Usage, options, the twenty scripting keys with their defaults and ranges,
// and the presets there are.
std::string helpText();

}  // namespace klhost
