// The super-resolution cores on one block, in megapixels of the block (input
// size) per second on one thread: the luma core (8 and 16 bits, defaults of
// the two-times pipeline: strengths 0, 4, 4, 4, slots 6 + 6, balance 0.65),
// the three-plane core and the n-best core on a small frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "cores/sr_core.h"
#include "cores/sr_core3.h"
#include "cores/sr_nbest.h"

namespace {

// Returns PhaseParams with entries 0 to 3 all set to `v`, for the strengths, scales and balances
// passed below.
vx::PhaseParams all(float v) {
  vx::PhaseParams p;
  for (int k = 0; k < 4; ++k) p[k] = v;
  return p;
}

// Deterministic test pattern: with non-negative arguments the value stays in 20..219, and the (x *
// y) % 17 term keeps it from being purely linear.
int sample(int t, int x, int y, int k) { return (x * 7 + y * 13 + t * 5 + k * 31 + (x * y) % 17) % 200 + 20; }

// Counts the block's input pixels per iteration; kIsRate divides by elapsed time, so a 128 x 128
// block adds 0.016384 Mpx each pass.
void rate(benchmark::State& state, int w, int h) {
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

template <class T>
void BM_SuperRes2X(benchmark::State& state) {
  constexpr int n = 128;
  // The 16-bit run scales samples by 128, so 20..219 becomes 2560..28032, which fits int16. The
  // strengths are scaled the same way (4 becomes 512).
  const int gain = sizeof(T) == 1 ? 1 : 128;
  vx::PlaneBuf<T> frames[7], phase[4];
  for (auto& p : phase) p.resize(n, n);
  vx::PhaseParams strength = all(4.0f * gain);
  // Strength 0 for phase 0 and 4 for the rest gives the 0, 4, 4, 4 default.
  strength[0] = 0;
  const int32_t slots[2] = {6, 6};
  for (auto _ : state) {
    state.PauseTiming();
    // The frames are refilled outside the timing before every call, so each timed call sees the
    // same input. Frame t is the pattern shifted t columns.
    for (int t = 0; t < 7; ++t) {
      frames[t].resize(n, n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) frames[t].at(x, y) = static_cast<T>(sample(t, x + t, y, 0) * gain);
    }
    state.ResumeTiming();
    int r;
    if constexpr (sizeof(T) == 1)
      r = vx::superRes2X_8u(frames, 3, phase[0], phase[1], phase[2], phase[3], strength, 2.0f, all(1), slots,
                            all(0.65f), 0);
    else
      r = vx::superRes2X_16s(frames, 3, phase[0], phase[1], phase[2], phase[3], strength, 2.0f, all(1), slots,
                             all(0.65f), 0);
    // Keeps the call's result alive so the optimiser cannot drop the call.
    benchmark::DoNotOptimize(r);
  }
  rate(state, n, n);
}
BENCHMARK(BM_SuperRes2X<uint8_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperRes2X<int16_t>)->Unit(benchmark::kMillisecond);

void fill3(std::vector<vx::Plane3Buf<uint8_t>>& frames, int w, int h) {
  for (size_t t = 0; t < frames.size(); ++t) {
    frames[t].resize(w, h);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frames[t].at(k, x, y) = static_cast<uint8_t>(sample(int(t), x + int(t), y, k));
  }
}

void BM_SuperRes2X3(benchmark::State& state) {
  constexpr int n = 120;
  std::vector<vx::Plane3Buf<uint8_t>> frames(7);
  vx::Plane3Buf<uint8_t> out[4];
  for (auto& o : out) o.resize(n, n);
  vx::PhaseParams strength = all(4.0f);
  strength[0] = 0;
  const int32_t slots[2] = {6, 6};
  for (auto _ : state) {
    state.PauseTiming();
    fill3(frames, n, n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(vx::superRes2X3_8u(frames.data(), 3, &out[0], &out[1], &out[2], &out[3], strength, 2.0f,
                                                all(1), all(1), slots, all(0.65f), 0));
  }
  rate(state, n, n);
}
BENCHMARK(BM_SuperRes2X3)->Unit(benchmark::kMillisecond);

// The frames are filled once before the loop and not refilled between iterations.
void BM_SuperRes2XNBest3(benchmark::State& state) {
  constexpr int w = 160, h = 120;
  std::vector<vx::Plane3Buf<uint8_t>> frames(7);
  fill3(frames, w, h);
  vx::Plane3Buf<uint8_t> out[4];
  for (auto& o : out) o.resize(w, h);
  const vx::PhaseParams strength = all(8.0f), scale = all(1.0f);
  for (auto _ : state)
    benchmark::DoNotOptimize(vx::superRes2XNBest3_8u(frames.data(), 3, &out[0], &out[1], &out[2], &out[3], &strength,
                                                     &scale, 4, 0));
  // The rate is based on the 160 x 120 input, which is 19200 pixels per pass.
  rate(state, w, h);
}
BENCHMARK(BM_SuperRes2XNBest3)->Unit(benchmark::kMillisecond);

}  // namespace
