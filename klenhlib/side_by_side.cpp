#include "klenhlib/side_by_side.h"

#include <omp.h>

#include <algorithm>

#include "engine_common/errors/klerror.h"

namespace kl {
namespace {
// The nesting level of the task pool the thread works for (-1 for none),
// and the pool.
thread_local int t_poolLevel = -1;
thread_local const TaskPool* t_pool = nullptr;

bool isPoolMember() { return t_pool && t_poolLevel == omp_get_level(); }
}  // namespace

bool inTaskPool() { return isPoolMember() && t_pool->hasSpareThreads(); }

int poolThreadsPerJob() { return isPoolMember() ? t_pool->threadsPerJob() : 1; }

TaskPoolMember::TaskPoolMember(const TaskPool& pool) : savedLevel_(t_poolLevel), savedPool_(t_pool) {
  t_poolLevel = omp_get_level();
  t_pool = &pool;
}

TaskPoolMember::~TaskPoolMember() {
  t_poolLevel = savedLevel_;
  t_pool = savedPool_;
}

void sideBySide(int n, int threads, const std::function<void(int)>& piece) {
  ParallelFailure failure;
  if (inTaskPool()) {
    for (int i = 0; i < n; ++i) {
#pragma omp task default(none) shared(failure, piece) firstprivate(i)
      failure.run(i, [&] { piece(i); });
    }
#pragma omp taskwait
  } else {
    // The OpenMP default is the team a loop without num_threads asks for.
    const int team = threads > 0 ? threads : omp_get_max_threads();
#pragma omp parallel for num_threads(team) schedule(static, 1)
    for (int i = 0; i < n; ++i) failure.run(i, [&] { piece(i); });
  }
  failure.rethrow();
}

void channelsSideBySide(const std::function<void(int)>& channel) {
  sideBySide(3, std::min(3, omp_get_max_threads()), channel);
}

}  // namespace kl
