/*
 * Caches rendered preview tiles so that only the tiles a view newly needs are rendered. plan fixes
 * the tile grid, the view rectangle and the block of tiles covering it, and clears the cache when
 * the key, wide flag or grid change. Tiles then come in through render, renderTile or keepTile,
 * and compose stitches the view from them for copyView. Each kept tile carries the plan count at
 * which it was last in a block, and dropOldest evicts by that count.
 */
#include "plugin/preview/preview_faithful.h"

#include <cstring>

namespace plugin {

bool FaithfulView::plan(int width, int height, bool wide, float edgeArea, const std::vector<uint8_t>& key, int left,
                        int top, int right, int bottom) {
  block_ = TileBlock{};
  // The view must be a non-empty rectangle inside the width x height image.
  if (left >= right || top >= bottom || left < 0 || top < 0 || right > width || bottom > height) return false;
  TileGrid grid = finalTileGrid(width, height, edgeArea);
  if (!tileRunsAlone(grid)) return false;
  // Other parameters, sizes or depth: the kept tiles are someone else's.
  if (key != key_ || wide != wide_ || grid.xs != grid_.xs || grid.ys != grid_.ys ||
      grid.tileWidth != grid_.tileWidth || grid.tileHeight != grid_.tileHeight)
    tiles_.clear();
  grid_ = std::move(grid);
  key_ = key;
  wide_ = wide;
  left_ = left, top_ = top, right_ = right, bottom_ = bottom;
  block_ = tileBlock(grid_, left, top, right, bottom);
  ++plans_;
  // Stamping the block's tiles with the new plan count marks them as most recently used for
  // dropOldest.
  for (auto& [at, tile] : tiles_)
    if (inBlock(at.first, at.second)) tile.used = plans_;
  return true;
}

void FaithfulView::dropOldest() {
  while (tiles_.size() > kMaxKeptTiles) {
    auto oldest = tiles_.end();
    for (auto it = tiles_.begin(); it != tiles_.end(); ++it)
      if (!inBlock(it->first.first, it->first.second) && (oldest == tiles_.end() || it->second.used < oldest->second.used))
        oldest = it;
    // Tiles of the current block are never evicted, so the cache stays above kMaxKeptTiles when
    // the block alone exceeds it.
    if (oldest == tiles_.end()) return;  // all the block's
    tiles_.erase(oldest);
  }
}

int64_t FaithfulView::keptBytes() const {
  int64_t bytes = 0;
  for (const auto& kept : tiles_) bytes += int64_t(kept.second.pixels.size());
  return bytes;
}

bool FaithfulView::needsInput() const {
  TileBlock tile;
  return missingTile(tile);
}

int FaithfulView::render(const uint8_t* in, int64_t inRowBytes, const Engine& engine) {
  TileBlock tile;
  while (missingTile(tile)) {
    // in points at the block's top-left pixel, and each tile's input is offset from there; a null
    // in while tiles are still missing gives -1.
    if (!in) return -1;
    const int rc = renderTile(in + inRowBytes * (tile.top - block_.top) + (tile.left - block_.left) * pixelBytes(),
                              inRowBytes, engine);
    // An engine failure stops the loop, and the tiles rendered before it stay kept.
    if (rc != 1) return rc;
  }
  compose();
  return 1;
}

bool FaithfulView::missingTile(TileBlock& tile) const {
  const std::vector<TileBlock> missing = missingTiles();
  if (missing.empty()) return false;
  tile = missing.front();
  return true;
}

std::vector<TileBlock> FaithfulView::missingTiles() const {
  std::vector<TileBlock> missing;
  for (int j = block_.y.first; j <= block_.y.last; ++j)
    for (int i = block_.x.first; i <= block_.x.last; ++i)
      if (!kept(i, j)) {
        TileBlock tile;
        tile.x = TileSpan{i, i};
        tile.y = TileSpan{j, j};
        tile.left = grid_.xs[size_t(i)], tile.top = grid_.ys[size_t(j)];
        tile.right = tile.left + grid_.columns(size_t(i)), tile.bottom = tile.top + grid_.rows(size_t(j));
        missing.push_back(tile);
      }
  return missing;
}

bool FaithfulView::keepTile(const std::vector<uint8_t>& key, int column, int row, int width, int height,
                            std::vector<uint8_t> pixels) {
  // A tile rendered elsewhere is taken only for the current key, inside the block, not yet kept,
  // with exactly the grid's size and width x height x pixelBytes bytes.
  if (key != key_ || column < block_.x.first || column > block_.x.last || row < block_.y.first ||
      row > block_.y.last || kept(column, row))
    return false;
  if (width != grid_.columns(size_t(column)) || height != grid_.rows(size_t(row)) ||
      pixels.size() != size_t(int64_t(width) * height * pixelBytes()))
    return false;
  tiles_.emplace(std::pair{column, row}, Kept{std::move(pixels), plans_});
  dropOldest();
  return true;
}

int FaithfulView::renderTile(const uint8_t* in, int64_t inRowBytes, const Engine& engine) {
  TileBlock tile;
  if (!missingTile(tile)) return 1;
  // Output rows are packed tightly, so a kept tile's stride is its width times pixelBytes, which
  // is the stride compose passes on.
  const int64_t rowBytes = tile.width() * pixelBytes();
  std::vector<uint8_t> out(size_t(rowBytes * tile.height()));
  const int rc = engine(in, inRowBytes, out.data(), rowBytes, tile.width(), tile.height());
  if (rc == 1) {
    tiles_.emplace(std::pair{tile.x.first, tile.y.first}, Kept{std::move(out), plans_});
    dropOldest();
  }
  return rc;
}

bool FaithfulView::compose() {
  std::vector<TileResult> results;
  for (int j = block_.y.first; j <= block_.y.last; ++j)
    for (int i = block_.x.first; i <= block_.x.last; ++i) {
      const auto kept = tiles_.find({i, j});
      if (kept == tiles_.end()) return false;
      results.push_back(TileResult{kept->second.pixels.data(), grid_.columns(size_t(i)) * pixelBytes()});
    }
  // Only the view: a block of nine tiles is some thirty times its size.
  TileBlock view;
  view.left = left_, view.top = top_, view.right = right_, view.bottom = bottom_;
  const int64_t rowBytes = int64_t(right_ - left_) * pixelBytes();
  // The result's stride is the view width; for example, a 200-pixel-wide view at 4 bytes per pixel
  // gives 800-byte rows.
  composed_.resize(size_t(rowBytes * (bottom_ - top_)));
  composeTiles(grid_, block_, wide_, results, view, composed_.data(), rowBytes);
  return true;
}

void FaithfulView::copyView(uint8_t* out, int64_t outRowBytes) const {
  const int64_t rowBytes = int64_t(right_ - left_) * pixelBytes();
  // Until compose has filled a buffer of this view's size, out is left untouched.
  if (composed_.size() < size_t(rowBytes * (bottom_ - top_))) return;
  for (int y = top_; y < bottom_; ++y)
    std::memcpy(out + outRowBytes * (y - top_), composed_.data() + rowBytes * (y - top_), size_t(rowBytes));
}

}  // namespace plugin
