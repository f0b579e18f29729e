// The preview's restatement of the final run's tiling and cross-fade, held
// to the engine's own functions (the composed picture is held to the final
// run in dialog_preview_test.cpp), and the tiles a view needs.
#include "plugin/preview/preview_tiles.h"

#include <gtest/gtest.h>

#include <tuple>

#include "vxdll/blend_ramp.h"
#include "vxdll/compute_tiles.h"
#include "vxdll/entry_setup.h"

namespace {

using namespace plugin;

TEST(PreviewTiles, TheGridIsTheEngines) {
  for (float edgeArea : {0.0f, 5000.0f, -300000.0f}) EXPECT_EQ(tileOverlap(edgeArea), kl::overlapFraction(edgeArea));
  const int sides[] = {1, 2, 3, 5, 600, 1279, 1280, 1919, 1920, 2303, 2304, 2400, 4000, 6000, 9999, 32767};
  for (int w : sides)
    for (int h : sides) {
      int tw, th, ew, eh;
      targetTileSize(w, h, tw, th);
      kl::chooseTileSize(w, h, ew, eh);
      ASSERT_EQ(tw, ew) << w << "x" << h;
      ASSERT_EQ(th, eh) << w << "x" << h;
    }
  for (int n = 1; n <= 32767; n += 13)
    for (int t : {640, 853, 1280})
      for (float o : {0.1f, 0.4f}) {
        int size, step, engineSize, engineStep;
        ASSERT_EQ(tilesAlong(n, t, o, size, step), computeTiles(n, t, o, engineSize, engineStep)) << n;
        ASSERT_EQ(size, engineSize) << n;
        ASSERT_EQ(step, engineStep) << n;
      }
  for (int n = 0; n < 2000; ++n) ASSERT_EQ(crossFade(n), blendRamp(n)) << n;
}

// Every tile of the final run, given to the engine alone, is one tile of
// the same size there, for any filter rectangle the host can have.
TEST(PreviewTiles, EveryTileRunsAlone) {
  for (int w = 1; w <= 32767; w += 97)
    for (int h : {1, 2, 400, 1600, 4000, 32767}) {
      ASSERT_TRUE(tileRunsAlone(finalTileGrid(w, h, 0))) << w << "x" << h;
      ASSERT_TRUE(tileRunsAlone(finalTileGrid(h, w, 0))) << h << "x" << w;
    }
}

TEST(PreviewTiles, TheBlockHoldsTheTilesUnderTheView) {
  const TileGrid g = finalTileGrid(2400, 1600, 0);
  ASSERT_EQ(g.xs, (std::vector<int>{0, 561, 1120}));
  ASSERT_EQ(g.ys, (std::vector<int>{0, 373, 744}));
  struct Case {
    int left, top, right, bottom;
    TileBlock want;
  };
  const Case cases[] = {
      {0, 0, 561, 373, {{0, 0}, {0, 0}, 0, 0, 1280, 856}},             // one tile
      {0, 0, 562, 374, {{0, 1}, {0, 1}, 0, 0, 1841, 1229}},            // one pixel into the next
      {1280, 856, 2400, 1600, {{1, 2}, {1, 2}, 561, 373, 2400, 1600}},  // past the first
      {859, 615, 1542, 986, {{0, 2}, {0, 2}, 0, 0, 2400, 1600}},       // across both overlaps
  };
  for (const Case& c : cases) {
    const TileBlock b = tileBlock(g, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(std::make_tuple(b.x.first, b.x.last, b.y.first, b.y.last, b.left, b.top, b.right, b.bottom),
              std::make_tuple(c.want.x.first, c.want.x.last, c.want.y.first, c.want.y.last, c.want.left, c.want.top,
                              c.want.right, c.want.bottom))
        << c.left << "," << c.top;
  }
}

}  // namespace
