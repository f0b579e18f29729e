// Re-entry guard of the rectangle requests and the engine call: sets a flag
// for its lifetime and puts back the value it found on every way out, so a
// nested user never clears the flag of the one around it.
#pragma once

namespace plugin {

class RequestGuard {
 public:
  explicit RequestGuard(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~RequestGuard() { flag_ = saved_; }
  RequestGuard(const RequestGuard&) = delete;
  RequestGuard& operator=(const RequestGuard&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace plugin
