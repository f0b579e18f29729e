#include "vxdll/tile_layers.h"

#include <omp.h>

#include <algorithm>

#include "engine_common/errors/klerror.h"

namespace kl {
namespace {
// Tiles side by side, layers side by side, channels side by side.
constexpr int kNestingLevels = 3;
}  // namespace

void runLayers(const std::function<void()>& base, const std::function<void()>& details,
               const std::function<void()>& edges) {
  const int threads = omp_get_max_threads();
  if (threads < 2 || omp_get_active_level() >= omp_get_max_active_levels()) {
    base();
    details();
    edges();
    return;
  }
  // Base and edges run their three channels side by side, details one plane.
  const int channelThreads = std::min(3, threads);
  const std::function<void()>* layers[3] = {&base, &details, &edges};
  ParallelFailure failure;
#pragma omp parallel for num_threads(3) schedule(static, 1)
  for (int i = 0; i < 3; ++i) {
    failure.run(i, [&] {
      omp_set_num_threads(i == 1 ? 1 : channelThreads);
      (*layers[i])();
    });
  }
  failure.rethrow();
}

NestedParallelism::NestedParallelism() : saved_(omp_get_max_active_levels()) {
  if (saved_ < kNestingLevels) omp_set_max_active_levels(kNestingLevels);
}

NestedParallelism::~NestedParallelism() {
  if (saved_ < kNestingLevels) omp_set_max_active_levels(saved_);
}

}  // namespace kl
