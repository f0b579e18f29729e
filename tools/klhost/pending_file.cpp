#include "tools/klhost/pending_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/klhost/image_error.h"
#include "tools/klhost/run_hooks.h"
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
mode_t modeFor(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Whether `name` is a file that could not be written in place, which the
// rename would replace all the same: a person made it read-only to keep it
// (cp refuses it too). Root may write it, as with cp; a link is replaced,
// not its target written, so only a regular file counts.
bool readOnlyFile(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
  return faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM);
}

// mkstemp inside `folder`: the name's last six characters (XXXXXX) become
// random ones until a new file can be made. Returns the descriptor or -1.
int createUniqueAt(int folder, std::string& name) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const size_t first = name.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
    for (size_t i = 0; i < 6; ++i) name[first + i] = kChars[random[i] % (sizeof kChars - 1)];
    const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string temporaryPathFor(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string base = baseNameOf(target);
  const size_t room = NAME_MAX - 1 - (sizeof kSuffix - 1);  // the leading dot and the suffix
  if (base.size() > room) base.resize(room);
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + kSuffix;
}

PendingFile::PendingFile(const std::string& target)
    : target_(target),
      temporary_(temporaryPathFor(target)),
      name_(baseNameOf(target)),
      temporaryName_(baseNameOf(temporary_)) {
  const std::string folder = folderOf(target);
  folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw OutputFileError(target + ": cannot create a file in " + folder + ": " + std::strerror(errno));
  try {
    struct stat st {};
    if (fstatat(folder_, name_.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) throw OutputFileError(target + ": is a folder");
    if (readOnlyFile(folder_, name_)) throw OutputFileError(target + " is read-only; nothing written");
    // The rename at the end would fail on a name the folder cannot hold.
    const long nameMax = fpathconf(folder_, _PC_NAME_MAX);
    const size_t longest = nameMax > 0 ? size_t(nameMax) : size_t(NAME_MAX);
    if (name_.size() > longest)
      throw OutputFileError(target + ": the file name is longer than " + std::to_string(longest) + " bytes");
    mode_ = modeFor(folder_, name_);
    createAndHold(folder);
  } catch (...) {
    ::close(folder_);
    throw;
  }
}

void PendingFile::createAndHold(const std::string& folder) {
  // A signal that ends klhost waits until the temporary is held, or, should
  // that fail, removed again.
  const FileChangeSection section;
  fd_ = createUniqueAt(folder_, temporaryName_);
  if (fd_ < 0) throw OutputFileError(target_ + ": cannot create a file in " + folder + ": " + std::strerror(errno));
  try {
    temporary_ = temporary_.substr(0, temporary_.size() - temporaryName_.size()) + temporaryName_;
    runHook(runHooks().inOutputCreate);
    slot_ = holdTemporary(folder_, temporaryName_.c_str());
  } catch (...) {
    ::close(fd_), ::unlinkat(folder_, temporaryName_.c_str(), 0);
    fd_ = -1;
    throw;
  }
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  {
    const FileChangeSection section;
    if (!committed_) ::unlinkat(folder_, temporaryName_.c_str(), 0);
    releaseTemporary(slot_);
  }
  // Only once no slot names it: a signal's removal goes by this descriptor.
  ::close(folder_);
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
  if (renameat(folder_, temporaryName_.c_str(), folder_, name_.c_str()) != 0)
    throw OutputFileError(target_ + ": cannot write: " + std::strerror(errno));
  committed_ = true;
  releaseTemporary(slot_);
  slot_ = -1;
}

bool commitUnlessInterrupted(const std::vector<PendingFile*>& files) {
  CommitSection section;
  if (interruptRequested()) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) runHook(runHooks().inCommit);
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
