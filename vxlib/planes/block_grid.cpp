#include "planes/block_grid.h"

#include <limits>

namespace vx {
namespace {

bool fits(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The core of a block in column (row) i: the last one takes what is left of
// the area. This also holds for column (row) 0 of a grid one block wide
// (high), which is its last.
int32_t widthOf(const BlockGrid& g, int32_t column) { return column == g.columns - 1 ? g.lastWidth : g.blockWidth; }
int32_t heightOf(const BlockGrid& g, int32_t row) { return row == g.rows - 1 ? g.lastHeight : g.blockHeight; }

}  // namespace

int initBlockGrid(BlockGrid& g, int32_t outerWidth, int32_t outerHeight, int32_t borderX, int32_t borderY,
                  int32_t originX, int32_t originY, int32_t areaWidth, int32_t areaHeight) {
  g = BlockGrid{};
  const int64_t coreW = int64_t(outerWidth) - 2 * int64_t(borderX), coreH = int64_t(outerHeight) - 2 * int64_t(borderY);
  if (coreW <= 0 || coreH <= 0 || areaWidth <= 0 || areaHeight <= 0 || !fits(coreW) || !fits(coreH)) return 0;
  const int64_t columns = ceilDiv(areaWidth, coreW), rows = ceilDiv(areaHeight, coreH);
  const int64_t x0 = int64_t(originX) - borderX, y0 = int64_t(originY) - borderY;
  // Every origin nextGridBlock computes lies between x0 and x0 + areaWidth.
  if (!fits(columns * rows + 1) || !fits(x0) || !fits(y0) || !fits(x0 + areaWidth) || !fits(y0 + areaHeight)) return 0;

  g.x = static_cast<int32_t>(x0);
  g.y = static_cast<int32_t>(y0);
  g.borderX = borderX;
  g.borderY = borderY;
  g.visited = 1;
  g.blockLimit = static_cast<int32_t>(columns * rows + 1);
  g.columns = static_cast<int32_t>(columns);
  g.rows = static_cast<int32_t>(rows);
  g.column = 0;
  g.row = 0;
  g.originX = originX;
  g.originY = originY;
  g.blockWidth = static_cast<int32_t>(coreW);
  g.blockHeight = static_cast<int32_t>(coreH);
  g.lastWidth = static_cast<int32_t>(areaWidth - coreW * (columns - 1));
  g.lastHeight = static_cast<int32_t>(areaHeight - coreH * (rows - 1));
  g.blockWidthNow = widthOf(g, 0);
  g.blockHeightNow = heightOf(g, 0);
  return 1;
}

int nextGridBlock(BlockGrid& g) {
  // Past the last row already: asking again must not hand out blocks of a
  // row below the area.
  if (g.row >= g.rows) return 0;
  if (g.column + 1 < g.columns) {
    g.column += 1;
    g.blockWidthNow = widthOf(g, g.column);
  } else {
    g.column = 0;
    g.blockWidthNow = widthOf(g, 0);
    g.row += 1;
    if (g.row >= g.rows) return 0;
    g.blockHeightNow = heightOf(g, g.row);
  }
  // In 64 bits: a record filled by hand may hold any values.
  const int64_t x = int64_t(g.column) * g.blockWidth + g.originX - g.borderX;
  const int64_t y = int64_t(g.row) * g.blockHeight + g.originY - g.borderY;
  g.x = fits(x) ? static_cast<int32_t>(x) : 0;
  g.y = fits(y) ? static_cast<int32_t>(y) : 0;
  g.visited += 1;
  return 1;
}

}  // namespace vx
