// A preset's thumbnail at 100 % and above, as that look's final picture
// shows the thumbnail's area: the final run's tiles under the area, each
// rendered on its own and put together as the 100 % preview puts its view
// together (preview_faithful.h), and the area's samples taken from them.
// Rendered alone, the little area would give an area filter sized for the
// whole photo nothing but itself to work on, and it comes out flattened.
//
// The dialog's thread plans each thumbnail (plan), copies the input of the
// tiles every plan needs once, a band of rows a turn of its loop
// (TileGather), hands the tiles to the worker, keeps what comes back
// (keep) and takes the samples once all have come (samples).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/host/filter.h"
#include "plugin/preview/preview_faithful.h"

namespace plugin {

// The image pixels a thumbnail's area holds: columns xs and rows ys of the
// filter rectangle (increasing, as the host's sampled rectangle picks them).
struct ThumbnailSamples {
  std::vector<int> xs, ys;
  bool empty() const { return xs.empty() || ys.empty(); }
};
// The samples of the host's rectangle in force at sampling step `scale`
// (the rectangle within the filter rectangle, as the engine is given it).
ThumbnailSamples thumbnailSamplesOf(const host::FilterRecord& r, int scale);

class ThumbnailTiles {
 public:
  // The tiles under `samples` of a width x height filter rectangle (16-bit
  // samples when `wide`) for the engine parameters `key`, whose edge area
  // is `edgeArea`; false when the final's tiles cannot be rendered alone
  // (the thumbnail is then its area's render).
  bool plan(int width, int height, bool wide, float edgeArea, const std::vector<uint8_t>& key,
            const ThumbnailSamples& samples);
  // The tiles still to come, as the rectangles their input comes from.
  std::vector<TileBlock> missingTiles() const { return view_.missingTiles(); }
  // Keeps a tile rendered by the worker when it is one of the plan's, of
  // its parameters, still missing; true when kept.
  bool keep(const std::vector<uint8_t>& key, int column, int row, int width, int height, std::vector<uint8_t> pixels);
  bool complete() const { return !view_.needsInput(); }
  const std::vector<uint8_t>& key() const { return view_.key(); }
  int columns() const { return int(samples_.xs.size()); }
  int rows() const { return int(samples_.ys.size()); }
  // The samples of the final's picture (packed rows of columns() x rows()),
  // once complete; the tiles are let go.
  std::vector<uint8_t> samples();

 private:
  FaithfulView view_;
  ThumbnailSamples samples_;
};

// A tile's input (packed rows), by its rectangle in the filter rectangle,
// shared by every thumbnail whose plan has that tile.
using TileRect = std::tuple<int, int, int, int>;  // left, top, right, bottom
using TileInputs = std::map<TileRect, std::shared_ptr<const std::vector<uint8_t>>>;
inline TileRect tileRectOf(const TileBlock& t) { return {t.left, t.top, t.right, t.bottom}; }

// The input of every tile some plan needs, each copied once as the host
// delivers it at step 1, in bands of about `bandBytes`, so that no turn of
// the dialog's loop copies a whole tile (megabytes new to the process).
class TileGather {
 public:
  TileGather(const std::vector<ThumbnailTiles>& plans, int64_t pixelBytes, int64_t bandBytes);
  bool done() const { return !current_ && toCopy_.empty(); }
  // Copies the next band; false when the host refused it. The host's
  // rectangle in force is left on the band: the caller sets its own again.
  bool next();
  // The tiles' input, once done.
  const TileInputs& inputs() const { return inputs_; }

 private:
  struct Copying {
    TileBlock tile;
    std::shared_ptr<std::vector<uint8_t>> pixels;
    int rows = 0;  // copied so far
  };
  std::vector<TileBlock> toCopy_;
  std::optional<Copying> current_;  // the tile being copied
  TileInputs inputs_;
  int64_t pixelBytes_, bandBytes_;
};

}  // namespace plugin
