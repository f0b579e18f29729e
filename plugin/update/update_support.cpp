/*
 * Gives the update check the plug-in module's file version, default values from the settings store
 * read as the registry's, and the argument list for starting a registered browser. The version is
 * read from the module's own resource table rather than through the loader. ClassesRoot is read as
 * the machine-wide store's classes key. The browser's command line is split into words, so the
 * link is passed as one argument instead of being pasted into a shell line.
 */
#include "plugin/update/update_support.h"

#include "platform/win/module.h"
#include "platform/win/resource.h"
#include "platform/win/settings_store.h"
#include "plugin/core/resources.h"

namespace plugin {

namespace {

// Values are cut to this many bytes.
constexpr size_t kRegistryValueMax = 259;
constexpr size_t kCommandLineMax = 512;

// Its address lies inside this module, which lets moduleFileOf find the module's file.
void anchorOfThisModule() {}

}  // namespace

bool GetModuleFileVersion(uint32_t& mostSignificant, uint32_t& leastSignificant, const std::string& modulePath) {
  const std::string path =
      modulePath.empty() ? win::moduleFileOf(reinterpret_cast<const void*>(&anchorOfThisModule)) : modulePath;
  if (path.empty()) return false;
  auto table = win::readModuleResources(path);
  if (!table) return false;
  // A missing resource or one that does not decode leads to false, and both outputs are left
  // untouched.
  const win::Resource* resource = win::findResource(*table, kVersionType, kVersionResourceId);
  const std::optional<FileVersion> version = resource ? decodeFileVersion(resource->data) : std::nullopt;
  if (!version) return false;
  mostSignificant = version->mostSignificant;
  leastSignificant = version->leastSignificant;
  return true;
}

int ReadRegistryDefault(RegistryRoot root, const std::string& subKey, std::string& out) {
  // ClassesRoot and LocalMachine both read the machine-wide hive; only CurrentUser reads the
  // user's.
  const win::SettingsHive hive = root == RegistryRoot::CurrentUser ? win::SettingsHive::CurrentUser
                                                                   : win::SettingsHive::LocalMachine;
  const std::string key = root == RegistryRoot::ClassesRoot ? "SOFTWARE\\Classes\\" + subKey : subKey;
  if (!win::isValidSettingsKey(key) || !win::settingsKeyExists(hive, key)) return kRegistryKeyMissing;
  // The empty value name is the key's default value, and a key without one gives an empty string.
  std::string value = win::settingsReadString(hive, key, "").value_or("");
  if (value.size() > kRegistryValueMax) value.resize(kRegistryValueMax);
  out = value;
  return 0;
}

std::vector<std::string> browserArguments(const std::string& commandLine, const std::string& link) {
  // The quoted placeholder is searched first so that its opening quote does not stay on the line.
  // With no placeholder at all, the whole line is kept.
  size_t cut = commandLine.find("\"%1\"");
  if (cut == std::string::npos) cut = commandLine.find("%1");
  const std::string line = commandLine.substr(0, cut);
  // The line with a blank and the quoted link, as the command would be built.
  if (line.size() + link.size() + 3 >= kCommandLineMax) return {};
  std::vector<std::string> words;
  std::string current;
  bool quoted = false, inWord = false;
  // Quotes toggle grouping and are dropped, so a pair of quotes with nothing between still makes
  // an empty word.
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(current);
  // A first word that is missing or empty names no program.
  if (words.empty() || words[0].empty()) return {};
  // The link is always the last argument, never split.
  words.push_back(link);
  return words;
}

}  // namespace plugin
