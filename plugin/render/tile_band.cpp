/*
 * Splits a tile's input into bands of about a byte budget and appends each band, fetched from the
 * host, to a growing buffer after checking its shape.
 */
#include "plugin/render/tile_band.h"

#include <algorithm>

#include "plugin/core/engine_view.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"

namespace plugin {

int tileBandRows(const TileBlock& tile, int first, int64_t pixelBytes, int64_t bandBytes) {
  // The row size is kept at one byte at least, so a zero-width tile cannot divide by zero.
  const int64_t rowBytes = std::max<int64_t>(int64_t(tile.width()) * pixelBytes, 1);
  // For example, a 512-wide tile at 3 bytes a pixel has 1536-byte rows, so 1 MiB gives 682 rows,
  // or fewer if fewer are left.
  return int(std::min<int64_t>(std::max<int64_t>(bandBytes / rowBytes, 1), tile.height() - first));
}

bool appendTileRows(const host::FilterRecord& r, const TileBlock& tile, int first, int rows, int64_t pixelBytes,
                    std::vector<uint8_t>& into, const char* who) {
  const host::Rect16& f = r.filterRect;
  // Only its input: the tile's output is the engine's.
  const int top = f.top + tile.top + first;
  // Tile coordinates are relative to the filter rectangle, so the rectangle's left and top are
  // added to ask the host for image coordinates.
  if (!theApp().requestInput(top, top + rows, f.left + tile.left, f.left + tile.right)) return false;
  const EngineView v = EngineView::of(r);
  if (!r.inData || r.inRowBytes < v.rowBytes() || v.width != tile.width() || v.height != rows ||
      v.pixelBytes != pixelBytes)
    raiseCannotGetImage(who, "a tile's input missing, not of the tile's width and depth, or not the rows asked for");
  // Rows are appended only after the delivered view matches the tile's width, the band's rows and
  // the pixel size.
  v.append(r.inData, r.inRowBytes, into);
  return true;
}

}  // namespace plugin
