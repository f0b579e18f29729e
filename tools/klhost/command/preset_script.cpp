/*
 * Turns a --preset argument into script descriptor items. A bare name is matched against the
 * catalogue loaded from the presets folder that the machine-wide install path names, and a path is
 * read as a preset file. Both routes lay the preset's values over the defaults and emit them in
 * kScriptWriteOrder through itemsOf. Each Catalog built reloads the folder, so listing, help text
 * and name lookup each read it afresh. Refusals point to --params when the text turns out to be a
 * descriptor file.
 */
#include "tools/klhost/command/preset_script.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/win/settings_store.h"
#include "plugin/core/filter_params.h"
#include "plugin/presets/preset_catalog.h"
#include "plugin/presets/preset_file.h"
#include "plugin/presets/preset_folder.h"
#include "tools/klhost/command/descriptor_file.h"
#include "tools/klhost/command/usage_error.h"
#include "tools/klhost/process/quoted.h"

namespace klhost {

namespace {

using plugin::CXmlDocument;

// Characters of a description --help shows.
constexpr size_t kShownDescription = 72;

// The presets folder the install path names, or empty with *why.
std::string presetsFolder(std::string* why) {
  std::string installPath;
  switch (plugin::readInstallPath(installPath)) {
    case plugin::InstallPathRead::Ok:
      // On success *why is left untouched, so Catalog::problem stays empty whenever a folder is
      // known.
      return plugin::installFoldersOf(installPath).presets;
    case plugin::InstallPathRead::NoKey:
      *why = "the machine-wide settings " + win::settingsFilePath(win::SettingsHive::LocalMachine) +
             " name no install path";
      break;
    case plugin::InstallPathRead::NoValue:
      *why = "the machine-wide settings " + win::settingsFilePath(win::SettingsHive::LocalMachine) +
             " hold an empty install path";
      break;
  }
  return {};
}

// The listed presets' catalogue, loaded as the dialog loads it.
struct Catalog {
  plugin::CPresetCatalog catalog;
  std::string problem;
  Catalog() {
    // With no folder, Load is skipped and `problem` carries the reason that messages and help
    // show.
    const std::string folder = presetsFolder(&problem);
    if (!folder.empty()) catalog.Load(folder.c_str(), plugin::kPresetProductName);
  }
};

// A name as a person may type it: ASCII letters in lower case, blanks as '_'.
std::string typedForm(const std::string& name) {
  // Both sides of every name comparison pass through here, so "oil painting", "OIL_PAINTING" and
  // "Oil_Painting" all compare equal. Bytes outside ASCII are left as they are.
  std::string s = name;
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == ' ') c = '_';
  }
  return s;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  // Puts ", " before every name but the first; no names give an empty string.
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

std::vector<host::DescriptorItem> itemsOf(const plugin::FilterParams& values) {
  std::vector<host::DescriptorItem> items;
  for (uint32_t key : plugin::kScriptWriteOrder) {
    // Every key of kScriptWriteOrder must have a table entry, because the pointer is dereferenced
    // unchecked.
    const plugin::ParamInfo& info = *plugin::findParamByKey(key);
    host::DescriptorItem item;
    item.key = key;
    const double v = plugin::getParam(values, info);
    if (info.kind == plugin::ParamKind::Integer) {
      item.type = host::kTypeInteger;
      // The conversion truncates toward zero, so 2.9 becomes 2.
      item.intValue = int32_t(v);
    } else {
      item.type = host::kTypeFloat;
      item.floatValue = v;
    }
    items.push_back(item);
  }
  return items;
}

// The defaults with preset `name` of the loaded file over them.
std::vector<host::DescriptorItem> itemsOfPreset(CXmlDocument& document, const std::string& name) {
  plugin::FilterParams values{};
  // Defaults come first, so any value the preset does not hold keeps its default.
  plugin::setDefaults(values);
  plugin::readPresetValues(document, plugin::kPresetProductName, name, values);
  return itemsOf(values);
}

std::string baseNameWithoutKpp(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The size must exceed 4, so a bare ".kpp" keeps its name. The suffix is matched in any case:
  // "Look.KPP" becomes "Look".
  if (name.size() > 4 && typedForm(name.substr(name.size() - 4)) == ".kpp") name.resize(name.size() - 4);
  return name;
}

// Whether the file reads as a descriptor file with at least one item: what
// --save-params writes, given to --preset by mistake.
bool readsAsDescriptorFile(const std::string& path) {
  try {
    // A readable but empty descriptor file counts as not one.
    return !readDescriptorFile(path).empty();
  } catch (const DescriptorFileError&) {
    return false;
  }
}

std::vector<host::DescriptorItem> itemsOfFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // errno is saved before Catalog is built, since loading the folder may overwrite it.
    const int reason = errno;
    std::string hint;
    // "Oil_Painting.kpp" typed away from the presets folder: the look itself is meant.
    if (reason == ENOENT && path.find('/') == std::string::npos) {
      Catalog c;
      for (int i = 0; i < c.catalog.listedCount() && hint.empty(); ++i)
        if (typedForm(c.catalog.name(i)) == typedForm(baseNameWithoutKpp(path)))
          hint = "; the listed look of that name is --preset " + printable(c.catalog.name(i));
    }
    throw DescriptorFileError(path + ": cannot open: " + std::strerror(reason) + hint);
  }
  if (S_ISDIR(st.st_mode)) throw DescriptorFileError(path + ": is a folder, not a preset file");
  CXmlDocument document(path.c_str());
  const std::vector<std::string> names = plugin::listDisplayedPresets(document, plugin::kPresetProductName);
  // The descriptor check runs before the XML status check, so a descriptor file gets the --params
  // advice instead of a parse error.
  if (names.empty() && readsAsDescriptorFile(path))
    throw DescriptorFileError(path + ": a descriptor file, not a preset file: replay it with --params " + path);
  if (document.GetStatus() == plugin::kXmlStopped)
    throw DescriptorFileError(path + ": not a preset file: " + printable(document.GetError()));
  if (names.empty()) throw DescriptorFileError(path + ": holds no preset that the dialog would list");
  // A file with a single listed preset is used whatever that preset is called.
  if (names.size() == 1) return itemsOfPreset(document, names[0]);
  for (const std::string& n : names)
    if (n == baseNameWithoutKpp(path)) return itemsOfPreset(document, n);
  std::vector<std::string> shown;
  for (const std::string& n : names) shown.push_back(printable(n));
  throw DescriptorFileError(path + ": holds " + std::to_string(names.size()) + " presets (" + joined(shown) +
                            ") and none is named after the file");
}

}  // namespace

