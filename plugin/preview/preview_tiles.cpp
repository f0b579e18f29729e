/*
 * Restates how the engine cuts a rectangle into tiles and joins them. finalTileGrid takes a target
 * size from the aspect, then per axis a tile size and step (tilesAlong), then positions (walk).
 * tileBlock picks the tiles meeting a view. composeTiles cuts the window to the block and joins
 * the results in 8- or 16-bit samples with crossFade weights, rounding across a band and
 * truncating down the bands. tileRunsAlone checks each tile size stays one tile when tiled alone.
 */
#include "plugin/preview/preview_tiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace plugin {

namespace {

// The engine's longer tile side.
constexpr int kTileSide = 1280;

int64_t roundUp4(int64_t v) { return v % 4 == 0 ? v : (v / 4) * 4 + 4; }

// Positions of the walk along an axis: one step on while the tile ends
// before the far side, the last one moved back against it.
std::vector<int> walk(int extent, int size, int step) {
  // With extent 3000, size 1280 and step 1000 this gives 0, 1000, then 1720 (3000 - 1280) instead
  // of 2000. A tile at least as long as the extent gives just 0.
  std::vector<int> at{0};
  for (int64_t x = 0; x + size < extent;) {
    x = std::max<int64_t>(0, std::min<int64_t>(x + step, int64_t(extent) - size));
    at.push_back(int(x));
  }
  return at;
}

template <class S>
S load(const uint8_t* row, int64_t i) {
  S v;
  std::memcpy(&v, row + int64_t(sizeof(S)) * i, sizeof(S));
  return v;
}
template <class S>
void store(uint8_t* row, int64_t i, S v) {
  std::memcpy(row + int64_t(sizeof(S)) * i, &v, sizeof(S));
}

// The engine's roundings into 0..hi: half to even across a band, toward
// zero down the bands.
template <class S>
S roundSample(float v, float hi) {
  v = v > 0.0f ? v : 0.0f;
  v = v < hi ? v : hi;
  // Adding and then subtracting 2^23 rounds a float of this range to a whole number, ties to even
  // under the default rounding: 2.5 gives 2 and 3.5 gives 4. NaN fails v > 0 and becomes 0.
  return S(int32_t((v + 8388608.0f) - 8388608.0f));
}
template <class S>
S truncSample(float v, float hi) {
  // NaN gives 0; 2.9 gives 2.
  if (!(v > 0.0f)) return S(0);
  if (v >= hi) return S(hi);
  return S(v);
}

template <class S>
void compose(const TileGrid& g, const TileBlock& b, const std::vector<TileResult>& results, const TileBlock& v,
             uint8_t* out, int64_t outRowBytes) {
  const float hi = sizeof(S) == 2 ? 32768.0f : 255.0f;
  const int64_t pixel = 3 * int64_t(sizeof(S));
  const int64_t bandRowBytes = int64_t(v.width()) * pixel;
  // Holds one band of the window: each tile row is laid across it, then written to out.
  std::vector<uint8_t> band(size_t(bandRowBytes) * size_t(g.tileHeight));
  // k counts every tile of the block, including ones skipped below, so results[k] stays the tile
  // at (i, j).
  size_t k = 0;
  for (int j = b.y.first; j <= b.y.last; ++j) {
    const int rows = g.rows(size_t(j)), y = g.ys[size_t(j)];
    // Every pixel is made from the tiles' pixels at its own place and the
    // band above's at its own place, so only the window's rows and columns
    // are worked out.
    const int r0 = std::max(0, v.top - y), r1 = std::min(rows, v.bottom - y);
    for (int i = b.x.first; i <= b.x.last; ++i, ++k) {
      if (r0 >= r1) continue;
      const int cw = g.columns(size_t(i)), x = g.xs[size_t(i)];
      // The overlap with the tile before; the first of the block has none
      // to fade over (what lies there is outside every view it serves).
      const int ovX = i == b.x.first ? 0 : std::max(0, g.xs[size_t(i) - 1] + g.columns(size_t(i) - 1) - x);
      const int x0 = std::max(0, v.left - x), x1 = std::min(cw, v.right - x);
      if (x0 >= x1) continue;
      const std::vector<float> w = crossFade(ovX);
      const TileResult& t = results[k];
      // Tile column c lands in band column c + shift, never left of the window.
      const int64_t shift = int64_t(x) - v.left;
      for (int r = r0; r < r1; ++r) {
        const uint8_t* src = t.data + t.rowBytes * r;
        uint8_t* dst = band.data() + bandRowBytes * (r - r0);
        // Over the overlap the band already holds the tile before, and the new tile takes weight
        // w[c].
        for (int c = x0; c < std::min(ovX, x1); ++c)
          for (int ch = 0; ch < 3; ++ch) {
            const int64_t s = 3 * int64_t(c) + ch, d = 3 * (c + shift) + ch;
            const float f = float(load<S>(src, s)) * w[size_t(c)] + (1.0f - w[size_t(c)]) * float(load<S>(dst, d));
            store<S>(dst, d, roundSample<S>(f, hi));
          }
        const int from = std::max(ovX, x0);
        if (from < x1)
          std::memcpy(dst + (from + shift) * pixel, src + int64_t(from) * pixel, size_t(x1 - from) * size_t(pixel));
      }
    }
    if (r0 >= r1) continue;
    // The band's first ovY rows fade over the rows the band above wrote into out; the rest are
    // copied.
    const int ovY = j == b.y.first ? 0 : std::max(0, g.ys[size_t(j) - 1] + g.rows(size_t(j) - 1) - y);
    const std::vector<float> w = crossFade(ovY);
    for (int r = r0; r < r1; ++r) {
      const uint8_t* src = band.data() + bandRowBytes * (r - r0);
      uint8_t* dst = out + outRowBytes * (y + r - v.top);
      if (r >= ovY) {
        std::memcpy(dst, src, size_t(bandRowBytes));
        continue;
      }
      const float wn = w[size_t(r)], wo = 1.0f - w[size_t(r)];
      for (int64_t s = 0; s < int64_t(v.width()) * 3; ++s)
        store<S>(dst, s, truncSample<S>(float(load<S>(src, s)) * wn + float(load<S>(dst, s)) * wo, hi));
    }
  }
}

}  // namespace

