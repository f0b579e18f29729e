/*
 * Checks BlockGrid, which covers an area with outer blocks whose borders overlap. initBlockGrid
 * sets the counts and the first block. Each nextGridBlock call moves one column along the row,
 * then on to the next row, and returns 0 once the grid is used up. The cores, which are the outer
 * blocks less their borders, must tile the area exactly once. A refused grid must come back zeroed
 * and hand out nothing.
 */
#include "planes/block_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using vx::BlockGrid;

struct Block {
  int x, y, w, h, column, row, visited;
};
// Snapshot of the walk state, so it can be compared and printed as one value.
Block current(const BlockGrid& g) { return {g.x, g.y, g.blockWidthNow, g.blockHeightNow, g.column, g.row, g.visited}; }
bool operator==(const Block& a, const Block& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.column == b.column && a.row == b.row &&
         a.visited == b.visited;
}
std::ostream& operator<<(std::ostream& o, const Block& b) {
  return o << "(" << b.x << "," << b.y << " " << b.w << "x" << b.h << " c" << b.column << " r" << b.row << " v"
           << b.visited << ")";
}

// Outer blocks of 10 x 8 with borders of 1: cores of 8 x 6. An area of
// 13 x 10 at (3, 2) takes 2 x 2 blocks; the last column is 5 wide, the last
// row 4 high.
TEST(BlockGrid, TwoByTwoWalk) {
  BlockGrid g;
  ASSERT_EQ(vx::initBlockGrid(g, 10, 8, 1, 1, 3, 2, 13, 10), 1);
  EXPECT_EQ(g.borderX, 1);
  EXPECT_EQ(g.borderY, 1);
  EXPECT_EQ(g.blockLimit, 5);
  EXPECT_EQ(g.columns, 2);
  EXPECT_EQ(g.rows, 2);
  EXPECT_EQ(g.originX, 3);
  EXPECT_EQ(g.originY, 2);
  EXPECT_EQ(g.blockWidth, 8);
  EXPECT_EQ(g.blockHeight, 6);
  EXPECT_EQ(g.lastWidth, 5);
  EXPECT_EQ(g.lastHeight, 4);
  // The first outer block starts one border before the origin, at (3 - 1, 2 - 1) = (2, 1). The
  // next column starts one core width further on, at x = 10.
  EXPECT_EQ(current(g), (Block{2, 1, 8, 6, 0, 0, 1}));
  const Block walk[] = {{10, 1, 5, 6, 1, 0, 2}, {2, 7, 8, 4, 0, 1, 3}, {10, 7, 5, 4, 1, 1, 4}};
  for (const Block& b : walk) {
    ASSERT_EQ(vx::nextGridBlock(g), 1);
    EXPECT_EQ(current(g), b);
  }
  // Past the end the grid stays at column 0, row 2. Further calls keep it there and leave visited
  // at 4.
  EXPECT_EQ(vx::nextGridBlock(g), 0);
  EXPECT_EQ(g.column, 0);
  EXPECT_EQ(g.row, 2);
  EXPECT_EQ(vx::nextGridBlock(g), 0);
  EXPECT_EQ(g.row, 2);
  EXPECT_EQ(g.visited, 4);
}

// Whatever the sizes, the cores handed out tile the area exactly once.
TEST(BlockGrid, CoresTileTheArea) {
  struct Case {
    int ow, oh, bx, by, ox, oy, aw, ah;
  };
  // {12, 9, 2, 3, -4, 7, 37, 11} has cores of 8 x 3, giving 5 columns and 4 rows; the last column
  // is 5 wide and the last row 2 high.
  const Case cases[] = {{10, 8, 1, 1, 3, 2, 13, 10},  {5, 5, 0, 0, 0, 0, 5, 5}, {5, 5, 0, 0, 0, 0, 4, 3},
                        {12, 9, 2, 3, -4, 7, 37, 11}, {3, 3, 1, 1, 0, 0, 7, 2}, {20, 20, 4, 4, 1, 1, 1, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ow << "x" << c.oh << " border " << c.bx << "," << c.by << " area " << c.aw
                                    << "x" << c.ah);
    BlockGrid g;
    ASSERT_EQ(vx::initBlockGrid(g, c.ow, c.oh, c.bx, c.by, c.ox, c.oy, c.aw, c.ah), 1);
    std::vector<int> hits(size_t(c.aw) * c.ah, 0);
    int blocks = 0;
    do {
      ++blocks;
      // Core origin in area coordinates: the outer block position, plus the border, minus the area
      // origin.
      const int x0 = g.x + g.borderX - c.ox, y0 = g.y + g.borderY - c.oy;
      for (int y = y0; y < y0 + g.blockHeightNow; ++y)
        for (int x = x0; x < x0 + g.blockWidthNow; ++x) {
          ASSERT_TRUE(x >= 0 && x < c.aw && y >= 0 && y < c.ah) << x << "," << y;
          ++hits[size_t(y) * c.aw + x];
        }
      EXPECT_EQ(g.visited, blocks);
    } while (vx::nextGridBlock(g));
    EXPECT_EQ(blocks, g.columns * g.rows);
    for (int h : hits) ASSERT_EQ(h, 1);
  }
}

TEST(BlockGrid, RefusedGridsHandOutNothing) {
  const int big = std::numeric_limits<int32_t>::max();
  struct Case {
    int ow, oh, bx, by, ox, oy, aw, ah;
    const char* what;
  };
  // With 3 x 3 cores, the "too many blocks" case asks for 715827883 columns and as many rows.
  const Case cases[] = {
      {4, 8, 2, 1, 0, 0, 10, 10, "no core columns"},
      {8, 4, 1, 2, 0, 0, 10, 10, "no core rows"},
      {8, 8, 1, 1, 0, 0, 0, 10, "empty area"},
      {8, 8, 1, 1, 0, 0, 10, -3, "negative area"},
      {3, 3, 0, 0, 0, 0, big, big, "too many blocks"},
      {8, 8, 1, 1, big - 5, 0, 10, 10, "positions past 32 bits"},
      {8, 8, -big, 1, 0, 0, 10, 10, "core past 32 bits"},
      {8, 8, 1, 1, std::numeric_limits<int32_t>::min(), 0, 10, 10, "origin below 32 bits"},
  };
  for (const Case& c : cases) {
    BlockGrid g;
    // Preset to a nonzero value, so the test can see that a refused init resets x to 0.
    g.x = 99;
    EXPECT_EQ(vx::initBlockGrid(g, c.ow, c.oh, c.bx, c.by, c.ox, c.oy, c.aw, c.ah), 0) << c.what;
    EXPECT_EQ(g.x, 0) << c.what;
    EXPECT_EQ(g.columns, 0) << c.what;
    EXPECT_EQ(vx::nextGridBlock(g), 0) << c.what;
  }
}

}  // namespace
