// Conversions between samples and float planes, in megapixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/prim/alloc.h"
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

}  // namespace
