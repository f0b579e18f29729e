// Shared fixtures of the engine-entry tests: host callbacks that count what
// the engine asks of them, interleaved pictures with padded rows, the tile
// walk written out from the positioning rule, and a reference blend ramp
// computed from the window formula.
#pragma once

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/vxdll/effect_params.h"
#include "vxdll/include/klidravel20.h"
#include "vxdll/pixel_formats.h"
#include "vxdll/tile_budget.h"
#include "vxdll/tile_hook.h"

namespace entrytest {

struct Host {
  int allocs = 0;
  int frees = 0;
  bool allocReturnsNull = false;
  std::vector<int32_t> allocSizes;
  void* block = nullptr;  // last block handed out
  int32_t blockSize = 0;
  std::vector<int32_t> progressDone;
  std::vector<int32_t> progressTotal;
  int cancelAtCall = 0;  // 1-based progress call that answers 0; 0 never
  bool foreignUserData = false;
};

inline void* hostAlloc(int32_t size, void* user) {
  Host* h = static_cast<Host*>(user);
  ++h->allocs;
  h->allocSizes.push_back(size);
  if (h->allocReturnsNull) return nullptr;
  h->block = std::malloc(static_cast<size_t>(size));
  h->blockSize = size;
  return h->block;
}

inline void hostFree(void* block, void* user) {
  Host* h = static_cast<Host*>(user);
  ++h->frees;
  if (block == h->block) h->block = nullptr;
  std::free(block);
}

inline int32_t hostProgress(int32_t done, int32_t total, void* user) {
  Host* h = static_cast<Host*>(user);
  h->progressDone.push_back(done);
  h->progressTotal.push_back(total);
  return (h->cancelAtCall != 0 && static_cast<int>(h->progressDone.size()) == h->cancelAtCall) ? 0 : 1;
}

// An interleaved RGB picture whose rows carry `pad` extra bytes (an odd pad
// makes 16-bit rows start on odd addresses).
struct Picture {
  int32_t format = KL_RGB8;
  int32_t width = 0, height = 0;
  int32_t rowBytes = 0;
  std::vector<unsigned char> bytes;

  Picture(int32_t fmt, int32_t w, int32_t h, int32_t pad = 0, unsigned char fill = 0)
      : format(fmt), width(w), height(h) {
    rowBytes = 3 * bytesPerSample(fmt) * w + pad;
    bytes.assign(static_cast<size_t>(rowBytes) * h, fill);
  }
  int bps() const { return bytesPerSample(format); }
  int32_t sample(int32_t x, int32_t y, int c) const {
    const unsigned char* p = bytes.data() + static_cast<size_t>(y) * rowBytes + (3 * static_cast<size_t>(x) + c) * bps();
    if (bps() == 1) return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  void setSample(int32_t x, int32_t y, int c, int32_t v) {
    unsigned char* p = bytes.data() + static_cast<size_t>(y) * rowBytes + (3 * static_cast<size_t>(x) + c) * bps();
    if (bps() == 1) {
      *p = static_cast<unsigned char>(v);
    } else {
      const uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(p, &s, 2);
    }
  }
  // Random samples over the whole host range (0..255 or 0..32768).
  void randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> dist(0, bps() == 1 ? 255 : 32768);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) setSample(x, y, c, dist(rng));
  }
};

inline klImageDesc describe(const Picture& in, Picture& out, Host& host) {
  klImageDesc d{};
  d.format = in.format;
  d.inData = in.bytes.data();
  d.inRowBytes = in.rowBytes;
  d.outData = out.bytes.data();
  d.outRowBytes = out.rowBytes;
  d.width = in.width;
  d.height = in.height;
  d.scale = 1;
  d.allocProc = hostAlloc;
  d.freeProc = hostFree;
  d.progressProc = hostProgress;
  d.userData = &host;
  return d;
}

// Installs a tile pipeline for the lifetime of the object.
class PipelineScope {
 public:
  explicit PipelineScope(kl::TilePipeline p) : previous_(kl::setTilePipelineForTesting(p)) {}
  ~PipelineScope() { kl::setTilePipelineForTesting(previous_); }

 private:
  kl::TilePipeline previous_;
};

// Sets the OpenMP thread count for the lifetime of the object.
class ThreadsScope {
 public:
  explicit ThreadsScope(int threads) : previous_(omp_get_max_threads()) { omp_set_num_threads(threads); }
  ~ThreadsScope() { omp_set_num_threads(previous_); }

 private:
  int previous_;
};

// Runs the engine with this many tiles in flight (0: as its memory budget
// says) for the lifetime of the object.
class TilesInFlightScope {
 public:
  explicit TilesInFlightScope(int32_t tiles) { kl::setTilesInFlightForTesting(tiles); }
  ~TilesInFlightScope() { kl::setTilesInFlightForTesting(0); }
};

// Gives the engine this memory allowance in place of the process's for the
// lifetime of the object.
class AllowanceScope {
 public:
  explicit AllowanceScope(uint64_t bytes) { kl::setMemoryAllowanceForTesting(bytes); }
  ~AllowanceScope() { kl::setMemoryAllowanceForTesting(0); }
};

inline void identityTile(GIMG<float>*, GIMG<float>*, GIMG<float>*, const klEffectParams&) {}

// Tile starts along one axis by the positioning rule: the first at 0, then
// p + step, the last flush with the far edge, never negative.
inline std::vector<int32_t> tileStarts(int32_t n, int32_t size, int32_t step) {
  std::vector<int32_t> starts{0};
  int64_t p = 0;
  while (p + size < n) {
    int64_t q = p + step;
    if (q + size > n) q = n - size;
    if (q < 0) q = 0;
    p = q;
    starts.push_back(static_cast<int32_t>(p));
  }
  return starts;
}

// The ramp from its definition: fixed tables up to 3, then the normalised
// running sum of 0.475 - 0.5 cos(2 pi k / (n - 1)) + 0.025 cos(4 pi k / (n - 1))
// after subtracting its first value.
inline std::vector<double> referenceRamp(int n) {
  if (n == 1) return {0.5};
  if (n == 2) return {0.33333, 0.66667};
  if (n == 3) return {0.25, 0.5, 0.75};
  const double pi = std::acos(-1.0);
  std::vector<double> b(n), w(n);
  for (int k = 0; k < n; ++k)
    b[k] = 0.475 - 0.5 * std::cos(2 * pi * k / (n - 1)) + 0.025 * std::cos(4 * pi * k / (n - 1));
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    sum += std::max(0.0, b[k] - b[0]);
    w[k] = sum;
  }
  for (int k = 0; k < n; ++k) w[k] /= sum;
  return w;
}

}  // namespace entrytest
