// The final run's tiles, as the engine cuts the filter rectangle into them,
// so that the preview at step 1 can render exactly the tiles under its view
// and put them together as the whole-image run does.
//
// The engine tiles what it is given: a view alone, or a view with a margin,
// would be cut differently, and the area filters' regions end at the tile
// borders, so only the final's own tiles give the final's picture. The
// arithmetic here restates the engine's tiling (target tile size from the
// aspect, tiles per axis with the overlap, the walk whose last tile sits
// against the far side) and its cross-fade; tests hold both to the engine.
// Positions are relative to the filter rectangle's top-left corner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plugin {

struct TileGrid {
  int width = 0, height = 0;          // the filter rectangle
  int tileWidth = 0, tileHeight = 0;  // whole tiles, possibly past the far side
  std::vector<int> xs, ys;            // tile positions in the walk's order
  bool empty() const { return xs.empty() || ys.empty(); }
  // Pixels of tile column i (row j) inside the rectangle.
  int columns(size_t i) const;
  int rows(size_t j) const;
};

// The engine's overlap fraction for the engine parameter `edgeArea`.
float tileOverlap(float edgeArea);
// The engine's target tile size for a width x height image.
void targetTileSize(int width, int height, int& tileWidth, int& tileHeight);
// Tiles along one axis of length n for target t: the count, tile size and step.
int tilesAlong(int n, int t, float overlap, int& size, int& step);
// The whole run's grid; empty for an empty rectangle.
TileGrid finalTileGrid(int width, int height, float edgeArea);
// True when the engine, given one tile's pixels of the grid alone, cuts them
// into exactly that one tile (so its result is the final's tile).
bool tileRunsAlone(const TileGrid& grid);

// The indices [first, last] of the tiles along an axis that meet [a, b);
// first > last when none.
struct TileSpan {
  int first = 0, last = -1;
};
TileSpan tilesMeeting(const std::vector<int>& at, int size, int extent, int a, int b);

// The engine's cross-fade weights of the new tile over an overlap of n.
std::vector<float> crossFade(int n);

// Where the tiles' results go: the rectangle that the tiles of the spans
// cover, inside the filter rectangle.
struct TileBlock {
  TileSpan x, y;
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};
TileBlock tileBlock(const TileGrid& grid, int left, int top, int right, int bottom);

// One tile's result: packed rows of `columns` x `rows` pixels, 3 samples each.
struct TileResult {
  const uint8_t* data = nullptr;
  int64_t rowBytes = 0;
};

// Puts the block's tile results together into `out` (the size of `window`,
// the part of the block wanted: its left, top, right and bottom), as
// the engine puts the whole run together: across a band the new tile fades
// over the last one with rounding, down the bands the new band fades over the
// rows above with truncation. The results come already rounded, so a faded
// pixel can differ from the final's by a level; the rest are the final's.
// Pixels where the block meets a tile outside it are not the final's (no
// view pixel lies there). `results` holds the block's tiles row by row.
void composeTiles(const TileGrid& grid, const TileBlock& block, bool wide, const std::vector<TileResult>& results,
                  const TileBlock& window, uint8_t* out, int64_t outRowBytes);

}  // namespace plugin
