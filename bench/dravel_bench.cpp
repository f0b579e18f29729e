// klDravelRGB2 with a typical painting setting (the scalars the plug-in sends
// for a 4000-pixel picture with Dravel Size 0.5, Details Strength 0.5,
// Details Size 0.2, Remove Small 0.1 and Edge Strength 1) on photo-like 8-bit
// RGB pictures, on one thread and on all of them, and at 1 to 48 Mpx on 1 to
// 15 threads. Reported in Mpx/s, with the run's peak resident memory.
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

#include "bench/enlarged_sample.h"
#include "bench/peak_resident.h"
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

using kl_bench::peakResidentMiB;
using kl_bench::resetPeakResident;

// The picture's size for its megapixels: 1 Mpx is one tile, the others 3:4
// or 2:3 photos.
void pictureSize(int64_t mpx, int32_t& w, int32_t& h) {
  switch (mpx) {
    case 1: w = 1000, h = 1000; return;
    case 24: w = 6000, h = 4000; return;
    case 48: w = 8484, h = 5656; return;
    default: w = 4000, h = 3000; return;
  }
}

// Runs the entry on `threads` threads; reports the throughput and the peak
// resident memory of the run (the pictures included).
void runDravel(benchmark::State& state, int64_t mpx, int threads, int64_t layers, bool sample = false) {
  int32_t w, h;
  pictureSize(mpx, w, h);
  const std::vector<unsigned char> in = sample ? enlargedSample(w, h) : photoLike(w, h);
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
  omp_set_num_threads(threads);
  const float base = layers == 2 ? 0.0f : 4726.5625f;
  const float details = layers == 1 ? 0.5f : 0.0f;
  const float edges = layers == 1 ? 1.0f : 0.0f;
  resetPeakResident();
  for (auto _ : state) {
    const klResult r = klDravelRGB2(&d, 0, 0, 0.0f, base, 1.0f, 0.0f, 1.0f, 1.0f, details, 1.0f, 419.43f,
                                    4.194f, 0.1f, 0, 1051.7f, edges, 10, 102.4f, 0.0f);
    if (r != KL_DONE) state.SkipWithError("klDravelRGB2 failed");
    benchmark::DoNotOptimize(out.data());
  }
  omp_set_num_threads(saved);
  state.counters["threads"] = threads;
  state.counters["peakMiB"] = peakResidentMiB();
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(w) * h * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DravelRGB2(benchmark::State& state) {
  runDravel(state, state.range(0), state.range(1) != 0 ? omp_get_num_procs() : 1, state.range(2));
}

// The full painting setting at a given thread count.
void BM_DravelThreads(benchmark::State& state) { runDravel(state, state.range(0), static_cast<int>(state.range(1)), 1); }

// The same on the bundled sample enlarged, the photo bench/gmic_cartoon.sh
// gives G'MIC.
void BM_DravelSample(benchmark::State& state) {
  runDravel(state, state.range(0), static_cast<int>(state.range(1)), 1, true);
}

}  // namespace

// Args: megapixels, all threads, layers.
BENCHMARK(BM_DravelRGB2)
    ->ArgNames({"Mpx", "allThreads", "layers"})
    ->ArgsProduct({{1, 12}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

// Args: megapixels, threads.
BENCHMARK(BM_DravelSample)
    ->ArgNames({"Mpx", "threads"})
    ->ArgsProduct({{12}, {8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_DravelThreads)
    ->ArgNames({"Mpx", "threads"})
    ->ArgsProduct({{1, 12, 24, 48}, {1, 2, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
