// The preset list's thumbnails as renders of the preview's worker, on its
// thumbnail lane (render_worker.h), so the dialog's thread never calls the
// engine for them nor waits for it. The dialog's thread copies the host's
// pixels of the thumbnails' area once, as it copies a tile's, and asks for
// one render per listed preset (start); at 100 % and above it copies the
// input of the final's tiles under the area once, a band a turn of its
// loop (gatherNext), and then asks for each preset's tiles instead
// (startFromTiles, thumbnail_tiles.h). Told by the worker that renders
// have finished, it takes them, each thumbnail turned
// into the list's 224 x 144 picture once it is complete (collect), so each
// shows as it arrives and the list is usable meanwhile. Until then its
// item shows the area unfiltered and dimmed (pendingPicture), which no
// finished thumbnail passes for.
//
// One list at a time: a newer one, or drop, asks the worker to drop the
// older one's renders, and any of them that still finishes is not shown.
// Everything here runs on the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/host/filter.h"
#include "plugin/preview/render_worker.h"
#include "plugin/render/thumbnail_tiles.h"

namespace plugin {

constexpr int kThumbWidth = 224, kThumbHeight = 144;

// The pixels every thumbnail of a list renders from: the host's input
// rectangle in force as the engine is given it (within the filter
// rectangle), packed rows, at sampling step `scale`.
struct ThumbnailArea {
  int width = 0, height = 0, scale = 1;
  int64_t pixelBytes = 3;
  std::vector<uint8_t> pixels;
  bool empty() const { return width <= 0 || height <= 0; }
};
// The area from the host's record (its input buffer is read, not kept).
ThumbnailArea thumbnailAreaOf(const host::FilterRecord& r, int scale);

// A thumbnail's picture from its rendered area (`rows`: packed, top-down,
// red-green-blue, 8 or 16 bits a sample by `pixelBytes`): 224 x 144
// bottom-up blue-green-red rows `stride` bytes apart, whole rows and
// columns picked or dropped, as a colour-on-colour stretch does. Black when
// the area is empty.
std::vector<uint8_t> thumbnailPicture(const uint8_t* rows, int width, int height, int64_t pixelBytes,
                                      int64_t& stride);

// What the item of a thumbnail still to come shows: `picture`
// (thumbnailPicture's layout, the area unfiltered) dimmed, its samples
// brought three quarters of the way to a light grey.
void dimForPending(std::vector<uint8_t>& picture);

class ThumbnailJobs {
 public:
  // Shows list item `item`'s picture (thumbnailPicture's layout).
  using Show = std::function<void(int item, const uint8_t* picture, int64_t stride)>;

  // A new list in place of the older one: item i rendered over `area` with
  // the engine parameters keys[i].
  void start(RenderWorker& worker, const ThumbnailArea& area, const std::vector<std::vector<uint8_t>>& keys);
  // A new list in place of the older one, at 100 % and above: item i the
  // samples of the final's tiles plans[i] (each plan's key its preset's);
  // their input is copied by gatherNext before they go to the worker. Should
  // the host refuse it, item i is rendered over `area` with keys[i] after all.
  void startFromTiles(RenderWorker& worker, std::vector<ThumbnailTiles> plans, const ThumbnailArea& area,
                      const std::vector<std::vector<uint8_t>>& keys);
  // The tiles' input is still being copied.
  bool gathering() const { return gather_.has_value(); }
  // Copies the next band of the tiles' input; the last one sends the tiles
  // to the worker. The host's rectangle in force is left on the band: the
  // caller sets its own again.
  void gatherNext(RenderWorker& worker);
  // Nothing of the list is wanted any more (`worker` may be null when
  // there is none).
  void drop(RenderWorker* worker);
  // Thumbnails of the list are still to come.
  bool pending() const { return remaining_ > 0; }
  // Shows the list's thumbnails finished since the last call; true when
  // one was shown. A render that failed drops the rest of the list and is
  // reported as a render on the dialog's thread is (its message, then the
  // error raised).
  bool collect(RenderWorker& worker, const Show& show);

 private:
  // A rendered tile of `done` kept for its thumbnail; true when that
  // thumbnail was shown with it.
  bool keepTile(RenderDone& done, const Show& show);
  // Item `item` is no longer to come.
  void arrived(int item);

  uint64_t ticket_ = 0;        // the list's
  std::vector<bool> waiting_;  // by item: its thumbnail is still to come
  int remaining_ = 0;
  // The tiles of the list's plans to the worker, item by item.
  void submitTiles(RenderWorker& worker, const TileInputs& inputs);

  std::vector<ThumbnailTiles> tiles_;  // by item, when the list renders from the final's tiles
  int64_t tilePixelBytes_ = 3;
  std::optional<TileGather> gather_;   // the tiles' input being copied
  // What the list renders should the host refuse a tile's input.
  ThumbnailArea area_;
  std::vector<std::vector<uint8_t>> keys_;
};

}  // namespace plugin
