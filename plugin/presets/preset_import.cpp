#include "plugin/presets/preset_import.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

// Without hard links (a FAT stick, some network folders) the whole
// temporary is renamed to its name without replacing one that is there, so
// the name never holds a part of the file. Where the filesystem has no such
// rename, the name is first taken exclusively by an empty file (never a
// part of one), which the temporary is then renamed over.
PresetTransfer renameWithoutReplacing(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return PresetTransfer::Copied;
  if (errno == EEXIST) return PresetTransfer::Exists;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return PresetTransfer::WriteFailed;
  const int reserved = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (reserved < 0) return errno == EEXIST ? PresetTransfer::Exists : PresetTransfer::WriteFailed;
  ::close(reserved);
  if (::rename(temp.c_str(), target.c_str()) == 0) return PresetTransfer::Copied;
  ::unlink(target.c_str());
  return PresetTransfer::WriteFailed;
}

// The temporaries storePresetFile makes: NAME.kpp.tmp-PID-N, held locked by
// the store that made them until they take their name. Returns the PID, or
// 0 for any other name.
long temporaryOwner(const char* name) {
  const char* tmp = std::strstr(name, ".tmp-");
  if (!tmp) return 0;
  while (const char* later = std::strstr(tmp + 1, ".tmp-")) tmp = later;
  if (!endsWithKpp(std::string(name, tmp))) return 0;
  char* end = nullptr;
  const long pid = std::strtol(tmp + 5, &end, 10);
  if (pid <= 0 || *end != '-' || end[1] == '\0') return 0;
  for (const char* c = end + 1; *c; ++c)
    if (*c < '0' || *c > '9') return 0;
  return pid;
}

// A store's temporaries that its process left when it was killed (a
// SIGKILL, a crash, a power cut) go at the folder's next store. Stale are
// only those whose process is gone, or that are older than a day (a PID
// comes round again); even then one whose store still holds its lock (a
// process of another PID namespace sharing the folder) is kept.
void removeStaleTemporaries(const std::string& folder) {
  constexpr time_t kOld = 24 * 60 * 60;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const int dir = ::dirfd(d);
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(d)) {
    const long pid = temporaryOwner(e->d_name);
    struct stat st {};
    if (pid == 0 || ::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool alive = ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    if (alive && now - st.st_mtime < kOld) continue;
    const int fd = ::openat(dir, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) ::unlinkat(dir, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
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
  removeStaleTemporaries(folder);
  static unsigned serial = 0;
  const std::string target = joinPath(folder, fileName);
  const std::string temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return PresetTransfer::WriteFailed;
  ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: no other holds it; kept until it has its name
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  PresetTransfer result = PresetTransfer::WriteFailed;
  if (written) {
    if (overwrite)
      result = ::rename(temp.c_str(), target.c_str()) == 0 ? PresetTransfer::Copied : PresetTransfer::WriteFailed;
    else if (linkFunction()(temp.c_str(), target.c_str()) == 0)  // never replaces what is there
      result = PresetTransfer::Copied;
    else if (errno == EEXIST)
      result = PresetTransfer::Exists;
    else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EXDEV)
      result = renameWithoutReplacing(temp, target);
  }
  ::unlink(temp.c_str());  // gone already after a rename
  ::close(fd);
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
