// Max-tree area opening, single thread and on bands, and the base layer's
// cascade of openings and closings, in megapixels per second (tree,
// filtering and copies included), the peak memory of one call in bytes per
// pixel, and the step-by-step records for comparison.
//
// Photo-like planes: a smooth gradient with slow waves plus seeded Gaussian
// noise. Noise planes: every pixel uniform over 0..255.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_records.h"
#include "klenhlib/maxtree_cascade.h"
#include "klenhlib/maxtree_bands.h"

namespace {

enum Content { kPhoto = 0, kNoise = 1 };

std::vector<uint8_t> makePlane(Content content, int w, int h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  std::mt19937 rng(12345);
  if (content == kNoise) {
    for (auto& x : v) x = static_cast<uint8_t>(rng() >> 24);
    return v;
  }
  std::normal_distribution<float> noise(0.0f, 3.0f);
  const float pi = 3.14159265f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = float(x) / w, t = float(y) / h;
      const float smooth = 40.0f + 150.0f * (0.6f * u + 0.4f * t) + 30.0f * std::sin(2 * pi * 2.5f * u + 1.0f) * std::cos(2 * pi * 1.5f * t) +
                           12.0f * std::sin(2 * pi * 9.0f * (u + t));
      const float value = smooth + noise(rng);
      v[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
  return v;
}

void load(GIMG<unsigned char>& g, const std::vector<uint8_t>& v) {
  for (int y = 0; y < g.height; ++y) std::memcpy(g.row(y), &v[static_cast<size_t>(y) * g.width], g.width);
}

// Times filter(image) on a fresh copy of the benchmark's plane each
// iteration. Args: content, width, height, then the filter's own.
template <class Filter>
void timeOnPlane(benchmark::State& state, const Filter& filter) {
  const auto content = static_cast<Content>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const std::vector<uint8_t> plane = makePlane(content, w, h);
  GIMG<unsigned char> g(w, h);
  for (auto _ : state) {
    state.PauseTiming();
    load(g, plane);
    state.ResumeTiming();
    if (filter(g) != 0) state.SkipWithError("area filter failed");
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(content == kPhoto ? "photo" : "noise");
}

// Args: content, width, height, area.
void BM_AreaOpen(benchmark::State& state) {
  MaxTreeFilter f;
  f.area = static_cast<double>(state.range(3));
  timeOnPlane(state, [&](GIMG<unsigned char>& g) { return f.areaOpen(g); });
}

// The same opening on bands of rows side by side. Args: content, width,
// height, area, threads (one band each; 0: the one-thread filter itself).
void BM_AreaOpenBands(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(4));
  MaxTreeFilter f;
  f.area = static_cast<double>(state.range(3));
  timeOnPlane(state, [&](GIMG<unsigned char>& g) {
    return threads == 0 ? f.areaOpen(g) : maxtree::areaOpenBands(g, f.area, threads, threads);
  });
}

// The base layer's cascade at the full painting setting's areas (an
// opening and a closing at each of 1181, 2363 and 4726 pixels). Args:
// content, width, height, threads (0: the one-thread chain), bands (0: one
// a thread).
void BM_Cascade(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(3));
  const int bands = static_cast<int>(state.range(4));
  const maxtree::AreaStep steps[] = {{1181, false}, {1181, true}, {2363, false},
                                     {2363, true},  {4726, false}, {4726, true}};
  timeOnPlane(state, [&](GIMG<unsigned char>& g) {
    return threads == 0 ? maxtree::filterChain(g, steps, 6) : maxtree::filterChainBands(g, steps, 6, bands ? bands : threads, threads);
  });
}

// The same opening through the step-by-step records (buildMaxTree and
// filterDirect over packed copies), for comparison. Args as BM_AreaOpen.
void BM_PlainTree(benchmark::State& state) {
  const auto content = static_cast<Content>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  const std::vector<uint8_t> plane = makePlane(content, w, h);
  GIMG<unsigned char> g(w, h);
  for (auto _ : state) {
    state.PauseTiming();
    load(g, plane);
    state.ResumeTiming();
    GrayImage* src = newGrayImage(w, h);
    GrayImage* dst = newGrayImage(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(src->pixels + static_cast<size_t>(y) * w, g.row(y), w);
    MaxTree* tree = buildMaxTree(src);
    if (!tree) state.SkipWithError("buildMaxTree failed");
    else filterDirect(tree, src, dst, static_cast<uint32_t>(state.range(3)));
    freeMaxTree(tree);
    for (int y = 0; y < h; ++y) std::memcpy(g.row(y), dst->pixels + static_cast<size_t>(y) * w, w);
    freeGrayImage(dst);
    freeGrayImage(src);
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(content == kPhoto ? "photo" : "noise");
}

// Peak resident set of this process in bytes (VmHWM).
double peakResident() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  std::fclose(f);
  return kb * 1024.0;
}

// Resets the peak resident set to the current one.
bool resetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// The growth of the peak resident set over one call, measured in a child
// process: everything the call allocates and touches.
void BM_PeakMemory(benchmark::State& state) {
  const auto content = static_cast<Content>(state.range(0));
  const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
  double bytesPerPixel = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe failed");
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      // Large blocks on fresh pages, not on heap pages the parent left resident.
      mallopt(M_MMAP_THRESHOLD, 128 * 1024);
      const std::vector<uint8_t> plane = makePlane(content, w, h);
      GIMG<unsigned char> g(w, h);
      load(g, plane);
      if (!resetPeakResident()) _exit(1);
      const double before = peakResident();
      MaxTreeFilter f;
      f.area = 400;
      f.areaOpen(g);
      const double delta = (peakResident() - before) / (double(w) * h);
      if (write(fds[1], &delta, sizeof delta) != sizeof delta) _exit(1);
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &bytesPerPixel, sizeof bytesPerPixel) != sizeof bytesPerPixel) state.SkipWithError("child failed");
    close(fds[0]);
    waitpid(pid, nullptr, 0);
  }
  state.counters["B/px"] = bytesPerPixel;
  state.SetLabel(content == kPhoto ? "photo" : "noise");
}

