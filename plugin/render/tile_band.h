// A tile's input copied from the host a band of rows at a time, so that no
// turn of the dialog's loop copies a whole tile (megabytes of memory new to
// the process, slow to write the first time).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/filter.h"
#include "plugin/preview/preview_tiles.h"

namespace plugin {

// About this many bytes a band.
constexpr int64_t kTileBandBytes = int64_t(1) << 20;

// The rows of the band of `tile` (pixels of `pixelBytes`) from row `first`:
// about `bandBytes`, one at least, no more than are left.
int tileBandRows(const TileBlock& tile, int first, int64_t pixelBytes, int64_t bandBytes = kTileBandBytes);

// Rows [first, first + rows) of the tile's input, as the host delivers them
// at step 1 into `r` (the record of the filter run), appended to `into`;
// false when the host did not deliver them.
// The host's rectangle in force is the band's after it: the caller sets
// its own again. Rows delivered missing, not of the tile's width and
// `pixelBytes`, or not the rows asked for raise "cannot get image" for `who`.
bool appendTileRows(const host::FilterRecord& r, const TileBlock& tile, int first, int rows, int64_t pixelBytes,
                    std::vector<uint8_t>& into, const char* who);

}  // namespace plugin
