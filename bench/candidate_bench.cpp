// Candidate lists and the plane filters the multi-frame cores run per block,
// in megapixels (of the block) per second on one thread: a pass of 16
// candidates into 8 slots and its blend, the 9-tap blur and the match-plane
// sharpening of a block.
#include <benchmark/benchmark.h>

#include "candidates/candidate_list.h"
#include "filters/gauss_blur.h"
#include "filters/match_planes.h"

namespace {

constexpr int32_t kW = 64, kH = 64, kSlots = 8, kCandidates = 16;

template <class T>
void fillPlane(vx::PlaneBuf<T>& p, int salt, int range) {
  // Each value is ((x * 7 + y * 13 + salt * 31) % 97) * range / 97, so it lies between 0 and range
  // * 96 / 97; for x = 1, y = 0, salt = 0 and range 250 it is 1750 / 97 = 18.
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) p.at(x, y) = static_cast<T>((x * 7 + y * 13 + salt * 31) % 97 * range / 97);
}

void rate(benchmark::State& state) {
  // Counts the block's 64 x 64 = 4096 pixels per iteration, and kIsRate divides the total by the
  // elapsed time.
  state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

template <class T>
void BM_CandidatePass(benchmark::State& state) {
  // 250 stays inside uint8_t, and 32000 stays inside int16_t even at 96 / 97 of it.
  constexpr int range = sizeof(T) == 1 ? 250 : 32000;
  vx::CandidateList<T> list(kW, kH, 0, 0, kSlots, 1, 0);
  vx::PlaneBuf<T> e[kCandidates], p[kCandidates], out(kW, kH);
  for (int k = 0; k < kCandidates; ++k) {
    e[k].resize(kW, kH);
    p[k].resize(kW, kH);
    // The e planes are filled up to a quarter of the range, while the p planes and out use all of
    // it.
    fillPlane(e[k], k, range / 4);
    fillPlane(p[k], k + 5, range);
  }
  fillPlane(out, 1, range);
  const float scale = sizeof(T) == 1 ? 10.f : 1280.f;
  for (auto _ : state) {
    // Resetting at the start of each pass makes every iteration time the same 16 inserts into 8
    // slots.
    list.reset();
    // The third plane is the e plane three ahead, wrapping modulo 16, so k = 13 takes e[0].
    for (int k = 0; k < kCandidates; ++k) list.insert(e[k], p[k], e[(k + 3) % kCandidates]);
    list.finalise(scale, 0.3f, out, nullptr);
    benchmark::ClobberMemory();
  }
  rate(state);
}
BENCHMARK_TEMPLATE(BM_CandidatePass, int16_t);
BENCHMARK_TEMPLATE(BM_CandidatePass, uint8_t);

// These overloads pick the 8-bit or 16-bit kernel by plane type, so the template calls one name,
// with sigma 1.2 both ways.
int blur9(vx::PlaneBuf<uint8_t>& p, vx::PlaneBuf<uint8_t>& s) { return vx::gaussBlur9_8u(p, 1.2f, 1.2f, s); }
int blur9(vx::PlaneBuf<int16_t>& p, vx::PlaneBuf<int16_t>& s) { return vx::gaussBlur9_16s(p, 1.2f, 1.2f, s); }

template <class T>
void BM_GaussBlur9(benchmark::State& state) {
  vx::PlaneBuf<T> plane(kW, kH), scratch(kW, kH);
  // Fills the type's whole positive range.
  fillPlane(plane, 2, sizeof(T) == 1 ? 255 : 32767);
  for (auto _ : state) {
    benchmark::DoNotOptimize(blur9(plane, scratch));
    benchmark::ClobberMemory();
  }
  rate(state);
}
BENCHMARK_TEMPLATE(BM_GaussBlur9, int16_t);
BENCHMARK_TEMPLATE(BM_GaussBlur9, uint8_t);

void BM_MatchPlanes8u(benchmark::State& state) {
  vx::PlaneBuf<uint8_t> block(kW, kH);
  vx::MatchPlanes<uint8_t> mp;
  fillPlane(block, 3, 255);
  for (auto _ : state) {
    benchmark::DoNotOptimize(vx::buildMatchPlanes_8u(mp, block, 1.5f, 0));
    benchmark::ClobberMemory();
  }
  rate(state);
}
BENCHMARK(BM_MatchPlanes8u);

}  // namespace
