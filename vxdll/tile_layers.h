// The tile pipeline's three layers (base, details, edges) side by side when
// threads are free for them, one after another otherwise.
#pragma once

#include <functional>

namespace kl {

// The threads the layers take side by side outside a task pool: base and
// edges three channels each, details one plane.
constexpr int kLayerThreadsSideBySide = 7;

// Runs the three layers; raises the failure of the first layer (in the order
// base, details, edges) that failed.
void runLayers(const std::function<void()>& base, const std::function<void()>& details,
               const std::function<void()>& edges);

// Lets the layers' and channels' parallel loops nest under the caller's for
// the lifetime of the object (the OpenMP setting is process-wide and restored).
class NestedParallelism {
 public:
  NestedParallelism();
  ~NestedParallelism();
  NestedParallelism(const NestedParallelism&) = delete;
  NestedParallelism& operator=(const NestedParallelism&) = delete;

 private:
  int saved_;
};

}  // namespace kl