void sizes(benchmark::internal::Benchmark* b) {
  const int dims[][2] = {{1024, 1024}, {1280, 1280}, {4000, 3000}};
  for (int content : {kPhoto, kNoise})
    for (auto& d : dims)
      for (int area : {25, 400, 6400}) b->Args({content, d[0], d[1], area});
}

BENCHMARK(BM_PeakMemory)
    ->Args({kPhoto, 1280, 1280})
    ->Args({kNoise, 1280, 1280})
    ->Args({kPhoto, 4000, 3000})
    ->ArgNames({"noise", "w", "h"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTree)
    ->Args({kPhoto, 1280, 1280, 400})
    ->Args({kNoise, 1280, 1280, 400})
    ->ArgNames({"noise", "w", "h", "area"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_AreaOpenBands)
    ->ArgsProduct({{kPhoto, kNoise}, {1024}, {1024}, {400}, {0, 1, 2, 3, 8}})
    ->ArgNames({"noise", "w", "h", "area", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.3);
BENCHMARK(BM_Cascade)
    ->Args({kPhoto, 1000, 1000, 0, 1})
    ->Args({kNoise, 1000, 1000, 0, 1})
    ->ArgsProduct({{kPhoto, kNoise}, {1000}, {1000}, {1}, {1, 4, 8, 15}})
    ->ArgsProduct({{kPhoto, kNoise}, {1000}, {1000}, {2, 3, 4, 8, 15}, {0}})
    ->ArgNames({"noise", "w", "h", "threads", "bands"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.3);
BENCHMARK(BM_AreaOpen)->Apply(sizes)->ArgNames({"noise", "w", "h", "area"})->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
