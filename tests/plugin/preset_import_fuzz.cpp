// Fuzz target of the preset import's outside input: the typed link, the file
// name taken from it, and the downloaded bytes. The first line is the link as
// typed, the rest is what the (stand-in) server sends for it. A link that
// passes must be one the checks promise; a download may leave at most the
// one preset file in the folder, whole, and only when it is a preset.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/presets/preset_import.h"
#include "tests/fuzz/fuzz_require.h"

namespace {

using kltest::require;

bool allowedNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The folder downloads go to, removed again when the program ends.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    char name[] = "/tmp/kl_preset_import_fuzz_XXXXXX";
    require(mkdtemp(name) != nullptr);
    path = name;
  }
  ~ScratchFolder() { rmdir(path.c_str()); }
};

const std::string& scratchFolder() {
  static const ScratchFolder folder;
  return folder.path;
}

void checkName(const std::string& name) {
  if (!plugin::isSafePresetFileName(name)) return;
  require(!name.empty() && name.size() <= 255 && name != "." && name != "..");
  for (char c : name) require(c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  require(name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".kpp") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t eol = input.find('\n');
  const std::string typed = input.substr(0, eol);
  const std::string body = eol == std::string::npos ? std::string() : input.substr(eol + 1);

  const std::string clean = plugin::cleanPresetName(typed);
  for (char c : clean) require(allowedNameChar(c));
  require(plugin::cleanPresetName(clean) == clean);
  checkName(typed);

  plugin::PresetLink link;
  if (!plugin::checkPresetLink(typed, link)) return 0;
  require(link.link.find_first_of(" \t\r\n\v\f") == std::string::npos);
  require(strncasecmp(link.link.c_str(), "http://", 7) == 0);
  require(link.link.size() >= link.fileName.size() &&
          link.link.compare(link.link.size() - link.fileName.size(), std::string::npos, link.fileName) == 0);
  require(plugin::isSafePresetFileName(link.fileName));
  checkName(link.fileName);

  const std::string& folder = scratchFolder();
  std::string asked;
  const auto fetch = [&](const win::HttpRequest& request) {
    asked = request.url;
    win::HttpReply reply;
    reply.status = win::HttpStatus::Ok;
    reply.code = 200;
    reply.body = body.substr(0, request.maxBytes);
    reply.truncated = body.size() > request.maxBytes;
    return reply;
  };
  const plugin::PresetTransfer result = plugin::downloadPreset(link, folder, true, fetch);
  require(asked.empty() || asked == link.link);
  const std::vector<std::string> left = folderEntries(folder);
  if (result == plugin::PresetTransfer::Copied) {
    require(plugin::isPresetDocument(body));
    require(left.size() == 1 && left[0] == link.fileName);
    std::ifstream in(folder + "/" + link.fileName, std::ios::binary);
    require(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) == body);
  } else {
    require(left.empty());
  }
  for (const std::string& name : left) unlink((folder + "/" + name).c_str());
  return 0;
}
