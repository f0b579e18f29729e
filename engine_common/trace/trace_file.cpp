/*
 * Opens, writes and closes the trace folder's files through raw descriptors, and hands out the one
 * shared TraceState. A TraceFile opens in its constructor and is usable only when the path turned
 * out to be a regular file; after a failed write every later write is refused. finish() then
 * undoes the damage: an appended file is cut back to its size at opening, and a created file is
 * removed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine_common/trace/trace_state.h"

namespace kl {
namespace tracedetail {

TraceState& state() {
  static TraceState s;
  return s;
}

TraceFile::TraceFile(const std::string& path, Mode mode) : path_(path), mode_(mode) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  flags |= mode == Mode::Append ? O_APPEND : O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  struct stat st;
  // The check runs on the opened descriptor, not on the path, so it tests the very file about to
  // be written; a pipe or device opened here is closed unwritten.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  ok_ = true;
  startSize_ = st.st_size;
}

TraceFile::~TraceFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool TraceFile::write(const void* bytes, std::size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (ok_ && count > 0) {
    const ssize_t n = ::write(fd_, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok_ = false;
      break;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return ok_;
}

bool TraceFile::finish() {
  if (fd_ < 0) return false;
  if (!ok_ && mode_ == Mode::Append) (void)::ftruncate(fd_, static_cast<off_t>(startSize_));
  const bool closed = ::close(fd_) == 0;
  if (!ok_ && mode_ == Mode::Create) (void)::unlink(path_.c_str());
  fd_ = -1;
  return ok_ && closed;
}

}  // namespace tracedetail
}  // namespace kl
