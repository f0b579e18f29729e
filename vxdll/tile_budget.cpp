/*
 * Sizes a run: threadBudget takes the allowance (the testing override when set, else the
 * process's), turns what the picture leaves into a tile budget, and derives from it the tiles in
 * flight, their threads, the finished tiles that may wait, and whether one tile may spread. The
 * testing overrides are atomics read at each call, with 0 meaning unset.
 */
#include "vxdll/tile_budget.h"

#include <omp.h>

#include <algorithm>
#include <atomic>

#include "platform/win/memory_allowance.h"

namespace kl {
namespace {
std::atomic<uint64_t> g_allowanceForTesting{0};
std::atomic<int32_t> g_inFlightForTesting{0};

// The working memory of one tile in flight.
uint64_t tileBytes(int64_t tilePixels) {
  return static_cast<uint64_t>(std::max<int64_t>(tilePixels, 1)) * kBytesPerTilePixel;
}
}  // namespace

uint64_t tileMemoryBudget(uint64_t allowance, uint64_t pictureBytes) {
  if (allowance == win::kNoMemoryLimit) return win::kNoMemoryLimit;
  // For example, an allowance of 1000 MB and a picture of 200 MB give (800) / 2 = 400 MB.
  return allowance > pictureBytes ? (allowance - pictureBytes) / 2 : 0;
}

int32_t tilesInFlight(int32_t threads, int64_t tiles, int64_t tilePixels, uint64_t budget) {
  int64_t n = std::min<int64_t>(std::max(threads, 1), tiles);
  // For example, a 1280 x 1280 tile takes 1,638,400 x 128 = 209,715,200 bytes, so a 1 GiB budget
  // holds 5. A zero budget still yields 1 below.
  n = std::min<int64_t>(n, static_cast<int64_t>(std::min<uint64_t>(budget / tileBytes(tilePixels), INT32_MAX)));
  return static_cast<int32_t>(std::max<int64_t>(n, 1));
}

int32_t tilesWaiting(int32_t inFlight, int64_t tiles, int64_t tilePixels, uint64_t budget) {
  if (inFlight <= 1) return 0;
  const uint64_t pixels = static_cast<uint64_t>(std::max<int64_t>(tilePixels, 1));
  const uint64_t perTile = tileBytes(tilePixels);
  // A forced count can exceed what the budget holds, so none wait then; this also keeps the
  // subtraction below from going under zero.
  if (budget / perTile < static_cast<uint64_t>(inFlight)) return 0;
  const uint64_t computing = static_cast<uint64_t>(inFlight) * perTile;
  const uint64_t spare = (budget - computing) / (pixels * kBytesPerWaitingTilePixel);
  const int64_t n = std::min<int64_t>({inFlight, std::max<int64_t>(tiles - inFlight, 0),
                                       static_cast<int64_t>(std::min<uint64_t>(spare, INT32_MAX))});
  return static_cast<int32_t>(n);
}

uint64_t engineMemoryAllowance() {
  const uint64_t set = g_allowanceForTesting.load();
  return set ? set : win::memoryAllowance();
}

void setMemoryAllowanceForTesting(uint64_t bytes) { g_allowanceForTesting.store(bytes); }

void setTilesInFlightForTesting(int32_t tiles) { g_inFlightForTesting.store(std::max(tiles, 0)); }

ThreadBudget threadBudget(int64_t tiles, int64_t tilePixels, uint64_t pictureBytes) {
  ThreadBudget b;
  b.threads = omp_in_parallel() ? 1 : omp_get_max_threads();
  const int32_t forced = g_inFlightForTesting.load();
  const uint64_t budget = tileMemoryBudget(engineMemoryAllowance(), pictureBytes);
  // A forced count ignores memory and is capped only by the tile count, at least 1.
  b.inFlight = forced ? static_cast<int32_t>(std::min<int64_t>(forced, std::max<int64_t>(tiles, 1)))
                      : tilesInFlight(b.threads, tiles, tilePixels, budget);
  // The tiles' own parallel loops share what the tiles in flight leave over.
  b.perTile = std::max(1, b.threads / b.inFlight);
  b.waiting = tilesWaiting(b.inFlight, tiles, tilePixels, budget);
  b.spreadOne = budget / tileBytes(tilePixels) >= static_cast<uint64_t>(kTilesToSpreadOne);
  return b;
}

}  // namespace kl
