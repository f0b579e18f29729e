#include "tools/klhost/process/pending_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/klhost/process/image_error.h"
#include "tools/klhost/process/run_hooks.h"
#include "tools/klhost/process/signals.h"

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
// (cp refuses it too). Root may write it, as with cp. A link is replaced,
// not its target written, but a link to a read-only file counts as that
// file would (cp refuses it too); a link to nothing does not.
enum class ReadOnly { kNo, kFile, kLinkedFile };
ReadOnly readOnlyFile(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ReadOnly::kNo;
  const bool link = S_ISLNK(st.st_mode);
  if (link && fstatat(folder, name.c_str(), &st, 0) != 0) return ReadOnly::kNo;
  if (!S_ISREG(st.st_mode)) return ReadOnly::kNo;
  if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM)) return ReadOnly::kNo;
  return link ? ReadOnly::kLinkedFile : ReadOnly::kFile;
}

// As mkstemp names a file: the name's last six characters (XXXXXX) become
// random ones until `make` (an entry made in a folder under that name,
// -1 and errno when it cannot be) finds it free. Returns what `make` did.
template <class Make>
int underAFreeName(std::string& name, Make make) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const size_t first = name.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
    for (size_t i = 0; i < 6; ++i) name[first + i] = kChars[random[i] % (sizeof kChars - 1)];
    const int made = make(name.c_str());
    if (made >= 0 || errno != EEXIST) return made;
  }
  return -1;
}

// mkstemp inside `folder`. Returns the descriptor or -1.
int createUniqueAt(int folder, std::string& name) {
  return underAFreeName(name, [folder](const char* n) {
    return openat(folder, n, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  });
}

// The path through which an open file can be linked into a folder.
std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in `folder` (O_TMPFILE) that linkat can name at the commit
// through /proc/self/fd; -1 where the filesystem or the kernel has no such
// files, or /proc cannot reach it.
int createUnnamedIn(int folder) {
  const int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat direct {}, viaProc {};
  if (fstat(fd, &direct) == 0 && stat(procPathOf(fd).c_str(), &viaProc) == 0 && direct.st_dev == viaProc.st_dev &&
      direct.st_ino == viaProc.st_ino)
    return fd;
  ::close(fd);
  return -1;
}

// Every byte of `from` into `to`; false with errno set when it cannot be.
bool copyWhole(int from, int to) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w == 0) errno = EIO;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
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
    : target_(target), name_(baseNameOf(target)), temporaryName_(baseNameOf(temporaryPathFor(target))) {
  const std::string folder = folderOf(target);
  folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) throw OutputFileError(target + ": cannot create a file in " + folder + ": " + std::strerror(errno));
  try {
    struct stat st {};
    if (fstatat(folder_, name_.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) throw OutputFileError(target + ": is a folder");
    const ReadOnly readOnly = readOnlyFile(folder_, name_);
    if (readOnly == ReadOnly::kFile) throw OutputFileError(target + " is read-only; nothing written");
    if (readOnly == ReadOnly::kLinkedFile)
      throw OutputFileError(target + " is a link to a read-only file; nothing written");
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
  fd_ = createUnnamedIn(folder_);
  if (fd_ >= 0) {
    // Nothing to hold: the kernel removes an unnamed file with its last
    // descriptor, however the process ends.
    try {
      runHook(runHooks().inOutputCreate);
    } catch (...) {
      ::close(fd_);
      fd_ = -1;
      throw;
    }
    return;
  }
  fd_ = createUniqueAt(folder_, temporaryName_);
  if (fd_ < 0) throw OutputFileError(target_ + ": cannot create a file in " + folder + ": " + std::strerror(errno));
  try {
    runHook(runHooks().inOutputCreate);
    slot_ = holdTemporary(folder_, temporaryName_.c_str());
    named_ = true;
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
    if (named_ && !committed_) ::unlinkat(folder_, temporaryName_.c_str(), 0);
    releaseTemporary(slot_);
  }
  // Only once no slot names it: a signal's removal goes by this descriptor.
  ::close(folder_);
}

void PendingFile::write(const std::vector<uint8_t>& bytes) {
  if (written_) throw OutputFileError(target_ + ": written twice");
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
  // An unnamed file lives as long as its descriptor: it is closed once named.
  if (named_) {
    if (::close(fd_) != 0 && !error) error = errno;
    fd_ = -1;
  }
  if (error) throw OutputFileError(target_ + ": cannot write: " + std::strerror(error));
  written_ = true;
}

void PendingFile::nameTheUnnamed() {
  const std::string proc = procPathOf(fd_);
  const bool linked = underAFreeName(temporaryName_, [&](const char* n) {
    return linkat(AT_FDCWD, proc.c_str(), folder_, n, AT_SYMLINK_FOLLOW);
  }) == 0;
  // Where the link fails, named the old way: a copy in a named temporary.
  const int copy = linked ? -1 : createUniqueAt(folder_, temporaryName_);
  if (!linked && copy < 0) throw OutputFileError(target_ + ": cannot write: " + std::strerror(errno));
  // From here on the name is held, and removed unless committed.
  slot_ = holdTemporary(folder_, temporaryName_.c_str());
  named_ = true;
  int error = 0;
  if (copy >= 0) {
    if (!copyWhole(fd_, copy) || fchmod(copy, mode_) != 0 || fsync(copy) != 0) error = errno;
    if (::close(copy) != 0 && !error) error = errno;
  }
  ::close(fd_);
  fd_ = -1;
  if (error) throw OutputFileError(target_ + ": cannot write: " + std::strerror(error));
}

void PendingFile::commit() {
  if (!written_) throw OutputFileError(target_ + ": nothing written");
  const FileChangeSection section;
  if (!named_) nameTheUnnamed();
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
