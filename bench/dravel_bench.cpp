// klDravelRGB2 with a typical painting setting (the scalars the plug-in sends
// for a 4000-pixel picture with Dravel Size 0.5, Details Strength 0.5,
// Details Size 0.2, Remove Small 0.1 and Edge Strength 1) on photo-like 8-bit
// RGB pictures, on one thread and on all of them. Reported in Mpx/s.
//
//   layers: 0 = base layer and colour only (details and edge strength 0),
//           1 = every layer,
//           2 = the colour stage only (the plug-in's defaults: base,
//               details and edges off).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vxdll/include/klidravel20.h"

namespace {

void* hostAlloc(int32_t size, void*) { return std::malloc(static_cast<size_t>(size)); }
void hostFree(void* block, void*) { std::free(block); }

// Smooth shading, a few hard-edged shapes and fine texture, so that every
// layer finds structure at every scale.
std::vector<unsigned char> photoLike(int32_t w, int32_t h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      const bool disc = (u - 0.3) * (u - 0.3) + (v - 0.4) * (v - 0.4) < 0.04;
      const bool bar = std::fabs(u - 0.7) < 0.05 && v > 0.2 && v < 0.9;
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const double tex = 20.0 * std::sin(x * 0.31) * std::sin(y * 0.23);
      double rgb[3] = {90 + 100 * u + tex, 70 + 120 * v + tex, 160 - 80 * u * v + tex};
      if (disc) rgb[0] += 70, rgb[1] -= 30;
      if (bar) rgb[2] -= 90, rgb[1] += 40;
      for (int c = 0; c < 3; ++c) {
        const double s = rgb[c] + noise;
        px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(s < 0 ? 0 : (s > 255 ? 255 : s));
      }
    }
  return px;
}

void BM_DravelRGB2(benchmark::State& state) {
  const int64_t mpx = state.range(0);
  const bool allThreads = state.range(1) != 0;
  const int64_t layers = state.range(2);
  const int32_t w = mpx == 1 ? 1000 : 4000;
  const int32_t h = mpx == 1 ? 1000 : 3000;
  const std::vector<unsigned char> in = photoLike(w, h);
  std::vector<unsigned char> out(in.size());

  klImageDesc d{};
  d.format = KL_RGB8;
  d.inData = in.data();
  d.inRowBytes = 3 * w;
  d.outData = out.data();
  d.outRowBytes = 3 * w;
  d.width = w;
  d.height = h;
  d.scale = 1;
  d.allocProc = hostAlloc;
  d.freeProc = hostFree;

  const int saved = omp_get_max_threads();
  const int threads = allThreads ? omp_get_num_procs() : 1;
  omp_set_num_threads(threads);
  const float base = layers == 2 ? 0.0f : 4726.5625f;
  const float details = layers == 1 ? 0.5f : 0.0f;
  const float edges = layers == 1 ? 1.0f : 0.0f;
  for (auto _ : state) {
    const klResult r = klDravelRGB2(&d, 0, 0, 0.0f, base, 1.0f, 0.0f, 1.0f, 1.0f, details, 1.0f, 419.43f,
                                    4.194f, 0.1f, 0, 1051.7f, edges, 10, 102.4f, 0.0f);
    if (r != KL_DONE) state.SkipWithError("klDravelRGB2 failed");
    benchmark::DoNotOptimize(out.data());
  }
  omp_set_num_threads(saved);
  state.counters["threads"] = threads;
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(w) * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Args: megapixels, all threads, layers.
BENCHMARK(BM_DravelRGB2)
    ->ArgNames({"Mpx", "allThreads", "layers"})
    ->ArgsProduct({{1, 12}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);
