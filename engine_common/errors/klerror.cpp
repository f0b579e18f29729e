#include "engine_common/errors/klerror.h"

namespace kl {
namespace {
// Static TLS: the engine library is loaded and freed at run time while the
// OpenMP worker threads outlive it, and a dynamic TLS block of a freed
// library left in those threads is what leak checkers then trip over.
__attribute__((tls_model("initial-exec"))) thread_local int t_pending = 0;
}

void raise(int code) { throw klEngineError{code}; }

void reportDeferred(int code) noexcept {
  if (std::uncaught_exceptions() > 0) return;  // another failure is on its way out
  if (t_pending == 0) t_pending = code;
}

int takePending() noexcept {
  int code = t_pending;
  t_pending = 0;
  return code;
}

void raisePending() {
  if (int code = takePending()) raise(code);
}

void ParallelFailure::record(long index, std::exception_ptr e) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!winner_ || index < winnerIndex_) {
    winner_ = e;
    winnerIndex_ = index;
  }
}

void ParallelFailure::rethrow() {
  if (winner_) {
    std::exception_ptr e = winner_;
    winner_ = nullptr;
    std::rethrow_exception(e);
  }
}

}  // namespace kl