PresetList listedPresets() {
  Catalog c;
  PresetList list{c.catalog.folder(), c.problem, {}};
  for (int i = 0; i < c.catalog.listedCount(); ++i) {
    ListedPreset p{c.catalog.name(i), {}};
    std::string path;
    if (c.catalog.GetPresetPath(i, path)) {
      const CXmlDocument document(path.c_str());
      const std::string section = plugin::presetSection(plugin::kPresetProductName, c.catalog.name(i));
      // The call with no buffer serves for the length. The second call gets one extra byte, so the
      // text stays zero-terminated.
      const int length = document.ReadProfileValue(section.c_str(), "DESCRIPTION", nullptr, 0);
      if (length > 0) {
        std::vector<char> text(size_t(length) + 1, '\0');
        document.ReadProfileValue(section.c_str(), "DESCRIPTION", text.data(), text.size());
        // The description is cut to 72 characters before being made printable.
        p.description = printable(std::string(text.data()).substr(0, kShownDescription));
      }
    }
    // The raw name was needed above to find the preset's section; it is made printable only for
    // display.
    p.name = printable(p.name);
    list.presets.push_back(std::move(p));
  }
  return list;
}

bool namesPresetFile(const std::string& nameOrFile) {
  // Examples: "look.KPP" and "dir/x" name files, while "Oil Painting" names a listed look.
  return nameOrFile.find('/') != std::string::npos ||
         (nameOrFile.size() >= 4 && typedForm(nameOrFile.substr(nameOrFile.size() - 4)) == ".kpp");
}

bool holdsListedPreset(const std::string& path) {
  const CXmlDocument document(path.c_str());
  // True only if the document loaded and lists at least one preset.
  return document.GetStatus() == plugin::kXmlLoaded &&
         !plugin::listDisplayedPresets(document, plugin::kPresetProductName).empty();
}

std::vector<host::DescriptorItem> presetItems(const std::string& nameOrFile) {
  if (namesPresetFile(nameOrFile)) return itemsOfFile(nameOrFile);
  Catalog c;
  const plugin::CPresetCatalog& catalog = c.catalog;
  // An exact name match wins. Otherwise the typed forms are compared: one match is taken, and
  // several are refused as ambiguous.
  int found = catalog.FindByName(nameOrFile.c_str());
  if (found < 0) {
    std::vector<int> alike;
    for (int i = 0; i < catalog.listedCount(); ++i)
      if (typedForm(catalog.name(i)) == typedForm(nameOrFile)) alike.push_back(i);
    if (alike.size() > 1) {
      std::vector<std::string> names;
      for (int i : alike) names.push_back(printable(catalog.name(i)));
      throw UsageError("preset " + quoted(nameOrFile) + " could be any of " + joined(names) +
                       "; give the name as the list writes it");
    }
    if (alike.empty()) {
      std::vector<std::string> names;
      for (int i = 0; i < catalog.listedCount(); ++i) names.push_back(printable(catalog.name(i)));
      // Without a folder, the reason it is missing replaces the folder in the message.
      const std::string where = catalog.folder().empty() ? c.problem : "in " + catalog.folder();
      throw UsageError("unknown preset " + quoted(nameOrFile) +
                       (names.empty() ? "; there are no presets (" : "; the presets are " + joined(names) + " (") +
                       where + ")" +
                       (readsAsDescriptorFile(nameOrFile)
                            ? "; the file " + nameOrFile + " is a descriptor file: replay it with --params " + nameOrFile
                            : ""));
    }
    found = alike[0];
  }
  std::string path;
  catalog.GetPresetPath(found, path);
  CXmlDocument document(path.c_str());
  // The listed spelling is used to find the section, not the spelling that was typed.
  return itemsOfPreset(document, catalog.name(found));
}

std::string presetsHelpText() {
  const PresetList list = listedPresets();
  std::string s = "\npresets (--preset NAME";
  // With no folder, the help text ends with the reason.
  if (list.folder.empty()) return s + "): none, " + list.problem + "\n";
  s += ", from " + list.folder + "):\n";
  if (list.presets.empty()) return s + "  none\n";
  size_t width = 0;
  for (const ListedPreset& p : list.presets) width = std::max(width, p.name.size());
  for (const ListedPreset& p : list.presets)
    s += "  " + p.name + std::string(width - p.name.size() + 2, ' ') + p.description + "\n";
  std::string typed = typedForm(list.presets[0].name);
  // The example is the first listed name in lower case with blanks. Underscores that were in the
  // name become blanks as well: "Oil_Painting" shows as "oil painting".
  std::replace(typed.begin(), typed.end(), '_', ' ');
  return s + "  A name is matched in any case, with blanks for '_'; for example\n"
             "    klhost --preset \"" + typed + "\" in.png out.png\n";
}

}  // namespace klhost