// The last tile is cut at the far side: a single 1001-pixel tile of width 1004 has 1001 columns.
int TileGrid::columns(size_t i) const { return std::min(tileWidth, width - xs[i]); }
int TileGrid::rows(size_t j) const { return std::min(tileHeight, height - ys[j]); }

float tileOverlap(float edgeArea) {
  double o = (1.2 * edgeArea + 20.0) / 1024.0 + 256.0;
  // NaN (o != o) becomes 0.4, and the clamp holds the fraction to 0.1..0.4.
  if (o != o) o = 0.4;
  return float(std::clamp(o, 0.1, 0.4));
}

void targetTileSize(int width, int height, int& tileWidth, int& tileHeight) {
  double h = double(height) / width;
  if (!(h >= 0.5)) h = 0.5;
  if (h > 2.0) h = 2.0;
  // 6000 x 4000 has ratio 0.667, giving 1280 x 853; 4000 x 6000 has ratio 1.5, giving 853 x 1280.
  tileWidth = h <= 1.0 ? kTileSide : int(kTileSide / h);
  tileHeight = h <= 1.0 ? int(kTileSide * h) : kTileSide;
}

int tilesAlong(int n, int t, float overlap, int& size, int& step) {
  size = step = 0;
  if (n < 1 || t < 1) return 0;
  double o = overlap;
  if (!(o >= 0.0)) o = 0.0;
  if (o > 0.9) o = 0.9;
  const double c = 1.0 - o;
  int64_t tileSize, tileStep, count;
  // Under 1.5 targets, one tile covers n, rounded up to 4.
  if (n < int64_t(1.5 * t)) {
    count = 1;
    tileSize = tileStep = roundUp4(n);
  } else if (n < int64_t(2.0 * t * c * 1.5)) {
    count = 2;
    tileSize = roundUp4(int64_t(n * 0.5 / c));
    tileStep = roundUp4(n / 2);
  } else {
    tileSize = roundUp4(t);
    const int64_t span = n - tileSize;
    // For n 6000, t 1280 and overlap 0.4, the span is 4720. 4720 / 768 = 6.15, and adding 0.85
    // truncates to 6, so there are 7 tiles.
    count = std::max<int64_t>(int64_t(double(span) / (tileSize * c) + 0.85) + 1, 2);
    const int64_t d = span / (count - 1);
    tileStep = d + 1;
    const int64_t rem = span - (count - 1) * (d + 1);
    // Here d is 786 and the step 787. rem = 4720 - 6 x 787 is negative, so 787 stands, and walk
    // places the last tile at 4720.
    if (rem > 0) tileStep = rem / count + d + 2;
    // A step as long as the tile would leave no overlap, so the step falls to tileSize x (1 -
    // overlap).
    if (tileStep >= tileSize) tileStep = int64_t(tileSize * c);
  }
  size = int(std::max<int64_t>(tileSize, 1));
  step = int(std::max<int64_t>(tileStep, 1));
  return int(count);
}

