// The faithful view's keeping of tiles rendered elsewhere (the preview's
// worker): what it refuses, so a stale or misplaced tile never enters the
// picture.
#include "plugin/preview/preview_faithful.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace plugin;

// Each row differs from the kept tile (0, 0) of the view's block in one
// thing; only the first is kept.
TEST(FaithfulView, KeepsOnlyAMissingTileOfTheBlockItsSizeAndTheKeptTilesParameters) {
  const std::vector<uint8_t> key = {1, 2, 3};
  const TileGrid grid = finalTileGrid(2400, 1600, 0);
  ASSERT_GE(grid.xs.size(), 2u);
  ASSERT_GE(grid.ys.size(), 2u);
  const int w = grid.columns(0), h = grid.rows(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> key;
    int column, row, width, height;
    int64_t bytes;      // of the pixels handed over
    bool keptBefore;    // the tile was kept once already
    bool kept;
  };
  const int64_t full = int64_t(w) * h * 3;
  const Case cases[] = {
      {"the block's missing tile", key, 0, 0, w, h, full, false, true},
      {"another key", {1, 2, 4}, 0, 0, w, h, full, false, false},
      {"outside the block (a column)", key, 1, 0, grid.columns(1), h, int64_t(grid.columns(1)) * h * 3, false, false},
      {"outside the block (a row)", key, 0, 1, w, grid.rows(1), int64_t(w) * grid.rows(1) * 3, false, false},
      {"outside the grid", key, -1, 0, w, h, full, false, false},
      {"another width", key, 0, 0, w - 1, h, int64_t(w - 1) * h * 3, false, false},
      {"another height", key, 0, 0, w, h + 1, int64_t(w) * (h + 1) * 3, false, false},
      {"pixels short of the size", key, 0, 0, w, h, full - 1, false, false},
      {"already kept", key, 0, 0, w, h, full, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaithfulView view;
    // A view inside the first tile, away from the others: its block is that tile.
    ASSERT_TRUE(view.plan(2400, 1600, false, 0, key, 10, 10, 110, 90));
    ASSERT_EQ(view.block().x.first, 0);
    ASSERT_EQ(view.block().x.last, 0);
    ASSERT_EQ(view.block().y.last, 0);
    if (c.keptBefore) {
      ASSERT_TRUE(view.keepTile(key, 0, 0, w, h, std::vector<uint8_t>(size_t(full), 7)));
    }
    EXPECT_EQ(view.keepTile(c.key, c.column, c.row, c.width, c.height, std::vector<uint8_t>(size_t(c.bytes), 9)),
              c.kept);
    // A refused tile leaves the view as it was: still lacking its tile, or
    // with the one kept before.
    EXPECT_EQ(view.needsInput(), !c.kept && !c.keptBefore);
    if (c.keptBefore) {
      ASSERT_TRUE(view.compose());
      std::vector<uint8_t> out(100 * 80 * 3);
      view.copyView(out.data(), 100 * 3);
      EXPECT_EQ(out.front(), 7);
      EXPECT_EQ(out.back(), 7);
    }
  }
}

}  // namespace

namespace {

// Plans a 1 x 1 view at (x, y) and keeps the block's missing tiles; false
// when one was refused.
bool viewAndKeep(FaithfulView& view, const TileGrid& grid, const std::vector<uint8_t>& key, int x, int y) {
  if (!view.plan(grid.width, grid.height, false, 0, key, x, y, x + 1, y + 1)) return false;
  for (const TileBlock& tile : view.missingTiles())
    if (!view.keepTile(key, tile.x.first, tile.y.first, tile.width(), tile.height(),
                       std::vector<uint8_t>(size_t(int64_t(tile.width()) * tile.height() * 3), 1)))
      return false;
  return !view.needsInput();
}

// The tiles of the views before stay, up to the bound: walking over every
// tile of a large photo, with the first view looked at again after each
// other one, keeps at most kMaxKeptTiles, the first view's always, and
// drops the ones used longest ago (the second view's), never the block's.
TEST(FaithfulView, KeepsTheTilesOfTheViewsBeforeUpToTheBoundTheOldestOutFirst) {
  const std::vector<uint8_t> key = {1, 2, 3};
  const TileGrid grid = finalTileGrid(6000, 4000, 0);
  ASSERT_GT(grid.xs.size() * grid.ys.size(), FaithfulView::kMaxKeptTiles);
  // A point inside tile (i, j) alone: past the tile before's far side.
  const auto inside = [&](size_t i, size_t j) {
    const int x = i == 0 ? 1 : grid.xs[i - 1] + grid.columns(i - 1) + 1;
    const int y = j == 0 ? 1 : grid.ys[j - 1] + grid.rows(j - 1) + 1;
    return std::pair{x, y};
  };
  FaithfulView view;
  const auto [x0, y0] = inside(0, 0);
  const auto [x1, y1] = inside(grid.xs.size() - 1, 0);  // the top row's far end
  ASSERT_TRUE(viewAndKeep(view, grid, key, x0, y0));
  ASSERT_TRUE(viewAndKeep(view, grid, key, x1, y1));
  for (size_t j = 1; j < grid.ys.size(); ++j)
    for (size_t i = 0; i < grid.xs.size(); ++i) {
      const auto [x, y] = inside(i, j);
      ASSERT_TRUE(viewAndKeep(view, grid, key, x, y)) << i << "," << j;
      EXPECT_LE(view.keptTiles(), FaithfulView::kMaxKeptTiles);
      ASSERT_TRUE(view.plan(6000, 4000, false, 0, key, x0, y0, x0 + 1, y0 + 1));
      EXPECT_FALSE(view.needsInput()) << "the first view, looked at again";
    }
  EXPECT_EQ(view.keptTiles(), FaithfulView::kMaxKeptTiles);
  EXPECT_EQ(view.keptBytes(), int64_t(FaithfulView::kMaxKeptTiles) * grid.tileWidth * grid.tileHeight * 3);
  ASSERT_TRUE(view.plan(6000, 4000, false, 0, key, x1, y1, x1 + 1, y1 + 1));
  EXPECT_TRUE(view.needsInput()) << "the second view, used longest ago";
  // Other parameters: none of them is of use.
  ASSERT_TRUE(view.plan(6000, 4000, false, 0, {9}, x0, y0, x0 + 1, y0 + 1));
  EXPECT_EQ(view.keptTiles(), 0u);
}

}  // namespace
