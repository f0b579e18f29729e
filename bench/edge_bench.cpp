// Edge layer (three channels, its parallel region over them) and the
// Gaussian fattening dilation, in megapixels per second of one channel's
// plane (the edge layer counts the tile's pixels once, not three times).
//
// Planes are photo-like: smooth waves with seeded noise and a few sharp
// shapes, so the soft edges, lines and fattening all have work to do.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "klenhlib/detail_reducer.h"
#include "klenhlib/gauss_morph.h"
#include "platform/prim/alloc.h"
#include "platform/prim/morph_mask.h"

namespace {

std::vector<float> photoPlane(int w, int h, unsigned seed) {
  std::vector<float> v(static_cast<size_t>(w) * h);
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.012f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = float(x) / w, t = float(y) / h;
      float s = 0.45f + 0.25f * std::sin(6.3f * 3 * u + seed) * std::cos(6.3f * 2 * t) + noise(rng);
      if (((x / 97) + (y / 61)) % 5 == 0) s += 0.3f;
      v[static_cast<size_t>(y) * w + x] = std::clamp(s, 0.0f, 1.0f);
    }
  return v;
}

void load(GIMG<float>& g, const std::vector<float>& v) {
  for (int y = 0; y < g.height; ++y) std::copy_n(&v[static_cast<size_t>(y) * g.width], g.width, g.row(y));
}

// Args: side, mode, fatten x 10, threads (0 = all).
void BM_Edge(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int32_t mode = static_cast<int32_t>(state.range(1));
  const float fatten = static_cast<float>(state.range(2)) / 10.0f;
  const int threads = state.range(3) ? static_cast<int>(state.range(3)) : omp_get_num_procs();
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  std::vector<float> planes[3] = {photoPlane(side, side, 1), photoPlane(side, side, 2), photoPlane(side, side, 3)};
  GIMG<float> q0(side, side), q1(side, side), q2(side, side);
  for (auto _ : state) {
    state.PauseTiming();
    load(q0, planes[0]);
    load(q1, planes[1]);
    load(q2, planes[2]);
    state.ResumeTiming();
    DetailReducer().Edge(&q0, &q1, &q2, mode, 0.0f, 1.0f, 2, mode < 2 ? 4.0f : 0.0f, fatten);
  }
  omp_set_num_threads(saved);
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

// Args: side, fatten x 10, 1 for the fast path, 0 for the element-by-element
// evaluation of the same mask (one corner lowered by 1 so that it no longer
// qualifies for the fast path).
void BM_FattenDilation(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const float fatten = static_cast<float>(state.range(1)) / 10.0f;
  const bool fast = state.range(2) != 0;
  const int r = gaussMorphRadius(fatten, side, side), size = 2 * r + 1;
  int32_t* mask = creatGaussianMorph_32s(fatten, size, 255);
  if (!fast) mask[0] -= 1;
  std::vector<uint8_t> src(static_cast<size_t>(side) * side), dst(src.size());
  const std::vector<float> p = photoPlane(side, side, 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(p[i] > 0.7f ? 255.0f * p[i] : 0.0f);
  for (auto _ : state) {
    prim::dilateMask_8u(src.data(), side, dst.data(), side, {side, side}, mask, {size, size}, r, r);
    benchmark::DoNotOptimize(dst.data());
  }
  prim::imageFree(mask);
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(side) * side * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["radius"] = r;
}

}  // namespace

BENCHMARK(BM_Edge)
    ->ArgsProduct({{1024, 1280}, {0, 1, 2, 3}, {0, 30, 100}, {1, 0}})
    ->ArgNames({"side", "mode", "fatten10", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FattenDilation)
    ->ArgsProduct({{1024}, {4, 20, 30, 100}, {1, 0}})
    ->ArgNames({"side", "fatten10", "fast"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
