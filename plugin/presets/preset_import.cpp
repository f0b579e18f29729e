#include "plugin/presets/preset_import.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/folders.h"
#include "plugin/presets/preset_file.h"
#include "plugin/update/update_check.h"
#include "plugin/xml/xml_document.h"
#include "plugin/xml/xml_file.h"

namespace plugin {

namespace {

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool endsWithKpp(const std::string& s) { return s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ".kpp") == 0; }

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

PresetTransfer readSource(const std::string& path, std::string& bytes) {
  std::string error;
  if (XmlReadFile(path.c_str(), kXmlMaxFileSize, bytes, error) != XmlFileRead::Ok) return PresetTransfer::SourceFailed;
  return isPresetDocument(bytes) ? PresetTransfer::Copied : PresetTransfer::NotAPreset;
}

}  // namespace

std::string cleanPresetName(const std::string& typed) {
  std::string out;
  for (char c : typed) {
    if (c == ' ')
      out += '_';
    else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-')
      out += c;
  }
  return out;
}

bool isSafePresetFileName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == ".." || !endsWithKpp(name)) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || isControl(c)) return false;
  return true;
}

bool checkPresetLink(const std::string& typed, PresetLink& out) {
  std::string link;
  for (char c : typed)
    if (c != ' ') link += c;
  if (link.size() < 7 || strncasecmp(link.c_str(), "http://", 7) != 0 || !endsWithKpp(link)) return false;
  for (char c : link)
    if (isControl(c)) return false;
  const std::string name = baseName(link);
  if (!isSafePresetFileName(name)) return false;
  out.link = link;
  out.fileName = name;
  return true;
}

bool isPresetDocument(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > kXmlMaxFileSize) return false;
  CXmlDocument doc;
  doc.LoadText(bytes);
  return doc.GetStatus() != kXmlStopped && doc.IsValid() && doc.GetRoot()->FindChildIndex(kPresetStudioElement) >= 0;
}

namespace {

// Without hard links (a FAT stick, some network folders) the file is
// written under its own name, created exclusively so nothing there is
// replaced; a failed write removes what this call created.
PresetTransfer createExclusive(const std::string& target, const std::string& bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? PresetTransfer::Exists : PresetTransfer::WriteFailed;
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (written && closed) return PresetTransfer::Copied;
  ::unlink(target.c_str());
  return PresetTransfer::WriteFailed;
}

PresetLinkFunction& linkFunction() {
  static PresetLinkFunction f = &::link;
  return f;
}

}  // namespace

PresetLinkFunction setPresetLinkFunction(PresetLinkFunction f) {
  PresetLinkFunction old = linkFunction();
  linkFunction() = f ? f : &::link;
  return old;
}

PresetTransfer storePresetFile(const std::string& folder, const std::string& fileName, const std::string& bytes,
                               bool overwrite) {
  if (!isSafePresetFileName(fileName)) return PresetTransfer::BadName;
  if (!win::folderExists(folder)) return PresetTransfer::WriteFailed;
  static unsigned serial = 0;
  const std::string target = joinPath(folder, fileName);
  const std::string temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return PresetTransfer::WriteFailed;
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  ::close(fd);
  PresetTransfer result = PresetTransfer::WriteFailed;
  if (written) {
    if (overwrite)
      result = ::rename(temp.c_str(), target.c_str()) == 0 ? PresetTransfer::Copied : PresetTransfer::WriteFailed;
    else if (linkFunction()(temp.c_str(), target.c_str()) == 0)  // never replaces what is there
      result = PresetTransfer::Copied;
    else if (errno == EEXIST)
      result = PresetTransfer::Exists;
    else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV)
      result = createExclusive(target, bytes);
  }
  ::unlink(temp.c_str());  // gone already after a rename
  return result;
}

PresetTransfer importPresetFile(const std::string& source, const std::string& folder, bool overwrite) {
  std::string bytes;
  const PresetTransfer read = readSource(source, bytes);
  if (read != PresetTransfer::Copied) return read;
  return storePresetFile(folder, baseName(source), bytes, overwrite);
}

PresetTransfer downloadPreset(const PresetLink& link, const std::string& folder, bool overwrite,
                              const PresetFetch& fetch) {
  PresetLink checked;
  if (!checkPresetLink(link.link, checked) || checked.fileName != link.fileName) return PresetTransfer::BadName;
  win::HttpRequest request;
  request.url = checked.link;
  request.userAgent = kUpdateAgent;
  request.maxBytes = kXmlMaxFileSize + 1;  // one byte more tells a file that is too large
  const win::HttpReply reply = fetch ? fetch(request) : win::HttpReply{};
  if (reply.status != win::HttpStatus::Ok || reply.truncated || reply.body.size() > kXmlMaxFileSize)
    return PresetTransfer::DownloadFailed;
  if (!isPresetDocument(reply.body)) return PresetTransfer::NotAPreset;
  return storePresetFile(folder, checked.fileName, reply.body, overwrite);
}

PresetTransfer exportPresetFile(const std::string& presetsFolder, const std::string& file,
                                const std::string& targetFolder, bool overwrite) {
  if (!isSafePresetFileName(file)) return PresetTransfer::BadName;
  std::string bytes, error;
  if (XmlReadFile(joinPath(presetsFolder, file).c_str(), kXmlMaxFileSize, bytes, error) != XmlFileRead::Ok)
    return PresetTransfer::SourceFailed;
  return storePresetFile(targetFolder, file, bytes, overwrite);
}

}  // namespace plugin
