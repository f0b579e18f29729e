#include "vxdll/tile_runner.h"

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "engine_common/errors/klerror.h"
#include "klenhlib/colour_adjust.h"
#include "klenhlib/side_by_side.h"
#include "vxdll/block_read.h"
#include "vxdll/pixel_formats.h"
#include "vxdll/tile_hook.h"
#include "vxdll/tile_layers.h"
#include "vxdll/tile_params.h"

namespace kl {
namespace {

using Plane = GIMG<float>;

// The three float planes a tile is read into and computed in.
struct PlaneSet {
  std::unique_ptr<Plane> plane[3];
};

// One place of the ring of tiles started and not yet blended; tile i uses
// place i % the ring's size. Its planes are a set taken from the runner's
// free sets, or the block processor's when one tile is in flight.
struct Slot {
  std::unique_ptr<PlaneSet> set;
  Plane* planes[3] = {nullptr, nullptr, nullptr};
  bool done = false;
  bool unread = false;  // the tile could not be read: the walk ends before it
  std::exception_ptr error;
};

// What is done with one tile: compute on any thread, blend on the calling
// thread once the block processor stands at the tile.
class TileJob {
 public:
  virtual ~TileJob() = default;
  // False when the tile cannot be read.
  virtual bool compute(BlockProcC3P3& proc, Slot& s, TilePosition at) const = 0;
  virtual void blend(BlockProcC3P3& proc, Slot& s) const = 0;
};

// The tile read into float planes and run through the tile pipeline.
class PlanesJob : public TileJob {
 public:
  explicit PlanesJob(const klEffectParams& params) : params_(params) {}
  bool compute(BlockProcC3P3& proc, Slot& s, TilePosition at) const override {
    if (!s.planes[0]) {
      if (!s.set) s.set = std::make_unique<PlaneSet>();
      for (int c = 0; c < 3; ++c) {
        if (!s.set->plane[c]) s.set->plane[c] = std::make_unique<Plane>(proc.tileWidth, proc.tileHeight);
        s.planes[c] = s.set->plane[c].get();
      }
    }
    if (!getBlock(proc.format, proc.src, proc.srcStride, proc.width, proc.height, at.x, at.y, s.planes)) return false;
    runTile(s.planes[0], s.planes[1], s.planes[2], params_);
    return true;
  }
  void blend(BlockProcC3P3& proc, Slot& s) const override { proc.setBlockFrom(s.planes); }

 private:
  const klEffectParams& params_;
};

// The colour adjustment alone: each tile row is read from the source,
// adjusted and blended into the band in one go, row by row.
class ColourRowsJob : public TileJob {
 public:
  explicit ColourRowsJob(const klEffectParams& params) : params_(params) {}
  bool compute(BlockProcC3P3&, Slot&, TilePosition) const override { return true; }
  void blend(BlockProcC3P3& proc, Slot&) const override {
    const int32_t x = proc.curX, y = proc.curY;
    proc.setBlockByRows([&](int32_t r, int32_t n, float* rgb, float* work) {
      readSourceRow(proc.format, proc.src, proc.srcStride, x, y + r, n, rgb);
      adjustColourRow(rgb, n, params_.contrast, params_.brightness, params_.saturation, work);
    });
    raisePending();
  }

 private:
  const klEffectParams& params_;
};

class Runner {
 public:
  // At most `inFlight` tiles compute at once, and at most `inFlight +
  // waiting` are started and not yet blended: a finished tile waits in its
  // planes for those before it, while a later one takes its thread.
  Runner(BlockProcC3P3& proc, const TileJob& job, int32_t inFlight, int32_t waiting,
         const std::function<bool()>& askProgress)
      : proc_(proc),
        job_(job),
        positions_(proc.tilePositions()),
        slots_(static_cast<size_t>(inFlight) + static_cast<size_t>(inFlight > 1 ? std::max(waiting, 0) : 0)),
        inFlight_(inFlight),
        askProgress_(askProgress) {
    // One tile at a time works in the processor's own planes.
    if (slots_.size() == 1)
      for (int c = 0; c < 3; ++c) slots_[0].planes[c] = proc.planes[c];
  }

