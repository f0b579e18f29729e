// The engine entry with an identity tile on a 12 Mpx 8-bit picture: the cost
// of tiling, conversion to and from float planes, and overlap blending alone,
// in megapixels per second, on one thread and on all of them.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "vxdll/include/klidravel20.h"
#include "vxdll/tile_hook.h"

namespace {

void identityTile(GIMG<float>*, GIMG<float>*, GIMG<float>*, const klEffectParams&) {}

void* benchAlloc(int32_t size, void*) { return std::malloc(static_cast<size_t>(size)); }
void benchFree(void* p, void*) { std::free(p); }

void BM_EntryIdentityTile(benchmark::State& state) {
  const int32_t width = 4000, height = 3000;
  const int threads = state.range(0) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(0));
  omp_set_num_threads(threads);
  const kl::TilePipeline previous = kl::setTilePipelineForTesting(identityTile);

  std::vector<unsigned char> in(static_cast<size_t>(width) * height * 3), out(in.size());
  std::mt19937 rng(1);
  for (unsigned char& b : in) b = static_cast<unsigned char>(rng());
  klImageDesc d{};
  d.format = KL_RGB8;
  d.inData = in.data();
  d.inRowBytes = width * 3;
  d.outData = out.data();
  d.outRowBytes = width * 3;
  d.width = width;
  d.height = height;
  d.scale = 1;
  d.allocProc = benchAlloc;
  d.freeProc = benchFree;

  for (auto _ : state) {
    const klResult r = klDravelRGB2(&d, 0, 0, 0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0, 0.f, 0.f, 0,
                                    0.f, 0.f);
    if (r != KL_DONE) state.SkipWithError("klDravelRGB2 failed");
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  state.counters["Mpx/s"] =
      benchmark::Counter(double(width) * height * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  kl::setTilePipelineForTesting(previous);
}
// 0 stands for every processor of the machine.
BENCHMARK(BM_EntryIdentityTile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
