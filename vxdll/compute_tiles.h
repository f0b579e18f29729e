// Tiling of one axis, for the block processor and the older whole-buffer
// entry.
#pragma once

#include <cstdint>

// Tiling of one axis of length n with target tile length t and overlap
// fraction `overlap` (widened to double before 1 - overlap is taken). Returns
// the tile count and sets the tile length and step. An overlap that is NaN
// or outside 0 .. 0.9 is limited to that range; n < 1 or t < 1 gives 0 tiles
// (size and step 0).
int32_t computeTiles(int32_t n, int32_t t, float overlap, int32_t& size, int32_t& step);
