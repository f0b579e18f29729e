#include "tools/klhost/pending_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/klhost/image_error.h"
#include "tools/klhost/signals.h"

namespace klhost {

namespace {

const char kSuffix[] = ".klhost-XXXXXX";

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Mode of the file replaced: an existing regular file keeps its bits, a new
// file (or one replacing a link) gets the usual 0666 less the umask.
mode_t modeFor(const std::string& target) {
  struct stat st {};
  if (lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string temporaryPathFor(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string base = baseNameOf(target);
  const size_t room = NAME_MAX - 1 - (sizeof kSuffix - 1);  // the leading dot and the suffix
  if (base.size() > room) base.resize(room);
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + kSuffix;
}

PendingFile::PendingFile(const std::string& target, const std::function<void()>& beforeHeld)
    : target_(target), temporary_(temporaryPathFor(target)) {
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw OutputFileError(target + ": is a folder");
  // The rename at the end would fail on a name the folder cannot hold.
  const long nameMax = pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
  const size_t longest = nameMax > 0 ? size_t(nameMax) : size_t(NAME_MAX);
  if (baseNameOf(target).size() > longest)
    throw OutputFileError(target + ": the file name is longer than " + std::to_string(longest) + " bytes");
  mode_ = modeFor(target);
  const FileChangeSection section;
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0)
    throw OutputFileError(target + ": cannot create a file in " + folderOf(target) + ": " + std::strerror(errno));
  if (beforeHeld) beforeHeld();
  slot_ = holdTemporary(temporary_.c_str());
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  const FileChangeSection section;
  if (!committed_) ::unlink(temporary_.c_str());
  releaseTemporary(slot_);
}

void PendingFile::write(const std::vector<uint8_t>& bytes) {
  if (fd_ < 0) throw OutputFileError(target_ + ": written twice");
  int error = 0;
  for (size_t done = 0; !error && done < bytes.size();) {
    ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0)
      done += size_t(w);
    else if (w == 0)
      error = EIO;
    else if (errno != EINTR)
      error = errno;
  }
  if (!error && (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0)) error = errno;
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (error) throw OutputFileError(target_ + ": cannot write: " + std::strerror(error));
}

void PendingFile::commit() {
  if (fd_ >= 0) throw OutputFileError(target_ + ": nothing written");
  const FileChangeSection section;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw OutputFileError(target_ + ": cannot write: " + std::strerror(errno));
  committed_ = true;
  releaseTemporary(slot_);
  slot_ = -1;
}

bool commitUnlessInterrupted(const std::vector<PendingFile*>& files, const std::function<void()>& betweenRenames) {
  CommitSection section;
  if (interruptRequested()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0 && betweenRenames) betweenRenames();
    files[i]->commit();
  }
  return true;
}

void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  PendingFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace klhost
