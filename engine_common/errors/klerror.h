// How failures travel inside the detail-reduction engine.
//
// * A failure is thrown as a klEngineError carrying one of the KLE_ codes;
//   the exported entry points turn it into their result.
// * Destructors never throw. A check that fails in a destructor (an image's
//   guard row) calls reportDeferred(): when another failure is already
//   unwinding the stack the report is dropped, so it can never replace that
//   failure; otherwise it is parked in a per-thread slot and raised by the next
//   raisePending() (the engine's boundaries and every parallel iteration call
//   it). The first parked report wins.
// * No exception leaves an OpenMP region: each iteration runs through
//   ParallelFailure::run, which catches everything; after the region the
//   calling thread calls rethrow(), which raises the failure of the lowest
//   iteration index that failed (a defined winner, whatever the thread timing).
#pragma once

#include <exception>
#include <mutex>

namespace kl {

enum : int {
  KLE_BAND_BUFFER = 100,
  KLE_IMAGE_ALLOC = 102,
  KLE_GUARD_DAMAGED = 103,
  KLE_BAND_GUARD = 104,
  KLE_KERNEL_ALLOC = 108,
  KLE_AREA_FILTER = 109,
  KLE_IMAGE_WIDTH = 112,
  KLE_IMAGE_HEIGHT = 113,
  KLE_DUMP_ALLOC = 404,
};

struct klEngineError {
  int code;
};

[[noreturn]] void raise(int code);

// Called from destructors; never throws.
void reportDeferred(int code) noexcept;
// Throws the parked failure of this thread, if any, and clears the slot.
void raisePending();
// Clears this thread's slot and returns what was parked (0 when nothing).
int takePending() noexcept;

class ParallelFailure {
 public:
  // Runs body() for iteration `index`, catching every exception and any
  // failure parked during it.
  template <class Body>
  void run(long index, Body&& body) noexcept {
    try {
      body();
      raisePending();
    } catch (...) {
      record(index, std::current_exception());
    }
  }
  // Re-raises the winning failure on the calling thread; nothing when none.
  void rethrow();
  bool failed() const { return winner_ != nullptr; }

 private:
  void record(long index, std::exception_ptr e) noexcept;

  std::mutex mutex_;
  long winnerIndex_ = 0;
  std::exception_ptr winner_;
};

}  // namespace kl
