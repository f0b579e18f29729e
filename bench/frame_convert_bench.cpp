// A planar 16-bit frame of 1920 x 1080 written into ARGB pictures of other
// sizes (CFrameP::convertARGB), and the per-field chroma median, in
// megapixels per second of output. The resize runs the three planes in
// parallel; the rest is one thread's speed.
#include <benchmark/benchmark.h>

#include <vector>

#include "graph/frame_planar.h"

namespace {

void fillFrame(vx::CFrameP<int16_t>& f, int w, int h) {
  for (int k = 0; k < 3; ++k) {
    f.planes[k].resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f.planes[k].at(x, y) = int16_t((x * 37 + y * 101 + k * 53) % 251 * 100 + 3000);
  }
  f.time = 40;
}

// range(0) x range(1): the picture; range(2): noise.
void BM_ConvertARGB16(benchmark::State& state) {
  vx::CFrameP<int16_t> f;
  fillFrame(f, 1920, 1080);
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<int16_t> picture(size_t(4) * w * h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.convertARGB(picture.data(), 8 * w, w, h, 1, int(state.range(2))));
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertARGB16)
    ->Args({1920, 1080, 0})    // same size
    ->Args({1920, 1080, 128})  // same size with noise
    ->Args({1280, 720, 0})     // Lanczos down
    ->Args({3840, 2160, 0})    // Lanczos up
    ->Args({640, 360, 0})      // super-sampling
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ChromaMedianPerField(benchmark::State& state) {
  vx::CFrameP<int16_t> f;
  fillFrame(f, 1920, 1080);
  const int type = int(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(f.medianFilter(1, type, 1));
  state.counters["Mpx/s"] = benchmark::Counter(1920.0 * 1080 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChromaMedianPerField)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
