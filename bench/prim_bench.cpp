// Conversions between samples and float planes, and the scaled 8-bit
// multiplies of the edge and details layers, in megapixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/prim/alloc.h"
#include "platform/prim/arith.h"
#include "platform/prim/convert.h"

namespace {

void BM_Convert8uTo32fAndBack(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(0));
  int32_t s8 = 0, s32 = 0;
  auto* p8 = static_cast<uint8_t*>(prim::imageMalloc(w, h, &s8));
  auto* p32 = static_cast<float*>(prim::imageMalloc(w * 4, h, &s32));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p8[y * s8 + x] = static_cast<uint8_t>(x * 7 + y);
  for (auto _ : state) {
    prim::convert_8u32f(p8, s8, p32, s32, {w, h});
    prim::convert_32f8u(p32, s32, p8, s8, {w, h});
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  prim::imageFree(p8);
  prim::imageFree(p32);
}
BENCHMARK(BM_Convert8uTo32fAndBack)->Arg(1024)->Arg(3464)->Unit(benchmark::kMillisecond);

// Args: side, shift, 1 for the image form (the edge layer's A x B / 256), 0
// for the constant form (its strength gain, x g / 32). The image is restored
// from a copy outside the timing so every pass multiplies the same data.
void BM_MulScale8u(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = w;
  const int shift = static_cast<int>(state.range(1));
  const bool image = state.range(2) != 0;
  int32_t sa = 0, sb = 0, sc = 0;
  auto* a = static_cast<uint8_t*>(prim::imageMalloc(w, h, &sa));
  auto* b = static_cast<uint8_t*>(prim::imageMalloc(w, h, &sb));
  auto* c = static_cast<uint8_t*>(prim::imageMalloc(w, h, &sc));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      a[y * sa + x] = static_cast<uint8_t>((x * 37 + y * 11) & 255);
      b[y * sb + x] = (x / 7 + y / 5) % 9 == 0 ? 255 : 0;
    }
  for (auto _ : state) {
    state.PauseTiming();
    for (int y = 0; y < h; ++y) std::copy_n(a + y * sa, w, c + y * sc);
    state.ResumeTiming();
    if (image)
      prim::mulScale_8u_I(b, sb, c, sc, shift, {w, h});
    else
      prim::mulCScale_8u_I(45, shift, c, sc, {w, h});
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  prim::imageFree(a);
  prim::imageFree(b);
  prim::imageFree(c);
}
BENCHMARK(BM_MulScale8u)
    ->Args({1280, 8, 1})
    ->Args({1280, 12, 1})
    ->Args({1280, 5, 0})
    ->Args({1280, 4, 0})
    ->ArgNames({"side", "shift", "image"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
