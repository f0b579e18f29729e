// A walker over a grid of blocks that cover an area row by row, left to
// right. Every block has a core of blockWidth x blockHeight (the last column
// and row: lastWidth, lastHeight) and is handed out with its origin moved
// up and left by the border, so that callers can read an outer block of
// core + 2 x border around it.
#pragma once

#include <cstdint>

namespace vx {

// Field order is the record's layout.
struct BlockGrid {
  int32_t x, y;                           // origin of the current block (border subtracted)
  int32_t borderX, borderY;               // margin subtracted from every block origin
  int32_t blockWidthNow, blockHeightNow;  // size of the current block's core
  int32_t visited;                        // blocks handed out
  int32_t blockLimit;                     // columns x rows + 1 (read by nothing)
  int32_t columns, rows;                  // blocks across and down
  int32_t column, row;                    // index of the current block
  int32_t originX, originY;               // position of block (0, 0) before the border
  int32_t blockWidth, blockHeight;        // core of every block but the last in its row or column
  int32_t lastWidth, lastHeight;          // core of the last column's and the last row's blocks
};

// Sets up block (0, 0) of the grid that covers areaWidth x areaHeight with
// cores of (outerWidth - 2 borderX) x (outerHeight - 2 borderY) and returns
// 1. The current block's core is lastWidth (lastHeight) in the last column
// (row), the first one included when the grid is one block wide (high). Returns 0 with every field 0 (so that
// nextGridBlock hands out nothing) when a core or the area is empty or a count, origin or block position would not fit
// 32 bits.
int initBlockGrid(BlockGrid& grid, int32_t outerWidth, int32_t outerHeight, int32_t borderX, int32_t borderY,
                  int32_t originX, int32_t originY, int32_t areaWidth, int32_t areaHeight);

// Moves to the next block: 1 when there is one; 0 after the last (the
// record then holds column 0 and the advanced row, and further calls return
// 0 without changing it).
int nextGridBlock(BlockGrid& grid);

}  // namespace vx
