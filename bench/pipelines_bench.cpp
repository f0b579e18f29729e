// The frame engine's pipelines at video size, driven through the handle
// interface as a caller drives them: Init, Param with the defaults, Proc of
// successive output times over a seeded panning sequence of 720 x 576 ARGB
// pictures, release. Steady state: the first outputs fill the caches before
// timing starts, so every timed Proc reads one new source picture (the
// de-interlacing pipelines one per two fields). Reported in output frames
// (fields, for de-interlacing) and output megapixels per second; the
// argument is the thread count (1, and every processor).
//
//   cmake --build build -j4 --target pipelines_bench &&
//   build/bin/pipelines_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//
// On a machine busy with other work, run it also with OMP_WAIT_POLICY=passive:
// by default the runtime's idle threads spin at every barrier and between
// the parallel steps of a Proc, taking the processors the working threads
// and the other jobs need, and the all-thread figures fall far below the
// one-thread ones.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>

#include "tests/vxlib/handles/pipeline_runner.h"

namespace {

using vxtest::PipelineKind;
using vxtest::PipelineRun;

constexpr int kWidth = 720, kHeight = 576, kPeriod = 40, kWarmUp = 6;

template <class T>
void runPipeline(benchmark::State& state, PipelineKind kind) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(static_cast<int>(state.range(0)));
  vxtest::PanningScene scene(kWidth, kHeight, kPeriod, 20);
  PipelineRun<T> run(kind, scene, kWidth, kHeight, kPeriod);
  int n = 0;
  for (; n < kWarmUp; ++n) run.proc(n);
  for (auto _ : state) {
    if (run.proc(n++) != 0) state.SkipWithError("Proc failed");
    benchmark::DoNotOptimize(run.picture().data());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(run.width()) * run.height() * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
  omp_set_num_threads(saved);
}

template <class T>
void BM_TwoTimes(benchmark::State& state) { runPipeline<T>(state, PipelineKind::TwoTimes); }
template <class T>
void BM_Deinterlace(benchmark::State& state) { runPipeline<T>(state, PipelineKind::Deinterlace); }
template <class T>
void BM_DeinterlaceTwoTimes(benchmark::State& state) { runPipeline<T>(state, PipelineKind::DeinterlaceTwoTimes); }

void threadCounts(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1);
  if (omp_get_num_procs() > 1) b->Arg(omp_get_num_procs());
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_TwoTimes, uint8_t)->Apply(threadCounts);
BENCHMARK_TEMPLATE(BM_TwoTimes, int16_t)->Apply(threadCounts);
BENCHMARK_TEMPLATE(BM_Deinterlace, uint8_t)->Apply(threadCounts);
BENCHMARK_TEMPLATE(BM_Deinterlace, int16_t)->Apply(threadCounts);
BENCHMARK_TEMPLATE(BM_DeinterlaceTwoTimes, uint8_t)->Apply(threadCounts);
BENCHMARK_TEMPLATE(BM_DeinterlaceTwoTimes, int16_t)->Apply(threadCounts);

}  // namespace
