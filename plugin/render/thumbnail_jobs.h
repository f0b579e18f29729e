// The preset list's thumbnails as renders of the preview's worker, on its
// thumbnail lane (render_worker.h), so the dialog's thread never calls the
// engine for them nor waits for it. The dialog's thread copies the host's
// pixels of the thumbnails' area once, as it copies a tile's, and asks for
// one render per listed preset (start); from its timer it takes the ones
// that have finished, each turned into the list's 224 x 144 picture
// (collect), so each shows as it arrives and the list is usable meanwhile.
//
// One list at a time: a newer one, or drop, asks the worker to drop the
// older one's renders, and any of them that still finishes is not shown.
// Everything here runs on the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/filter.h"
#include "plugin/preview/render_worker.h"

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

class ThumbnailJobs {
 public:
  // Shows list item `item`'s picture (thumbnailPicture's layout).
  using Show = std::function<void(int item, const uint8_t* picture, int64_t stride)>;

  // A new list in place of the older one: item i rendered over `area` with
  // the engine parameters keys[i].
  void start(RenderWorker& worker, const ThumbnailArea& area, const std::vector<std::vector<uint8_t>>& keys);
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
  uint64_t ticket_ = 0;        // the list's
  std::vector<bool> waiting_;  // by item: its thumbnail is still to come
  int remaining_ = 0;
};

}  // namespace plugin
