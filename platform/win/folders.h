// The user's folders, found as the XDG base-directory and user-dirs
// conventions say. Paths have no trailing slash; an empty result means the
// folder cannot be named (no HOME). The folders are not created here.
#pragma once

#include <string>

namespace win {

std::string homeFolder();
// $XDG_CONFIG_HOME, else $HOME/.config.
std::string configFolder();
// $XDG_CACHE_HOME, else $HOME/.cache.
std::string cacheFolder();
// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs in the
// config folder, else $HOME/Documents.
std::string documentsFolder();

bool folderExists(const std::string& path);

}  // namespace win
