// State shared by the trace log and the image dumps, and the one way both open
// their files.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace kl {
namespace tracedetail {

struct TraceState {
  std::atomic<int32_t> mask{0};
  std::mutex lock;  // guards everything below
  std::string dir = "/tmp/";
  std::string logPath = "/tmp//kltrace_log.txt";
  int64_t counter = 0;  // 64 bits: never overflows, prints as %d would below 2^31
};

// Made on first use, so callers from load-time constructors of any order see a
// constructed object.
TraceState& state();

// A file descriptor that closes itself.
class TraceFile {
 public:
  enum class Mode { Append, Create };
  // Opens path for writing without following a final symbolic link and without
  // blocking on a pipe; anything but a regular file is refused.
  TraceFile(const std::string& path, Mode mode);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Writes all bytes (retrying short writes); false on any failure, and every
  // later write fails too.
  bool write(const void* bytes, std::size_t count);
  // Closes now; false when the file was not open, a write failed or the close
  // reported an error. After a failed write nothing half-written stays: an
  // appended record is cut off again and a created file is removed.
  bool finish();

 private:
  std::string path_;
  Mode mode_;
  int fd_ = -1;
  bool ok_ = false;
  int64_t startSize_ = 0;
};

}  // namespace tracedetail
}  // namespace kl