  // The calling thread's part: progress, hand-out and blending in tile order.
  // With workers, each tile handed out is a task of the calling thread's
  // team, whose other threads take it up; its own loops get `perTile`
  // threads. Without (a team smaller than asked for) the coordinator
  // computes each tile itself.
  void coordinate(int32_t workers, int32_t perTile, TaskPool* pool = nullptr) {
    pool_ = pool;
    const int64_t tiles = static_cast<int64_t>(positions_.size());
    computing_ = std::max<int64_t>(1, std::min<int64_t>(inFlight_, workers));
    ring_ = workers >= 1 ? static_cast<int64_t>(slots_.size()) : 1;
    int64_t blended = 0;
    bool stopNew = false;  // a cancel or a failure: no tile starts any more
    bool failed = false;   // a failure: no tile is blended any more
    const auto mayStart = [&] {
      return !stopNew && authorized_ < tiles && authorized_ - blended < ring_ && authorized_ - finished_ < computing_;
    };
    while (true) {
      while (true) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!mayStart()) break;
        }
        if (!ask()) {
          stopNew = true;
          failed = failure_ != nullptr;
          break;
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++authorized_;
        }
        // Told before the last tile starts, so that its pieces spread too.
        if (pool_ && authorized_ == tiles) pool_->everyJobHandedOut();
        if (workers >= 1) handOut(perTile);
      }
      // No tile starts any more: the threads they leave idle may take up the
      // pieces of those still running.
      if (pool_ && stopNew) pool_->everyJobHandedOut();
      if (blended == authorized_) break;
      Slot& s = slots_[static_cast<size_t>(blended % ring_)];
      if (workers < 1) takeTile();
      {
        // Woken by every tile that ends: the next in tile order is blended,
        // or a later one's end lets another tile start.
        std::unique_lock<std::mutex> lock(mutex_);
        tileDone_.wait(lock, [&] { return s.done || mayStart(); });
        if (!s.done) continue;
      }
      // The tiles started before a cancel are the ones the one-at-a-time
      // walk finished before it, so they are still blended.
      if (!failed && !blend(s)) failed = stopNew = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.done = false;
        s.unread = false;
        s.error = nullptr;
        if (slots_.size() > 1) {
          // The planes go back to the free sets, for the next tile to start.
          if (s.set) freeSets_.push_back(std::move(s.set));
          for (Plane*& p : s.planes) p = nullptr;
        }
      }
      ++blended;
    }
  }

  // Stops the walk after a failure of the coordination itself: the tasks
  // handed out and not yet started find no tile to take.
  void abandon(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = e;
    authorized_ = claimed_;
  }

  // Releases the planes on the calling thread, then raises the failure of
  // the earliest failed tile (what the planes' release parked is dropped
  // then, as it is when a failure unwinds the one-at-a-time walk).
  klResult finish() {
    slots_.clear();
    freeSets_.clear();
    if (failure_) {
      takePending();
      std::rethrow_exception(failure_);
    }
    return cancelled_ ? KL_CANCELLED : KL_DONE;
  }

 private:
  bool ask() {
    try {
      if (askProgress_()) return true;
      cancelled_ = true;
    } catch (...) {
      failure_ = std::current_exception();
    }
    return false;
  }

  // A task for the next tile handed out, which whatever thread of the team
  // runs it computes.
  void handOut(int32_t perTile) {
    Runner* self = this;
#pragma omp task default(none) firstprivate(self, perTile)
    {
      omp_set_num_threads(perTile);
      self->takeTile();
    }
  }

  // Computes the next handed-out tile, if one is waiting, in a free set of
  // planes when there is one.
  void takeTile() {
    int64_t i;
    Slot* s;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (claimed_ >= authorized_) return;
      i = claimed_++;
      s = &slots_[static_cast<size_t>(i % ring_)];
      if (!s->planes[0] && !s->set && !freeSets_.empty()) {
        s->set = std::move(freeSets_.back());
        freeSets_.pop_back();
      }
    }
    if (pool_) pool_->jobStarted();
    try {
      s->unread = !job_.compute(proc_, *s, positions_[static_cast<size_t>(i)]);
    } catch (...) {
      s->error = std::current_exception();
    }
    if (pool_) pool_->jobEnded();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s->done = true;
      ++finished_;
    }
    tileDone_.notify_one();
  }

  // Blends a finished tile; false when the walk stops here.
  bool blend(Slot& s) {
    if (s.error) {
      failure_ = s.error;
      return false;
    }
    if (s.unread) return false;
    try {
      proc_.moveToNextTile();
      job_.blend(proc_, s);
      return true;
    } catch (...) {
      failure_ = std::current_exception();
      return false;
    }
  }

  BlockProcC3P3& proc_;
  const TileJob& job_;
  const std::vector<TilePosition> positions_;
  std::vector<Slot> slots_;
  const int64_t inFlight_;
  const std::function<bool()>& askProgress_;

  std::mutex mutex_;
  std::condition_variable tileDone_;
  std::vector<std::unique_ptr<PlaneSet>> freeSets_;
  TaskPool* pool_ = nullptr;  // the team's, told of every tile that starts and ends
  int64_t computing_ = 1;     // tiles computed at once
  int64_t ring_ = 1;          // places in use: tiles started and not yet blended
  int64_t authorized_ = 0;    // tiles the progress callback let start
  int64_t claimed_ = 0;       // tiles a worker took
  int64_t finished_ = 0;      // tiles whose computing ended
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

}  // namespace

