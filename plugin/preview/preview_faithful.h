// The preview at step 1 as the final run shows it: the final's own tiles
// under the view, each rendered by the engine on its own and put together
// as the whole-image run puts them (preview_tiles.h). The tiles' results are
// kept while the parameters stay, those of the views before too, up to
// kMaxKeptTiles (the tiles used longest ago go first, never the block's),
// so a pan over them or a zoom back renders nothing.
//
// The dialog's preview (preview_render.h) plans the view (plan), asks which
// tiles it lacks (needsInput, missingTiles, kept), hands their input to its
// worker and keeps what comes back (keepTile, key, wide), then puts the view
// together (compose) and copies it out (copyView). render, missingTile and
// renderTile render the tiles here, on the caller's thread: the benches
// and the fidelity check use them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "plugin/preview/preview_tiles.h"

namespace plugin {

class FaithfulView {
 public:
  // The tiles kept at most: three views' blocks of up to nine tiles (about
  // 3.3 MB each at 8 bits on a 6000 x 4000 photo, twice that at 16).
  static constexpr size_t kMaxKeptTiles = 27;

  // The engine on w x h pixels from `in` into `out`; its result (1 done).
  using Engine = std::function<int(const uint8_t* in, int64_t inRowBytes, uint8_t* out, int64_t outRowBytes, int w,
                                   int h)>;

  // Plans the view [left, right) x [top, bottom) of a width x height filter
  // rectangle (16-bit samples when `wide`); `key` names what else the
  // tiles' results depend on (the engine parameters), `edgeArea` the engine
  // parameter the overlap follows. False when the view is empty or the
  // tiles cannot be rendered alone; the caller then renders the view itself.
  bool plan(int width, int height, bool wide, float edgeArea, const std::vector<uint8_t>& key, int left, int top,
            int right, int bottom);
  // The rectangle whose input render() reads, in the filter rectangle.
  const TileBlock& block() const { return block_; }
  // True when some tile of the block is not kept, so render() needs input.
  bool needsInput() const;
  // Renders the tiles not kept from the block's input (rows of the block's
  // width; may be null when needsInput() is false) and puts the block
  // together. The engine's first result other than 1, or 1.
  int render(const uint8_t* in, int64_t inRowBytes, const Engine& engine);

  // The first tile of the block not kept, as the rectangle its input comes
  // from (in the filter rectangle); false when all are kept.
  bool missingTile(TileBlock& tile) const;
  // Renders that tile from its input (rows of the tile's width) and keeps
  // it; the engine's result.
  int renderTile(const uint8_t* in, int64_t inRowBytes, const Engine& engine);
  // True when tile (column, row) is kept.
  bool kept(int column, int row) const { return tiles_.count({column, row}) != 0; }
  // Every tile of the block not kept, in the walk's order.
  std::vector<TileBlock> missingTiles() const;
  // Keeps a tile rendered elsewhere (packed rows of `pixels`) when it is one
  // of the block's, still missing, of the grid's size, and rendered with the
  // parameters `key` of the kept tiles; true when kept.
  bool keepTile(const std::vector<uint8_t>& key, int column, int row, int width, int height,
                std::vector<uint8_t> pixels);
  // Puts the view together from the block's kept tiles; false when one is missing.
  bool compose();
  // The engine parameters the kept tiles belong to.
  const std::vector<uint8_t>& key() const { return key_; }
  // 16-bit samples.
  bool wide() const { return wide_; }
  // The view's pixels, after render() or compose(), into rows of the view's width.
  void copyView(uint8_t* out, int64_t outRowBytes) const;
  // The tiles kept, and the bytes of their pixels.
  size_t keptTiles() const { return tiles_.size(); }
  int64_t keptBytes() const;

 private:
  int64_t pixelBytes() const { return wide_ ? 6 : 3; }
  bool inBlock(int column, int row) const {
    return column >= block_.x.first && column <= block_.x.last && row >= block_.y.first && row <= block_.y.last;
  }
  // Drops the tiles used longest ago, outside the block, down to kMaxKeptTiles.
  void dropOldest();

  TileGrid grid_;
  TileBlock block_;
  bool wide_ = false;
  std::vector<uint8_t> key_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  struct Kept {
    std::vector<uint8_t> pixels;  // packed rows
    uint64_t used = 0;            // the plan that last had it in its block, or kept it
  };
  std::map<std::pair<int, int>, Kept> tiles_;  // by (column, row)
  uint64_t plans_ = 0;                         // plans made
  std::vector<uint8_t> composed_;                              // the view, packed
};

}  // namespace plugin
