/*
 * Runs a frame's blocks in a parallel loop. Each block first asks the progress callback inside a
 * shared critical section, and an exception from a body is carried to the caller through
 * kl::ParallelFailure.
 */
#include "graph/block_loop.h"

#include <atomic>

#include "engine_common/errors/klerror.h"
#include "engine_common/trace/trace.h"

namespace vx {

int32_t runBlockLoop(int32_t count, const BlockLoopProgress& p, const std::function<void(int32_t)>& body) {
  std::atomic<int32_t> stop{0};
  std::atomic<bool> failed{false};
  kl::ParallelFailure failure;
#pragma omp parallel for schedule(dynamic, 1)
  for (int32_t block = 0; block < count; ++block) {
    failure.run(block, [&] {
#pragma omp critical(klvx_block_progress)
      {
        if (stop.load() == 0 && p.progress != nullptr) {
          const int32_t answer = p.progress(p.user);
          if (p.traceAnswers) kl::traceInt("CB: Progress  rc=", answer);
          stop.store(answer);
        }
      }
      // `failed` lets blocks that begin after another block has thrown skip their bodies. The loop
      // itself still visits every index.
      if (stop.load() != 0 || failed.load()) return;
      try {
        body(block);
      } catch (...) {
        failed.store(true);
        throw;
      }
    });
  }
  failure.rethrow();
  // Once stop is non-zero the callback is not called again, so this is its first non-zero answer.
  return stop.load();
}

}  // namespace vx
