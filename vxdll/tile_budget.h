// How many tiles run side by side, and on how many threads each: bounded by
// the threads, the tiles, and the memory the process may have (the same
// allowance the host checks a picture against), of which the tiles in
// flight take at most half of what is left after the picture's buffers, and
// always at least one tile.
#pragma once

#include <cstdint>

#include "vxdll/include/klidravel20.h"

namespace kl {

// Working memory of one tile in flight, per tile pixel: its planes, the
// pipeline's copies and the area filters' images and trees, with the tile's
// layers and channels side by side (100 to 120 measured with the shipped
// looks on a 24 Mpx photo, rounded up). The public header states it for the
// callers.
constexpr int64_t kBytesPerTilePixel = KL_TILE_BYTES_PER_PIXEL;

// What a finished tile holds while it waits for the tiles before it to be
// blended, per tile pixel: its three float planes.
constexpr int64_t kBytesPerWaitingTilePixel = 3 * sizeof(float);

// What the tiles in flight may take together: half of `allowance` after
// `pictureBytes`; 0 when the picture alone takes it all, unlimited
// (UINT64_MAX) when the allowance is.
uint64_t tileMemoryBudget(uint64_t allowance, uint64_t pictureBytes);

// Tiles worth running side by side for `threads` threads, `tiles` tiles of
// `tilePixels` pixels each within `budget` bytes: at most the thread count
// and the tile count, and no more than the budget holds, at least 1 (1 means
// the one-at-a-time walk).
int32_t tilesInFlight(int32_t threads, int64_t tiles, int64_t tilePixels, uint64_t budget);

// Finished tiles that may wait to be blended beside `inFlight` tiles in
// flight, from what the budget leaves over after those: no more than
// `inFlight` (none when one tile is in flight) and the tiles that remain.
int32_t tilesWaiting(int32_t inFlight, int64_t tiles, int64_t tilePixels, uint64_t budget);

// The memory allowance the engine sizes its tiles by: the process's, or
// the one set for testing.
uint64_t engineMemoryAllowance();
// Sets the allowance in place of the process's; 0 goes back to the
// process's. For tests and benchmarks.
void setMemoryAllowanceForTesting(uint64_t bytes);
// Runs this many tiles in flight whatever the memory (0: as the budget
// says). For tests.
void setTilesInFlightForTesting(int32_t tiles);

// A tile spread over the whole team holds its pieces' blocks on more
// threads, whose heaps keep what they freed: about twice the memory of the
// same tile on its own threads. One tile in flight is spread only where the
// budget holds this many tiles.
constexpr int32_t kTilesToSpreadOne = 3;

// How a run shares out its threads: all the calling thread may use (one
// inside another parallel region), the tiles in flight, the threads each
// tile's own parallel loops get while every place in flight is taken, and
// the finished tiles that may wait in their planes to be blended, so that a
// tile slower than those after it does not hold their threads idle.
struct ThreadBudget {
  int32_t threads = 1;
  int32_t inFlight = 1;
  int32_t perTile = 1;
  int32_t waiting = 0;
  bool spreadOne = false;  // one tile in flight may take the whole team
};
// For `tiles` tiles of `tilePixels` pixels each over a picture whose
// buffers take `pictureBytes`.
ThreadBudget threadBudget(int64_t tiles, int64_t tilePixels, uint64_t pictureBytes);

}  // namespace kl
