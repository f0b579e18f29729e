// Bringing preset files into the presets folder and out of it: the checks
// of the save and import dialogs, importing a chosen file, downloading one
// from a link, exporting one. Files that come in are outside input: only
// regular files of at most kXmlMaxFileSize bytes that load as preset
// documents (the XML store reads them whole, with a KelvaneStudio element
// below the root) are taken; they are parsed, never run; and the file name
// they get is checked so that it names a file directly inside the folder.
// Every file is placed whole (a temporary file beside it, then a link or a
// rename), so a failure leaves no half-written file.
#pragma once

#include <functional>
#include <string>

#include "platform/win/http.h"

namespace plugin {

constexpr const char* kPresetNameMissingText = "You need to enter a preset name to be saved";
constexpr const char* kPresetLinkWrongText =
    "The preset link you enter does not seems right.\n  Please enter it again.";
constexpr const char* kPresetDownloadFailedText = "Download preset failed";
constexpr const char* kPresetExistsText = "Preset exists!\n\nDo you want to overwrite?";
constexpr const char* kExportExistsText = "File exists!\n\nDo you want to overwrite?";

// The save dialog's name: each blank becomes '_', 0-9, A-Z, a-z, '_' and
// '-' stay, every other character is dropped (empty: ask again).
std::string cleanPresetName(const std::string& typed);

// A file name that stays inside a folder: not empty, at most 255 bytes, no
// '/', '\', ':' or control character, not "." or "..", ending with ".kpp"
// (any case).
bool isSafePresetFileName(const std::string& name);

struct PresetLink {
  std::string link;      // without blanks
  std::string fileName;  // the text after the last '/'
};

// The import dialog's check of a typed link: every blank removed; then it
// must begin with "http://" and end with ".kpp" (both any case) and its file
// name must be safe (isSafePresetFileName). False: ask again.
bool checkPresetLink(const std::string& typed, PresetLink& out);

// Whether bytes load as a preset document (see the file comment).
bool isPresetDocument(const std::string& bytes);

enum class PresetTransfer {
  Copied,
  Exists,          // the target is there and overwrite was not asked for: ask, then again with overwrite
  SourceFailed,    // the source cannot be read (or is larger than a preset file may be)
  DownloadFailed,  // the link gave no file
  NotAPreset,      // what came is no preset document
  BadName,         // the file name would leave the folder
  WriteFailed,     // the target cannot be written
};

// Places bytes as folder/fileName, keeping an existing file unless
// overwrite is set. Without overwrite the whole temporary file is linked
// to its name; where the filesystem has no hard links (link() fails with
// EPERM, ENOTSUP or EXDEV) it is renamed to it without replacing (see the
// .cpp). Temporaries that a killed store left in the folder go first.
PresetTransfer storePresetFile(const std::string& folder, const std::string& fileName, const std::string& bytes,
                               bool overwrite);

// The link() that storePresetFile uses (tests put a failing one in);
// null restores the system's. Returns the one in force before.
using PresetLinkFunction = int (*)(const char* from, const char* to);
PresetLinkFunction setPresetLinkFunction(PresetLinkFunction link);

// Copies a chosen preset file into the folder under its own name.
PresetTransfer importPresetFile(const std::string& source, const std::string& folder, bool overwrite);

using PresetFetch = std::function<win::HttpReply(const win::HttpRequest&)>;

// Reads the link (at most a preset file's size) and stores what came under
// the link's file name.
PresetTransfer downloadPreset(const PresetLink& link, const std::string& folder, bool overwrite,
                              const PresetFetch& fetch = win::httpGet);

// Copies the preset file `file` of the presets folder into another folder.
PresetTransfer exportPresetFile(const std::string& presetsFolder, const std::string& file,
                                const std::string& targetFolder, bool overwrite);

}  // namespace plugin
