/*
 * Maps the host's sampled pixels of a thumbnail to filter-rectangle coordinates, plans the tiles
 * under them in a FaithfulView, keeps tiles as the worker returns them, and once all have come
 * composes them and picks out the samples. The samples stored by plan fix the window that
 * samples() later reads, so plan comes before keep and samples. TileGather is built from finished
 * plans, and next() is called until done(). Its inputs are keyed by tile rectangle, so plans that
 * share a tile share one buffer.
 */
#include "plugin/render/thumbnail_tiles.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "plugin/core/engine_view.h"
#include "plugin/core/plugin_app.h"
#include "plugin/render/tile_band.h"

namespace plugin {

ThumbnailSamples thumbnailSamplesOf(const host::FilterRecord& r, int scale) {
  ThumbnailSamples s;
  const EngineView v = EngineView::of(r);
  const host::Rect16& f = r.filterRect;
  const int fw = host::rectWidth(f), fh = host::rectHeight(f);
  // With no engine view or an empty filter rectangle, the samples stay empty, and plan then
  // refuses them.
  if (v.empty() || fw <= 0 || fh <= 0) return s;
  // A step of zero or below is taken as 1, so every sample maps to a distinct source position
  // rather than all collapsing onto one.
  scale = std::max(scale, 1);
  // A sampled pixel is the image's pixel at its coordinates times the step;
  // the first may lie before the filter rectangle's side, whose pixel stands for it.
  for (int x = 0; x < v.width; ++x)
    s.xs.push_back(int(std::clamp<int64_t>(int64_t(r.inRect.left + x) * scale - f.left, 0, fw - 1)));
  // Rows map the same way. For example, inRect.top 5, scale 4 and f.top 12 give ys 8, 12, 16, and
  // so on, each held within 0 to fh - 1.
  for (int y = 0; y < v.height; ++y)
    s.ys.push_back(int(std::clamp<int64_t>(int64_t(r.inRect.top + y) * scale - f.top, 0, fh - 1)));
  return s;
}

bool ThumbnailTiles::plan(int width, int height, bool wide, float edgeArea, const std::vector<uint8_t>& key,
                          const ThumbnailSamples& samples) {
  samples_ = samples;
  // An empty sample set is refused before view_ is planned.
  if (samples_.empty()) return false;
  // Because the samples increase, the first and last ones bound the window, and the ends are
  // exclusive, hence the + 1.
  return view_.plan(width, height, wide, edgeArea, key, samples_.xs.front(), samples_.ys.front(),
                    samples_.xs.back() + 1, samples_.ys.back() + 1);
}

bool ThumbnailTiles::keep(const std::vector<uint8_t>& key, int column, int row, int width, int height,
                          std::vector<uint8_t> pixels) {
  return view_.keepTile(key, column, row, width, height, std::move(pixels));
}

std::vector<uint8_t> ThumbnailTiles::samples() {
  // Three 8-bit samples make a pixel, or three 16-bit samples when the plan is wide.
  const int64_t pixelBytes = view_.wide() ? 6 : 3;
  const int left = samples_.xs.front(), top = samples_.ys.front();
  const int64_t windowRowBytes = int64_t(samples_.xs.back() + 1 - left) * pixelBytes;
  // The window covers only the samples' bounding box. For example, xs from 10 to 90 give 81
  // columns, which is 243 bytes a row at 3 bytes a pixel.
  std::vector<uint8_t> window(size_t(windowRowBytes * (samples_.ys.back() + 1 - top)));
  // If composing fails, the result is empty and view_ is kept.
  if (!view_.compose()) return {};
  view_.copyView(window.data(), windowRowBytes);
  view_ = FaithfulView{};  // the tiles are not needed any more
  std::vector<uint8_t> out;
  out.reserve(size_t(int64_t(columns()) * rows() * pixelBytes));
  for (int y : samples_.ys) {
    const uint8_t* row = window.data() + windowRowBytes * (y - top);
    // Each sample's pixel is copied in turn, and clamped samples repeat the same pixel, so out
    // holds exactly columns() x rows() pixels.
    for (int x : samples_.xs) out.insert(out.end(), row + (x - left) * pixelBytes, row + (x - left + 1) * pixelBytes);
  }
  return out;
}

TileGather::TileGather(const std::vector<ThumbnailTiles>& plans, int64_t pixelBytes, int64_t bandBytes)
    : pixelBytes_(pixelBytes), bandBytes_(std::max<int64_t>(bandBytes, 1)) {
  // A tile that several plans share is queued once, at its first occurrence, in plan order.
  std::set<TileRect> named;
  for (const ThumbnailTiles& plan : plans)
    for (const TileBlock& tile : plan.missingTiles())
      if (named.insert(tileRectOf(tile)).second) toCopy_.push_back(tile);
}

bool TileGather::next() {
  if (!current_) {
    // Returns true when nothing is left, which is when done() holds.
    if (toCopy_.empty()) return true;
    current_ = Copying{};
    current_->tile = toCopy_.front();
    toCopy_.erase(toCopy_.begin());
    current_->pixels = std::make_shared<std::vector<uint8_t>>();
    // The whole tile's size is reserved up front, so the band-by-band appends do not reallocate.
    current_->pixels->reserve(size_t(int64_t(current_->tile.width()) * current_->tile.height() * pixelBytes_));
  }
  Copying& c = *current_;
  const int rows = tileBandRows(c.tile, c.rows, pixelBytes_, bandBytes_);
  // On a refusal, c.rows is not advanced, so a later next() asks for the same band again.
  if (!appendTileRows(*theApp().filterRecord, c.tile, c.rows, rows, pixelBytes_, *c.pixels, "thumbnails"))
    return false;
  c.rows += rows;
  if (c.rows == c.tile.height()) {
    // A finished tile's buffer goes into inputs_, and the next call starts the next queued tile.
    inputs_[tileRectOf(c.tile)] = std::move(c.pixels);
    current_.reset();
  }
  return true;
}

}  // namespace plugin
