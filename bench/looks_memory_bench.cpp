// Every shipped look on the bundled sample enlarged to 24 Mpx (6000 x 4000),
// engine only, on all threads: the time and the peak resident memory of the
// run (the pictures included), with the machine's memory allowance and with
// one given through the engine's test door (`allowanceMiB`, 0: the
// machine's), under which the tiles in flight must keep the run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/enlarged_sample.h"
#include "bench/peak_resident.h"
#include "plugin/core/filter_params.h"
#include "tools/presets/shipped_looks.h"
#include "vxdll/include/klidravel20.h"
#if __has_include("vxdll/tile_budget.h")
#include "vxdll/tile_budget.h"
#define KL_ALLOWANCE_DOOR 1
#endif

namespace {

void* hostAlloc(int32_t size, void*) { return std::malloc(static_cast<size_t>(size)); }
void hostFree(void* block, void*) { std::free(block); }

using kl_bench::peakResidentMiB;
using kl_bench::resetPeakResident;

constexpr int kWidth = 6000, kHeight = 4000;

const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> p = enlargedSample(kWidth, kHeight);
  return p;
}

void BM_ShippedLook(benchmark::State& state) {
  const presets::ShippedLook& look = presets::shippedLooks()[static_cast<size_t>(state.range(0))];
  const uint64_t allowance = static_cast<uint64_t>(state.range(1)) << 20;
  state.SetLabel(look.name);
  const plugin::EngineParams e = plugin::computeEngineParams(presets::valuesOf(look), kWidth);
  const std::vector<uint8_t>& in = photo();
  std::vector<uint8_t> out(in.size());
  klImageDesc d{KL_RGB8, in.data(), 3 * kWidth, out.data(), 3 * kWidth, kWidth, kHeight, 1,
                &hostAlloc, &hostFree, nullptr, nullptr};
#ifdef KL_ALLOWANCE_DOOR  // a build before the door runs with the machine's
  kl::setMemoryAllowanceForTesting(allowance);
#else
  if (allowance) state.SkipWithError("no allowance door in this build");
#endif
  resetPeakResident();
  for (auto _ : state) {
    if (klCallDravelRGB2(&klDravelRGB2, &d, &e) != KL_DONE) state.SkipWithError("klDravelRGB2 failed");
    benchmark::DoNotOptimize(out.data());
  }
#ifdef KL_ALLOWANCE_DOOR
  kl::setMemoryAllowanceForTesting(0);
#endif
  state.counters["peakMiB"] = peakResidentMiB();
}

}  // namespace

// Args: the look's index among the shipped ones, the allowance in MiB.
BENCHMARK(BM_ShippedLook)
    ->ArgNames({"look", "allowanceMiB"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {0, 300, 600, 900}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
