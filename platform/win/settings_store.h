// The settings store, in place of the registry. A store holds keys, paths of
// names joined by '\' ("SOFTWARE\Maker\Product"), and each key holds named
// values of two kinds, text and 32-bit number; the empty name is the key's
// default value. Key and value names are compared ignoring ASCII case, as
// the registry compares them, and keep the spelling they were created with.
//
// Two stores exist, each one file:
//   current user   <config folder>/klsettings/user.reg  ($XDG_CONFIG_HOME)
//   machine-wide   <folder>/machine.reg, the folder from $KL_MACHINE_SETTINGS_DIR,
//                  else the folder klsettings beside the module that holds
//                  this code (the plug-in, or the program it is linked
//                  into) when there is one, else /etc/klsettings; the build
//                  and the installation put one beside the binaries
// Every call reads the file as it is on disk; a change rewrites it whole
// through a temporary file beside it and a rename, under an advisory lock,
// so a reader never sees half a file and a failed write leaves the old one.
//
// The file is text, one key or value a line:
//   [SOFTWARE\Maker\Product]
//   @="default value"
//   "Name"="text with \\, \" and \n escaped"
//   "Count"=dword:0000002a
// Lines that are blank or start with '#' or ';' are comments; lines that do
// not follow these forms, keys that are not valid and values beyond the
// limits below are skipped when read (and so dropped at the next write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace win {

enum class SettingsHive { CurrentUser, LocalMachine };

// Bounds of what the store reads and writes.
constexpr size_t kSettingsMaxFileSize = size_t{4} << 20;
constexpr size_t kSettingsMaxKeyPart = 255;       // one name between backslashes
constexpr size_t kSettingsMaxKeyPath = 1024;
constexpr size_t kSettingsMaxValueName = 16383;
constexpr size_t kSettingsMaxText = size_t{1} << 20;

// A key path: parts of 1 to kSettingsMaxKeyPart bytes joined by single
// backslashes, no control characters (bytes below 0x20 and 0x7F), at most
// kSettingsMaxKeyPath bytes in all.
bool isValidSettingsKey(std::string_view key);
// A value name: at most kSettingsMaxValueName bytes, no control characters.
bool isValidSettingsName(std::string_view name);

struct SettingsValue {
  enum class Kind { Text, Number };
  Kind kind = Kind::Text;
  std::string text;     // Kind::Text: no NUL, at most kSettingsMaxText bytes
  uint32_t number = 0;  // Kind::Number
};

// The content of one store file, in memory.
class SettingsData {
 public:
  // Never fails: what cannot be read is skipped (see the file comment).
  static SettingsData parse(std::string_view text);
  std::string format() const;

  bool hasKey(std::string_view key) const;
  // Creates the key and its parents; false for an invalid key.
  bool createKey(std::string_view key);
  // Null when the key or the value is missing.
  const SettingsValue* find(std::string_view key, std::string_view name) const;
  // Creates the key as needed; false (nothing changed) for an invalid key,
  // name or value.
  bool set(std::string_view key, std::string_view name, SettingsValue value);
  // True when the value was there.
  bool erase(std::string_view key, std::string_view name);

  size_t keyCount() const { return keys_.size(); }

 private:
  struct Key {
    std::string path;
    std::vector<std::pair<std::string, SettingsValue>> values;
  };
  Key* findKey(std::string_view key);
  const Key* findKey(std::string_view key) const;
  Key& addKey(std::string_view key);

  std::vector<Key> keys_;
};

// moduleFolder/klsettings when that folder exists, else /etc/klsettings.
std::string defaultMachineSettingsFolder(const std::string& moduleFolder);

// The file of a store; empty when its folder cannot be named (no HOME).
std::string settingsFilePath(SettingsHive hive);

bool settingsKeyExists(SettingsHive hive, std::string_view key);
// Creates the key (and its parents) when missing; true when it exists after.
bool settingsCreateKey(SettingsHive hive, std::string_view key);
// Nothing when the key or value is missing or of the other kind.
std::optional<std::string> settingsReadString(SettingsHive hive, std::string_view key, std::string_view name);
std::optional<uint32_t> settingsReadNumber(SettingsHive hive, std::string_view key, std::string_view name);
// Create the key as needed; false when nothing was stored.
bool settingsWriteString(SettingsHive hive, std::string_view key, std::string_view name, std::string_view value);
bool settingsWriteNumber(SettingsHive hive, std::string_view key, std::string_view name, uint32_t value);
// True when the value existed and is gone.
bool settingsDeleteValue(SettingsHive hive, std::string_view key, std::string_view name);

}  // namespace win
