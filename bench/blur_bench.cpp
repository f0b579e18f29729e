// Separable float Gaussian blur on a 12 Mpx plane, in megapixels per second.
// The blur has no parallel region: this is one thread's speed.
#include <benchmark/benchmark.h>

#include "klenhlib/img.h"
#include "klenhlib/klbase/gauss_blur.h"

namespace {

void BM_GaussianBlur(benchmark::State& state) {
  const int32_t w = 4000, h = 3000;
  const float sigma = static_cast<float>(state.range(0)) / 10.0f;
  GIMG<float> img(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *img.pixel(x, y) = static_cast<float>((x * 7 + y * 13) % 256) / 255.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gaussianBlur_32f(img, sigma, sigma));
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["taps_v"] = gaussBlurTapsVertical(sigma);
  state.counters["taps_h"] = gaussBlurTapsHorizontal(sigma);
}
// sigma 1.0 (7 x 5 taps), 2.5 (13 x 11), 5.0 (17 x 17).
BENCHMARK(BM_GaussianBlur)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
