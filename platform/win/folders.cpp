/*
 * Finds the user's home, config, cache and documents folders from environment variables, falling
 * back to paths under HOME and, for documents, to the user-dirs.dirs file in the config folder.
 * Values that are empty or not absolute are ignored, and every path passes through trimSlash.
 */
#include "platform/win/folders.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/win/env.h"

namespace win {

namespace {

std::string trimSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// An absolute path from an XDG variable; relative values are ignored, as the
// base-directory convention says.
std::string absoluteEnv(const char* name) {
  auto v = getEnv(name);
  if (!v || v->empty() || (*v)[0] != '/') return {};
  return trimSlash(*v);
}

std::string underHome(const char* rest) {
  std::string home = homeFolder();
  // Without a usable HOME the fallback is empty as well, so the caller gets an empty path.
  return home.empty() ? std::string() : trimSlash(home + rest);
}

// The value of `key` in user-dirs.dirs: lines KEY="$HOME/sub" or KEY="/abs".
std::string userDir(const std::string& key) {
  std::string config = configFolder();
  if (config.empty()) return {};
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // Matching "KEY=" at the start of the line keeps a longer key with the same prefix from
    // matching; the first matching line wins.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string v = line.substr(key.size() + 1);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // Only a leading $HOME is expanded: "$HOME/Docs" becomes the home folder followed by "/Docs".
    if (v.compare(0, 5, "$HOME") == 0) {
      std::string home = homeFolder();
      if (home.empty()) return {};
      v = home + v.substr(5);
    }
    // A matching line whose value is not absolute ends the search with an empty result; later
    // lines are not read.
    if (v.empty() || v[0] != '/') return {};
    return trimSlash(v);
  }
  return {};
}

}  // namespace

std::string homeFolder() { return absoluteEnv("HOME"); }

std::string configFolder() {
  std::string v = absoluteEnv("XDG_CONFIG_HOME");
  return v.empty() ? underHome("/.config") : v;
}

std::string cacheFolder() {
  std::string v = absoluteEnv("XDG_CACHE_HOME");
  return v.empty() ? underHome("/.cache") : v;
}

std::string documentsFolder() {
  std::string v = absoluteEnv("XDG_DOCUMENTS_DIR");
  if (v.empty()) v = userDir("XDG_DOCUMENTS_DIR");
  return v.empty() ? underHome("/Documents") : v;
}

bool folderExists(const std::string& path) {
  struct stat st {};
  // An empty path is rejected before stat, and a path that names a file rather than a folder gives
  // false.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace win