TileGrid finalTileGrid(int width, int height, float edgeArea) {
  TileGrid g;
  if (width < 1 || height < 1) return g;
  g.width = width, g.height = height;
  const float overlap = tileOverlap(edgeArea);
  int tw, th, stepX, stepY;
  targetTileSize(width, height, tw, th);
  tilesAlong(width, tw, overlap, g.tileWidth, stepX);
  tilesAlong(height, th, overlap, g.tileHeight, stepY);
  g.xs = walk(width, g.tileWidth, stepX);
  g.ys = walk(height, g.tileHeight, stepY);
  return g;
}

bool tileRunsAlone(const TileGrid& g) {
  if (g.empty()) return false;
  std::set<int> columns, rows;
  for (size_t i = 0; i < g.xs.size(); ++i) columns.insert(g.columns(i));
  for (size_t j = 0; j < g.ys.size(); ++j) rows.insert(g.rows(j));
  // The overlap does not matter for a single tile, only whether it is one.
  const float overlap = tileOverlap(0);
  for (int w : columns)
    for (int h : rows) {
      int tw, th, size, step;
      targetTileSize(w, h, tw, th);
      // Each distinct tile size, taken as an image of its own, must give one tile of the grid's
      // size, or the engine would cut that tile's pixels differently.
      if (tilesAlong(w, tw, overlap, size, step) != 1 || size != g.tileWidth) return false;
      if (tilesAlong(h, th, overlap, size, step) != 1 || size != g.tileHeight) return false;
    }
  return true;
}

TileSpan tilesMeeting(const std::vector<int>& at, int size, int extent, int a, int b) {
  // first starts past the end and last at -1, so when no tile meets the range first stays greater
  // than last.
  TileSpan s{int(at.size()), -1};
  for (size_t k = 0; k < at.size(); ++k) {
    const int end = at[k] + std::min(size, extent - at[k]);
    if (at[k] < b && end > a) s.first = std::min(s.first, int(k)), s.last = int(k);
  }
  return s;
}

std::vector<float> crossFade(int n) {
  if (n <= 0) return {};
  if (n == 1) return {0.5f};
  if (n == 2) return {0.33333f, 0.66667f};
  if (n == 3) return {0.25f, 0.5f, 0.75f};
  const double kPi = 3.14159265358979323846;
  const double alpha = -0.05;
  std::vector<float> w(size_t(n), 1.0f);
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * kPi * k / (n - 1);
    // A cosine window with a cos 2a term weighted by alpha; it is 0 at both ends up to rounding.
    const double b = (alpha + 1.0) / 2.0 - 0.5 * std::cos(a) - (alpha / 2.0) * std::cos(2.0 * a);
    w[size_t(k)] = float(w[size_t(k)] * b);
  }
  // The weights are shifted so the first is 0 and none is negative. The running sum then never
  // falls, and dividing by its last value makes the weights climb from 0 to exactly 1.
  const float base = w[0];
  for (float& v : w) v = std::max(0.0f, v - base);
  double sum = 0.0;
  for (float& v : w) {
    sum += v;
    v = float(sum);
  }
  const float total = w[size_t(n) - 1];
  for (float& v : w) v /= total;
  return w;
}

TileBlock tileBlock(const TileGrid& g, int left, int top, int right, int bottom) {
  TileBlock b;
  b.x = tilesMeeting(g.xs, g.tileWidth, g.width, left, right);
  b.y = tilesMeeting(g.ys, g.tileHeight, g.height, top, bottom);
  // If no tile meets the view on some axis, the block is empty, with spans of first 0 and last -1.
  if (b.x.first > b.x.last || b.y.first > b.y.last) return TileBlock{};
  b.left = g.xs[size_t(b.x.first)];
  b.right = g.xs[size_t(b.x.last)] + g.columns(size_t(b.x.last));
  b.top = g.ys[size_t(b.y.first)];
  b.bottom = g.ys[size_t(b.y.last)] + g.rows(size_t(b.y.last));
  return b;
}

void composeTiles(const TileGrid& grid, const TileBlock& block, bool wide, const std::vector<TileResult>& results,
                  const TileBlock& window, uint8_t* out, int64_t outRowBytes) {
  TileBlock v = window;
  // The window is cut to the block, and out counts from the cut window's top-left; an empty cut
  // writes nothing.
  v.left = std::max(v.left, block.left), v.right = std::min(v.right, block.right);
  v.top = std::max(v.top, block.top), v.bottom = std::min(v.bottom, block.bottom);
  if (v.left >= v.right || v.top >= v.bottom) return;
  if (wide)
    compose<uint16_t>(grid, block, results, v, out, outRowBytes);
  else
    compose<uint8_t>(grid, block, results, v, out, outRowBytes);
}

}  // namespace plugin