bool colourTilesApply(const klEffectParams& p, int32_t format) {
  return isTileFormat(format) && tilePipelineIsProcessTile() && colourOnlyTile(p);
}

klResult runTiles(BlockProcC3P3& proc, const klEffectParams& params, const ThreadBudget& budget,
                  const std::function<bool()>& askProgress) {
  if (!isTileFormat(proc.format) || !proc.planar || !proc.planes[0] || !proc.band) return KL_ERR_SETUP;
  const PlanesJob planes(params);
  const ColourRowsJob colourRows(params);
  const bool colour = colourTilesApply(params, proc.format);
  const TileJob& job = colour ? static_cast<const TileJob&>(colourRows) : planes;
  const int32_t inFlight = colour ? 1 : std::max(1, budget.inFlight);
  Runner runner(proc, job, inFlight, budget.waiting, askProgress);
  // One tile at a time is the pool's only once the threads outnumber what
  // its layers and channels take side by side without one, and where the
  // memory is not what holds the tiles in flight to one.
  const bool walk = colour || budget.threads <= 1 ||
                    (inFlight == 1 && (budget.threads <= kLayerThreadsSideBySide || !budget.spreadOne));
  if (walk) {
    // The calling thread computes each tile itself, its loops on all threads.
    try {
      runner.coordinate(0, budget.threads);
    } catch (...) {
      runner.abandon(std::current_exception());
    }
    return runner.finish();
  }
  // The calling thread coordinates; the team's other threads take up the
  // tiles and, as the tiles run out, the pieces of those still running.
  // With one tile in flight its layers, channels and the bands of its area
  // filters spread over the team.
  TaskPool pool(budget.threads);
#pragma omp parallel num_threads(budget.threads + 1)
  {
    const TaskPoolMember member(pool);
    if (omp_get_thread_num() == 0) {
      try {
        runner.coordinate(omp_get_num_threads() - 1, budget.perTile, &pool);
      } catch (...) {
        runner.abandon(std::current_exception());
      }
    }
    // The team takes up the tasks here, each thread still a member of the
    // pool: past the end of the block it would no longer be.
#pragma omp barrier
  }
  return runner.finish();
}

}  // namespace kl
