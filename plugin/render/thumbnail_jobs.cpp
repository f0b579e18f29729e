/*
 * Builds the thumbnails' shared input and final pictures, and tracks one list of preset renders on
 * the worker's thumbnail lane. Each list takes a new ticket; its jobs carry that ticket and an
 * item index, and collect skips renders of older tickets or of items no longer waiting. A list
 * from tiles first copies its input through gatherNext, one band per call, then submits each
 * plan's missing tiles; a refused copy falls back to one whole-area render per key. A failed
 * render drops the list before it is reported.
 */
#include "plugin/render/thumbnail_jobs.h"

#include <cstring>

#include "plugin/core/engine_view.h"
#include "plugin/core/plugin_app.h"
#include "plugin/core/plugin_errors.h"
#include "plugin/render/render_report.h"
#include "plugin/render/tile_band.h"

namespace plugin {

ThumbnailArea thumbnailAreaOf(const host::FilterRecord& r, int scale) {
  // Only 8- and 16-bit RGB pass; an empty area returns before the input buffer is read.
  if (r.imageMode != host::kModeRGBColor && r.imageMode != host::kModeRGB48) raiseCode(host::kBadModeErr);
  const EngineView v = EngineView::of(r);
  ThumbnailArea area;
  area.scale = scale;
  area.pixelBytes = v.pixelBytes;
  area.width = v.width, area.height = v.height;
  if (area.empty()) return area;
  if (!r.inData) raiseCannotGetImage("thumbnails", "the area's input missing");
  // Shorter host rows would make pack read past each row.
  if (r.inRowBytes < v.rowBytes()) raiseText("procInRect: the host's rows are shorter than the rectangle");
  v.pack(r.inData, r.inRowBytes, area.pixels);
  return area;
}

std::vector<uint8_t> thumbnailPicture(const uint8_t* rows, int width, int height, int64_t pixelBytes,
                                      int64_t& stride) {
  // Rows are rounded up to a multiple of 4 bytes: 224 * 3 = 672 is one already, so the stride is
  // 672.
  stride = (int64_t(kThumbWidth) * 3 + 3) & ~int64_t(3);
  std::vector<uint8_t> out(size_t(stride) * kThumbHeight, 0);
  // An empty or null area still gets the stride and an all-zero (black) picture.
  if (width <= 0 || height <= 0 || !rows) return out;
  // Six bytes a pixel means three 16-bit samples; any other size is read as three 8-bit samples.
  const bool wide = pixelBytes == 6;
  const int64_t rowBytes = width * pixelBytes;
  // With height 288, picture row 0 reads the area's row 287 and row 143 its row 1: rows are
  // picked, never averaged.
  for (int y = 0; y < kThumbHeight; ++y) {
    // The picture's rows bottom-up: its row y is the area's row from the bottom.
    const uint8_t* s = rows + (height - 1 - int64_t(y) * height / kThumbHeight) * rowBytes;
    uint8_t* t = out.data() + int64_t(y) * stride;
    for (int x = 0; x < kThumbWidth; ++x) {
      // Columns are picked the same way: with width 448, x = 1 reads column 2; a narrower area
      // repeats columns.
      const uint8_t* p = s + int64_t(x) * width / kThumbWidth * pixelBytes;
      for (int c = 0; c < 3; ++c) {
        uint8_t v;
        if (wide) {
          uint16_t w;
          // Copied by memcpy, since the 16-bit sample need not be aligned.
          std::memcpy(&w, p + 2 * c, 2);
          v = sample16To8(w);
        } else {
          v = p[c];
        }
        // 2 - c puts red last, giving blue-green-red.
        t[3 * x + 2 - c] = v;
      }
    }
  }
  return out;
}

void dimForPending(std::vector<uint8_t>& picture) {
  constexpr int kGrey = 208;
  // The +2 rounds to nearest: 0 becomes 156 and 255 becomes 220.
  for (uint8_t& v : picture) v = uint8_t((int(v) + 3 * kGrey + 2) / 4);
}

void ThumbnailJobs::start(RenderWorker& worker, const ThumbnailArea& area,
                          const std::vector<std::vector<uint8_t>>& keys) {
  // The new ticket makes collect skip the older list's whole-area renders; clearing tiles_ makes
  // this list's jobs count as whole-area ones.
  ++ticket_;
  tiles_.clear();
  gather_.reset();
  // One copy of the area, which every job of the list reads.
  const auto pixels = std::make_shared<const std::vector<uint8_t>>(area.pixels);
  std::vector<RenderJob> jobs(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    RenderJob& job = jobs[i];
    job.key = keys[i];
    job.item = int(i);
    job.ticket = ticket_;
    job.width = area.width, job.height = area.height, job.scale = area.scale;
    job.pixelBytes = area.pixelBytes;
    job.sharedInput = pixels;
  }
  waiting_.assign(keys.size(), true);
  remaining_ = int(keys.size());
  worker.submit(RenderLane::thumbnails, std::move(jobs));
}

void ThumbnailJobs::startFromTiles(RenderWorker& worker, std::vector<ThumbnailTiles> plans, const ThumbnailArea& area,
                                   const std::vector<std::vector<uint8_t>>& keys) {
  ++ticket_;
  // The older list's renders are not wanted while the input is copied (a
  // tile of it that still comes is kept where a plan has it).
  worker.cancel(RenderLane::thumbnails);
  tilePixelBytes_ = area.pixelBytes;
  // The gather takes the plans before they are moved into tiles_; the reverse order would hand it
  // an emptied vector.
  gather_.emplace(plans, tilePixelBytes_, kTileBandBytes);
  tiles_ = std::move(plans);
  // Area and keys are held only for the fallback in gatherNext.
  area_ = area;
  keys_ = keys;
  waiting_.assign(tiles_.size(), true);
  remaining_ = int(tiles_.size());
}

void ThumbnailJobs::gatherNext(RenderWorker& worker) {
  if (!gather_) return;
  if (!gather_->next()) {
    // Refused: each thumbnail is its area's render, as the preview's view is then.
    gather_.reset();
    const ThumbnailArea area = std::move(area_);
    const std::vector<std::vector<uint8_t>> keys = std::move(keys_);
    start(worker, area, keys);
    return;
  }
  // More bands are left: the caller calls again at a later turn.
  if (!gather_->done()) return;
  // Taken before reset destroys the gather that holds them.
  const TileInputs inputs = gather_->inputs();
  gather_.reset();
  area_ = ThumbnailArea{};
  keys_.clear();
  submitTiles(worker, inputs);
}

void ThumbnailJobs::submitTiles(RenderWorker& worker, const TileInputs& inputs) {
  // Item by item, so the thumbnails come one after the other.
  std::vector<RenderJob> jobs;
  for (size_t i = 0; i < tiles_.size(); ++i)
    for (const TileBlock& tile : tiles_[i].missingTiles()) {
      const auto input = inputs.find(tileRectOf(tile));
      // A tile with no input gets no job.
      if (input == inputs.end() || !input->second) continue;
      RenderJob job;
      job.key = tiles_[i].key();
      // The tile's first column and row, which the plan's keep uses to place it.
      job.column = tile.x.first, job.row = tile.y.first;
      job.item = int(i);
      job.ticket = ticket_;
      job.width = tile.width(), job.height = tile.height();
      job.pixelBytes = tilePixelBytes_;
      job.sharedInput = input->second;
      jobs.push_back(std::move(job));
    }
  worker.submit(RenderLane::thumbnails, std::move(jobs));
}

void ThumbnailJobs::drop(RenderWorker* worker) {
  ++ticket_;
  if (worker && remaining_ > 0) worker->cancel(RenderLane::thumbnails);
  waiting_.clear();
  tiles_.clear();
  gather_.reset();
  area_ = ThumbnailArea{};
  keys_.clear();
  remaining_ = 0;
}

void ThumbnailJobs::arrived(int item) {
  // Callers have checked item is in range and still waiting; a second call would count it twice.
  waiting_[size_t(item)] = false;
  --remaining_;
}

bool ThumbnailJobs::keepTile(RenderDone& done, const Show& show) {
  const RenderJob& job = done.job;
  ThumbnailTiles& plan = tiles_[size_t(job.item)];
  // Until the plan is complete the thumbnail stays waiting and nothing is shown.
  if (!plan.keep(job.key, job.column, job.row, job.width, job.height, std::move(done.output)) || !plan.complete())
    return false;
  const std::vector<uint8_t> samples = plan.samples();
  int64_t stride = 0;
  const std::vector<uint8_t> picture =
      thumbnailPicture(samples.data(), plan.columns(), plan.rows(), tilePixelBytes_, stride);
  arrived(job.item);
  show(job.item, picture.data(), stride);
  return true;
}

bool ThumbnailJobs::collect(RenderWorker& worker, const Show& show) {
  bool shown = false;
  for (RenderDone& done : worker.takeFinished(RenderLane::thumbnails)) {
    const RenderJob& job = done.job;
    // Out-of-range items, and any after drop has cleared waiting_, are skipped.
    if (job.item < 0 || size_t(job.item) >= waiting_.size() || !waiting_[size_t(job.item)]) continue;
    if (job.column >= 0 && size_t(job.item) < tiles_.size()) {
      // A tile is the final's whichever list asked for it: kept when its
      // thumbnail's plan has it, with the same parameters.
      if (done.rendered()) {
        shown |= keepTile(done, show);
        continue;
      }
      // A tile that did not render falls to the failure path below, unless it is stopped or from
      // an older list.
      if (job.ticket != ticket_ || done.stopped()) continue;
    } else {
      if (job.ticket != ticket_) continue;  // an older list's
      // A whole-area render ends its item whether it rendered or failed.
      arrived(job.item);
    }
    if (done.rendered()) {
      int64_t stride = 0;
      const std::vector<uint8_t> picture =
          thumbnailPicture(done.output.data(), job.width, job.height, job.pixelBytes, stride);
      show(job.item, picture.data(), stride);
      shown = true;
      continue;
    }
    if (done.stopped()) continue;
    // As when the engine failed on the dialog's thread: the list's other
    // thumbnails are not rendered.
    drop(&worker);
    // drop runs first because reportRender raises on any code but 1 and 0, leaving the loop.
    reportRender(done);
  }
  return shown;
}

}  // namespace plugin
