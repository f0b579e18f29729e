#include "vxdll/tile_layers.h"

#include <omp.h>

#include <algorithm>

#include "klenhlib/side_by_side.h"

namespace kl {
namespace {
// Tiles side by side, layers side by side, channels side by side.
constexpr int kNestingLevels = 3;
}  // namespace

void runLayers(const std::function<void()>& base, const std::function<void()>& details,
               const std::function<void()>& edges) {
  const std::function<void()>* layers[3] = {&base, &details, &edges};
  // In the tile runner's pool the layers and their channels are the pool's
  // tasks, whatever the tile's own thread count.
  if (inTaskPool()) {
    sideBySide(3, 0, [&](int i) { (*layers[i])(); });
    return;
  }
  const int threads = omp_get_max_threads();
  if (threads < 2 || omp_get_active_level() >= omp_get_max_active_levels()) {
    base();
    details();
    edges();
    return;
  }
  // Base and edges run their three channels side by side, details one
  // plane; the base's colour stage after its channels takes the threads
  // the other two layers leave.
  const int channelThreads = std::min(3, threads);
  const int baseThreads = std::max(channelThreads, threads - 1 - channelThreads);
  sideBySide(3, 3, [&](int i) {
    omp_set_num_threads(i == 0 ? baseThreads : i == 1 ? 1 : channelThreads);
    (*layers[i])();
  });
}

NestedParallelism::NestedParallelism() : saved_(omp_get_max_active_levels()) {
  if (saved_ < kNestingLevels) omp_set_max_active_levels(kNestingLevels);
}

NestedParallelism::~NestedParallelism() {
  if (saved_ < kNestingLevels) omp_set_max_active_levels(saved_);
}

}  // namespace kl
