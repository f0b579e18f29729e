// Turning a tagged picture upright as klhost reads it: a 6000 x 4000
// (24 Mpx) picture, 8-bit RGB and 16-bit RGBA, mirrored (orientation 2), a
// half turn (3) and a quarter turn (6, a phone's portrait). Each pass copies
// the samples once into a new buffer. Reported per picture and in
// megapixels per second.
#include <benchmark/benchmark.h>

#include "tools/klhost/images/orientation.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

klhost::FileImage picture(int channels, int depth) {
  klhost::FileImage p;
  p.width = kWidth, p.height = kHeight, p.channels = channels, p.depth = depth;
  p.allocate();
  for (size_t i = 0; i < p.data.size(); ++i) p.data[i] = uint8_t(i * 2654435761u >> 24);
  return p;
}

void BM_MakeUpright(benchmark::State& state) {
  const int orientation = int(state.range(0)), depth = int(state.range(1));
  klhost::FileImage image = picture(depth == 8 ? 3 : 4, depth);
  for (auto _ : state) {
    // Turned back and forth alike: the cost of one pass is the same.
    klhost::makeUpright(image, orientation);
    benchmark::DoNotOptimize(image.data.data());
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MakeUpright)
    ->ArgNames({"orientation", "depth"})
    ->ArgsProduct({{2, 3, 6}, {8, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
