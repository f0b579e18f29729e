// Work spread over the parallel runtime's team inside one step of a frame
// computation (rows or strips of a whole frame, which the block loops do not
// cover). Every index writes its own part of the result, so the outcome does
// not depend on the team. Inside another parallel region (a block loop) the
// loop runs on the calling thread. No exception leaves the region: the
// failure of the lowest failing index is raised again on the calling thread.
#pragma once

#include <omp.h>

#include <cstdint>

#include "engine_common/errors/klerror.h"

namespace vx {

template <class Body>
void parallelFor(int32_t count, Body&& body) {
  kl::ParallelFailure failure;
#pragma omp parallel for schedule(static) if (count > 1 && !omp_in_parallel())
  for (int32_t i = 0; i < count; ++i) failure.run(i, [&] { body(i); });
  failure.rethrow();
}

}  // namespace vx
