/*
 * Reads a file whole into a string, bounded in size, and replaces a file whole by writing a
 * temporary file beside it and renaming it over the target. Descriptors are held in UniqueFd, so
 * every early return closes them. Each failure fills error with a message built by describe from
 * errno and the path.
 */
#include "plugin/xml/xml_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/unique_fd.h"

namespace plugin {

namespace {

std::string describe(const std::string& what, const std::string& path) {
  // errno is read first, because building the message could change it.
  const int code = errno;
  return what + " " + path + ": " + std::strerror(code);
}

using Fd = win::UniqueFd;

// Writes can be partial or interrupted by a signal, so the loop continues until every byte is out,
// retrying on EINTR.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

XmlFileRead XmlReadFile(const char* path, size_t maxSize, std::string& bytes, std::string& error) {
  bytes.clear();
  // Non-blocking so that a FIFO at the path cannot hang the open.
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return XmlFileRead::Missing;
    error = describe("cannot open", path);
    return XmlFileRead::Failed;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = describe("cannot read", path);
    return XmlFileRead::Failed;
  }
  // Directories, devices and FIFOs are refused, so only a regular file's bytes are ever returned.
  if (!S_ISREG(st.st_mode)) {
    error = std::string(path) + " is not a regular file";
    return XmlFileRead::Failed;
  }
  const std::string tooLarge = std::string(path) + " is larger than " + std::to_string(maxSize) + " bytes";
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxSize) {
    error = tooLarge;
    return XmlFileRead::Failed;
  }
  // Read until the end, one byte past the limit at most: the file may have
  // grown since fstat.
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (have > maxSize) {
        bytes.clear();
        error = tooLarge;
        return XmlFileRead::Failed;
      }
      // Growth is capped at maxSize + 1, so once that buffer fills, the check above fails the
      // read.
      bytes.resize(std::min(maxSize + 1, 2 * have + 4096));
    }
    const ssize_t n = ::read(fd.get(), &bytes[have], bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      error = describe("cannot read", path);
      return XmlFileRead::Failed;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  return XmlFileRead::Ok;
}

bool XmlWriteFile(const char* path, const std::string& bytes, std::string& error) {
  std::string target = path;
  struct stat st {};
  // The link is resolved so that the rename replaces its target instead of the link; a link whose
  // target cannot be resolved fails here.
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(path, nullptr);
    if (!resolved) {
      error = describe("cannot follow the link", path);
      return false;
    }
    target = resolved;
    std::free(resolved);
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      error = target + " is not a regular file";
      return false;
    }
    if (::access(target.c_str(), W_OK) != 0) {
      error = describe("may not write", target);
      return false;
    }
  }
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int raw = -1;
  // O_EXCL never reuses an existing file; the process id and a serial number shared by all threads
  // make names distinct, only EEXIST leads to a retry, and there are at most 100 attempts.
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) {
    // The temporary's name means nothing to the reader; its folder does.
    const size_t slash = target.rfind('/');
    error = describe("cannot create a file in", slash == std::string::npos ? std::string(".")
                                                : slash == 0 ? std::string("/") : target.substr(0, slash));
    return false;
  }
  Fd fd(raw);
  // The permission bits of the replaced file are copied onto the temporary before writing; a new
  // file gets 0666 less the umask.
  bool ok = (!exists || ::fchmod(fd.get(), st.st_mode & 07777) == 0) && writeAll(fd.get(), bytes.data(), bytes.size());
  if (!ok) error = describe("cannot write", temp);
  // A failed close also counts as a failed write, so the target is not replaced.
  if (!fd.close() && ok) {
    ok = false;
    error = describe("cannot write", temp);
  }
  // The temporary sits in the target's folder, so the rename replaces the target in one step.
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = describe("cannot replace", target);
  }
  // On any failure the temporary is removed and the old file stays as it was.
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace plugin
