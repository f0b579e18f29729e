// Single-frame two-times up-scaling and EnhEdge sharpening of a 720 x 576
// frame, in megapixels (of the source) per second. The kernels have no
// parallel region: this is one thread's speed.
#include <benchmark/benchmark.h>

#include "filters/enh_edge.h"
#include "filters/enhance_edges.h"
#include "upscale/upscale_phases.h"

namespace {

constexpr int32_t kW = 720, kH = 576;

template <class T>
void fillFrame(vx::Plane3Buf<T>& s, int range) {
  // The channel index adds k * 31 so the three planes differ; at x = 0, y = 0, k = 1 and range 255
  // the value is 31 * 255 / 97 = 81.
  for (int k = 0; k < 3; ++k)
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x) s.at(k, x, y) = static_cast<T>((x * 7 + y * 13 + k * 31) % 97 * range / 97);
}

void rate(benchmark::State& state) {
  // Counts the 720 x 576 = 414720 source pixels per iteration, not the output pixels.
  state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

template <class T>
void BM_UpscalePhases(benchmark::State& state) {
  constexpr bool bytes = sizeof(T) == 1;
  vx::Plane3Buf<T> src(kW, kH), p[4];
  fillFrame(src, bytes ? 255 : 32767);
  // Each of the four output planes is sized like the source.
  for (auto& q : p) q.resize(kW, kH);
  // The strength is 10 for bytes and 1280 for 16-bit samples, with the same value in all four
  // phase entries.
  const float s = bytes ? 10.f : 1280.f;
  const vx::PhaseParams strengths{{s, s, s, s}}, base{{0.3f, 0.3f, 0.3f, 0.3f}};
  for (auto _ : state) {
    // if constexpr keeps only the kernel call that matches T, so the other type's call is never
    // instantiated.
    if constexpr (bytes)
      benchmark::DoNotOptimize(vx::upscalePhases_8u(src, p[0], p[1], p[2], p[3], strengths, base, 1));
    else
      benchmark::DoNotOptimize(vx::upscalePhases_16s(src, p[0], p[1], p[2], p[3], strengths, base, 1));
    benchmark::ClobberMemory();
  }
  rate(state);
}
BENCHMARK_TEMPLATE(BM_UpscalePhases, uint8_t)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_UpscalePhases, int16_t)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EnhEdge(benchmark::State& state) {
  vx::PlaneBuf<float> src(kW, kH), dst;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) src.at(x, y) = static_cast<float>((x * 7 + y * 13) % 97) / 97.f;
  vx::EnhEdge e(1.5f, 1.5f, 0.01f, 1.0, 1.0);
  // The gain is set after construction and kept for every process call.
  e.gain = 2.f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.process(src, dst));
    benchmark::ClobberMemory();
  }
  rate(state);
}
BENCHMARK(BM_EnhEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole byte filter with its defaults' chroma work: blur and
// realignment.
void BM_EnhanceEdges8u(benchmark::State& state) {
  std::vector<uint8_t> px(3 * kW * kH);
  // Interleaved 3-channel bytes with a row stride of 3 * kW; (i * 37) % 251 keeps each value
  // between 0 and 250.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 37) % 251);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vx::enhanceEdges_8u(px.data(), 3, 3 * kW, kW, kH, 1.5, 0.01, 1.5, 1.5, 2.0, 1.0, 1.0, 0, 0, 2.0, 2.0, 0.01));
    benchmark::ClobberMemory();
  }
  rate(state);
}
// Reported in milliseconds of wall-clock time, like the other benchmarks here.
BENCHMARK(BM_EnhanceEdges8u)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
