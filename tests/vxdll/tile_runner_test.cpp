// Tiles side by side: the picture, the progress calls, a cancel at any tile
// and failures inside a tile must come out as the one-at-a-time walk (one
// thread) gives them, whatever the thread count, with nothing leaked.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "engine_common/errors/klerror.h"
#include "klenhlib/side_by_side.h"
#include "platform/prim/alloc.h"
#include "platform/win/memory_allowance.h"
#include "tests/engine_common/leak_checked.h"
#include "tests/engine_common/picture_hash.h"
#include "tests/vxdll/entry_testing.h"
#include "vxdll/compute_tiles.h"
#include "vxdll/entry_result.h"
#include "vxdll/entry_setup.h"
#include "vxdll/tile_params.h"
#include "vxdll/tile_runner.h"

namespace {

using entrytest::describe;
using entrytest::Host;
using entrytest::PipelineScope;
using entrytest::Picture;
using entrytest::ThreadsScope;

using TileRunner = kltest::LeakChecked;

constexpr int kThreadCounts[] = {2, 3, 8, 16};

// Under an address-space limit the threads share one heap, as klhost has
// them there: a heap of their own each (64 MiB of address space) leaves no
// room for the stacks of sixteen threads and their nested teams under 500 MB.
// Set before any test starts a thread.
[[maybe_unused]] const bool g_oneHeapUnderALimit = [] {
  struct rlimit as {};
  return getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY && mallopt(M_ARENA_MAX, 1) == 1;
}();

// A cheap pipeline whose result depends on where a sample lies in the tile
// and on its neighbours, so a tile blended at the wrong place or from the
// wrong planes shows.
void scramble(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams&) {
  GIMG<float> scratch(r->width, r->height);
  for (GIMG<float>* p : {r, g, b}) {
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) {
        const float left = x > 0 ? p->pixel(x - 1, y)[0] : 0.f;
        scratch.pixel(x, y)[0] = 0.5f * p->pixel(x, y)[0] + 0.3f * left + 0.2f * static_cast<float>((x * 7 + y * 3) % 11) / 11.f;
      }
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) p->pixel(x, y)[0] = scratch.pixel(x, y)[0];
  }
}

struct Outcome {
  klResult result;
  std::vector<unsigned char> out;
  std::vector<int32_t> progress;
  int allocs, frees;
};

// The full painting setting the plug-in sends for a large picture.
klResult paintFully(const klImageDesc* d) {
  return klDravelRGB2(d, 0, 0, 0.f, 4726.5625f, 1.f, 0.f, 1.f, 1.f, 0.5f, 1.f, 419.43f, 4.194f, 0.1f, 0, 1051.7f, 1.f,
                      10, 102.4f, 0.f);
}
// Colour space YCbCr, feature boost, mono light lines, fattened edges.
klResult paintOtherwise(const klImageDesc* d) {
  return klDravelRGB2(d, 0, 1, 1.5f, 2000.f, 1.2f, 0.1f, 1.3f, 1.f, 0.8f, 1.f, 300.f, 10.f, 0.2f, 1005, 500.f, 2.f, 10,
                      102.4f, 2.f);
}

template <class Entry>
Outcome runWith(int threads, const Picture& in, Entry entry, int cancelAt = 0) {
  ThreadsScope scope(threads);
  Picture out(in.format, in.width, in.height, 3, 0x5A);
  Host host;
  host.cancelAtCall = cancelAt;
  klImageDesc d = describe(in, out, host);
  const klResult r = entry(&d);
  return Outcome{r, out.bytes, host.progressDone, host.allocs, host.frees};
}

// After a failed tile, tiles handed out before the failure was known have
// had their progress call: the calls run ahead, in order, of the walk's.
void expectSameRun(const Outcome& got, const Outcome& want, bool progressMayRunAhead = false) {
  EXPECT_EQ(got.result, want.result);
  EXPECT_TRUE(got.out == want.out) << "the picture differs";
  if (progressMayRunAhead) {
    ASSERT_GE(got.progress.size(), want.progress.size());
    EXPECT_TRUE(std::equal(want.progress.begin(), want.progress.end(), got.progress.begin()));
    EXPECT_TRUE(std::is_sorted(got.progress.begin(), got.progress.end()));
  } else {
    EXPECT_EQ(got.progress, want.progress);
  }
  EXPECT_EQ(got.frees, got.allocs);
}

int32_t tileCount(int32_t w, int32_t h) {
  int32_t tw, th, size, step;
  kl::chooseTileSize(w, h, tw, th);
  return computeTiles(w, tw, 0.4f, size, step) * computeTiles(h, th, 0.4f, size, step);
}

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kUnlimited = UINT64_MAX;

// The tiles in flight from the allowance: half of what is left after the
// picture's buffers, in tiles of kBytesPerTilePixel bytes a pixel, within
// the threads and the tiles, and never below one.
TEST(TileBudget, TilesInFlightFollowTheAllowance) {
  constexpr int64_t kTile = 1280 * 960;  // 12 Mpx in 25 tiles
  constexpr uint64_t kTileBytes = uint64_t{kTile} * kl::kBytesPerTilePixel;
  struct Case {
    const char* what;
    uint64_t allowance, picture;
    int32_t threads;
    int64_t tiles;
    uint64_t budget;
    int32_t inFlight;
  };
  const Case cases[] = {
      {"nothing bounds the memory", kUnlimited, 72 * kMiB, 15, 25, kUnlimited, 15},
      {"a big machine: every thread", 23 * 1024 * kMiB, 72 * kMiB, 15, 25, (23 * 1024 * kMiB - 72 * kMiB) / 2, 15},
      {"more threads than tiles", kUnlimited, 0, 64, 25, kUnlimited, 25},
      {"one thread", kUnlimited, 0, 1, 25, kUnlimited, 1},
      {"no thread count", kUnlimited, 0, 0, 25, kUnlimited, 1},
      {"exactly three tiles' worth", 6 * kTileBytes + 100, 100, 15, 25, 3 * kTileBytes, 3},
      {"a byte short of three", 6 * kTileBytes + 99, 100, 15, 25, 3 * kTileBytes - 1, 2},
      {"600 MiB and a 24 Mpx picture", 600 * kMiB, 144 * 1000 * 1000, 15, 25, (600 * kMiB - 144000000) / 2, 1},
      {"2 GiB and a 24 Mpx picture", 2048 * kMiB, 144 * 1000 * 1000, 15, 25, (2048 * kMiB - 144000000) / 2, 6},
      {"less than one tile", kTileBytes, 0, 15, 25, kTileBytes / 2, 1},
      {"the picture takes it all", 100 * kMiB, 100 * kMiB, 15, 25, 0, 1},
      {"the picture takes more", 100 * kMiB, 300 * kMiB, 15, 25, 0, 1},
      {"no floor at the old fixed budget", 1024 * kMiB, 0, 15, 25, 512 * kMiB, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t budget = kl::tileMemoryBudget(c.allowance, c.picture);
    EXPECT_EQ(budget, c.budget);
    EXPECT_EQ(kl::tilesInFlight(c.threads, c.tiles, kTile, budget), c.inFlight);
  }
  // Larger tiles, fewer of them at once, down to one.
  EXPECT_LT(kl::tilesInFlight(64, 100, 4000 * 4000, 4096 * kMiB), kl::tilesInFlight(64, 100, 2000 * 2000, 4096 * kMiB));
  EXPECT_EQ(kl::tilesInFlight(16, 25, int64_t{1} << 40, 4096 * kMiB), 1);
}

// Finished tiles waiting to be blended hold their planes only: they take
// what the budget leaves after the tiles in flight, at most as many as
// those, within the tiles left over, none with one tile in flight.
TEST(TileBudget, WaitingTilesTakeWhatTheTilesInFlightLeave) {
  constexpr int64_t kTile = 1280 * 960;
  constexpr uint64_t kTileBytes = uint64_t{kTile} * kl::kBytesPerTilePixel;
  constexpr uint64_t kPlanes = uint64_t{kTile} * kl::kBytesPerWaitingTilePixel;
  struct Case {
    const char* what;
    int32_t inFlight;
    int64_t tiles;
    uint64_t budget;
    int32_t waiting;
  };
  const Case cases[] = {
      {"unlimited: as many as in flight", 15, 25, kUnlimited, 10},
      {"unlimited, many tiles", 15, 100, kUnlimited, 15},
      {"one tile in flight waits for none", 1, 25, kUnlimited, 0},
      {"every tile in flight", 25, 25, kUnlimited, 0},
      {"no byte to spare", 3, 25, 3 * kTileBytes, 0},
      {"planes for two", 3, 25, 3 * kTileBytes + 2 * kPlanes, 2},
      {"a byte short of two", 3, 25, 3 * kTileBytes + 2 * kPlanes - 1, 1},
      {"a forced count beyond the budget", 4, 25, 3 * kTileBytes, 0},
      {"room for more than in flight", 2, 25, 100 * kTileBytes, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kl::tilesWaiting(c.inFlight, c.tiles, kTile, c.budget), c.waiting);
  }
}

// The budget a run gets: from the allowance set for testing, else the
// process's; the forced count of tiles in flight above both, within the tiles.
TEST(TileBudget, RunsTakeTheAllowanceAndTheOverride) {
  ThreadsScope threads(8);
  {
    entrytest::AllowanceScope allowance(4 * 1280 * 960 * kl::kBytesPerTilePixel + 1000);
    const kl::ThreadBudget b = kl::threadBudget(25, 1280 * 960, 1000);
    EXPECT_EQ(b.threads, 8);
    EXPECT_EQ(b.inFlight, 2);
    EXPECT_EQ(b.perTile, 4);
    EXPECT_FALSE(b.spreadOne);  // the budget holds two tiles, not three
    entrytest::TilesInFlightScope forced(5);
    EXPECT_EQ(kl::threadBudget(25, 1280 * 960, 1000).inFlight, 5);
    EXPECT_EQ(kl::threadBudget(3, 1280 * 960, 1000).inFlight, 3);
  }
  {
    entrytest::AllowanceScope allowance(6 * 1280 * 960 * kl::kBytesPerTilePixel + 1000);
    EXPECT_TRUE(kl::threadBudget(1, 1280 * 960, 1000).spreadOne);
  }
  EXPECT_EQ(kl::engineMemoryAllowance(), win::memoryAllowance());
}

// A pipeline that counts the tiles it runs at once.
namespace concurrent {
std::atomic<int> g_now{0}, g_most{0};
void tile(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams& p) {
  const int now = ++g_now;
  for (int most = g_most.load(); now > most && !g_most.compare_exchange_weak(most, now);) {
  }
  scramble(r, g, b, p);
  --g_now;
}
}  // namespace concurrent

// Through the entry: the allowance bounds the tiles at once, whatever the threads.
TEST_F(TileRunner, TheAllowanceBoundsTheTilesAtOnce) {
  PipelineScope scope(concurrent::tile);
  Picture in(KL_RGB8, 2303, 1153, 1);
  in.randomise(3);
  const Outcome one = runWith(1, in, entrytest::runEntry);
  int32_t tw, th;
  kl::chooseTileSize(in.width, in.height, tw, th);
  int32_t sizeX, stepX, sizeY, stepY;
  computeTiles(in.width, tw, 0.4f, sizeX, stepX);
  computeTiles(in.height, th, 0.4f, sizeY, stepY);
  const uint64_t tileBytes = uint64_t(sizeX) * uint64_t(sizeY) * kl::kBytesPerTilePixel;
  const uint64_t picture = 2 * uint64_t(in.rowBytes) * uint64_t(in.height);
  for (int allowed : {1, 2, 4}) {
    SCOPED_TRACE(::testing::Message() << allowed << " tiles allowed");
    // The band counts with the pictures: a tile's worth of slack covers it.
    entrytest::AllowanceScope allowance(picture + 2 * tileBytes * uint64_t(allowed) + tileBytes);
    concurrent::g_most = 0;
    expectSameRun(runWith(16, in, entrytest::runEntry), one);
    EXPECT_LE(concurrent::g_most.load(), allowed);
    EXPECT_GE(concurrent::g_most.load(), 1);
  }
}

// Once every tile is handed out, the pieces of those still running are the
// pool's tasks on whatever thread runs them, so that the threads the last
// tiles leave idle take them up; before, a tile's pieces stay on its own
// thread and a free thread takes the next tile.
namespace pooled {
std::atomic<int> g_starts{0}, g_pooled{0};
std::atomic<bool> g_firstPooled{false};
void tile(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams& p) {
  const bool inPool = kl::inTaskPool();
  if (g_starts++ == 0) g_firstPooled = inPool;
  if (inPool) ++g_pooled;
  GIMG<float>* planes[3] = {r, g, b};
  kl::sideBySide(3, 0, [&](int c) { scramble(planes[c], planes[c], planes[c], p); });
}
}  // namespace pooled

TEST_F(TileRunner, TheLastTilesRunInTheTaskPool) {
  PipelineScope scope(pooled::tile);
  // Whether one tile in flight spreads over the team follows the budget, so
  // the test gives the engine room for it, whatever this machine allows.
  entrytest::AllowanceScope allowance(32 * 1024 * kMiB);
  struct Case {
    const char* what;
    int32_t width, height;
    int inFlight;
    bool firstPooled;
  };
  const Case cases[] = {{"one tile on eight threads", 1000, 700, 1, true},
                        {"nine tiles, two in flight", 2303, 1153, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture in(KL_RGB8, c.width, c.height, 1);
    in.randomise(11);
    const Outcome one = runWith(1, in, entrytest::runEntry);
    entrytest::TilesInFlightScope forced(c.inFlight);
    pooled::g_starts = pooled::g_pooled = 0;
    expectSameRun(runWith(8, in, entrytest::runEntry), one);
    EXPECT_EQ(pooled::g_starts.load(), tileCount(c.width, c.height));
    EXPECT_EQ(pooled::g_firstPooled.load(), c.firstPooled);
    EXPECT_GE(pooled::g_pooled.load(), 1);
    EXPECT_LE(pooled::g_pooled.load(), c.inFlight + 1);
  }
}

// A tile slower than those after it does not hold up the next ones: while
// the first tile computes, the second ends and waits to be blended, and a
// third starts on the thread it left. The first tile waits for that start
// (for a minute at most, so the test fails rather than hangs).
namespace overtaken {
std::atomic<int> g_starts{0};
std::atomic<bool> g_overtaken{false};
void tile(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams& p) {
  if (g_starts++ == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (g_starts.load() < 3 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    g_overtaken = g_starts.load() >= 3;
  }
  scramble(r, g, b, p);
}
}  // namespace overtaken

TEST_F(TileRunner, ASlowTileLetsLaterTilesStart) {
  PipelineScope scope(overtaken::tile);
  Picture in(KL_RGB8, 2303, 1153, 1);
  in.randomise(13);
  overtaken::g_starts = 1;  // the walk's first tile does not wait
  const Outcome one = runWith(1, in, entrytest::runEntry);
  entrytest::TilesInFlightScope forced(2);
  overtaken::g_starts = 0;
  expectSameRun(runWith(4, in, entrytest::runEntry), one);
  EXPECT_TRUE(overtaken::g_overtaken.load());
}

// The painting's reference pictures (their hashes, as the build before tiles
// followed the memory gave them) on every thread count, 8- and 16-bit, with
// one tile in flight, two, and all of them.
TEST_F(TileRunner, PaintingIsTheReferenceOneOnEveryThreadCountAndTilesInFlight) {
  struct Case {
    const char* what;
    int32_t format, width, height;
    klResult (*entry)(const klImageDesc*);
    int tiles;
    uint64_t reference;
  };
  const Case cases[] = {
      {"8-bit full painting", KL_RGB8, 4000, 40, paintFully, 5, 0xa511ea120f82d69eull},
      {"16-bit full painting", KL_RGB16, 4000, 40, paintFully, 5, 0x4e292cc4ca9152fbull},
      {"8-bit other setting", KL_RGB8, 40, 3001, paintOtherwise, 4, 0x0e351fafc5ef84b0ull},
      {"16-bit other setting", KL_RGB16, 40, 3001, paintOtherwise, 4, 0xd5eadc1734877da1ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(tileCount(c.width, c.height), c.tiles);
    Picture in(c.format, c.width, c.height, 1);
    in.randomise(static_cast<uint32_t>(c.width + c.height + c.format));
    for (int threads : {1, 2, 3, 8, 15, 32}) {
      for (int inFlight : {1, 2, c.tiles}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, " << inFlight << " tiles in flight");
        entrytest::TilesInFlightScope forced(inFlight);
        const Outcome got = runWith(threads, in, c.entry);
        EXPECT_EQ(got.result, KL_DONE);
        EXPECT_EQ(kltest::fnv1a(got.out), c.reference);
        EXPECT_EQ(static_cast<int>(got.progress.size()), c.tiles);
        EXPECT_EQ(got.frees, got.allocs);
      }
    }
  }
}

TEST_F(TileRunner, ManyTilesBlendAsOneAtATime) {
  PipelineScope scope(scramble);
  struct Size {
    int32_t w, h;
  };
  for (int32_t format : {KL_RGB8, KL_RGB16}) {
    for (Size s : {Size{2303, 1153}, Size{3001, 21}, Size{41, 3001}, Size{1925, 961}}) {
      SCOPED_TRACE(::testing::Message() << format << " " << s.w << "x" << s.h);
      Picture in(format, s.w, s.h, 3);
      in.randomise(static_cast<uint32_t>(s.w * 7 + s.h));
      const Outcome one = runWith(1, in, entrytest::runEntry);
      ASSERT_EQ(one.result, KL_DONE);
      ASSERT_EQ(static_cast<int32_t>(one.progress.size()), tileCount(s.w, s.h));
      for (int t : kThreadCounts) {
        SCOPED_TRACE(t);
        expectSameRun(runWith(t, in, entrytest::runEntry), one);
      }
    }
  }
}

TEST_F(TileRunner, CancelAtEveryTileLeavesWhatTheWalkLeft) {
  PipelineScope scope(scramble);
  Picture in(KL_RGB8, 2303, 1153, 1);
  in.randomise(5);
  const int tiles = tileCount(in.width, in.height);
  ASSERT_EQ(tiles, 9);
  for (int k = 1; k <= tiles; ++k) {
    SCOPED_TRACE(::testing::Message() << "cancel at tile " << k);
    const Outcome one = runWith(1, in, entrytest::runEntry, k);
    ASSERT_EQ(one.result, KL_CANCELLED);
    ASSERT_EQ(static_cast<int>(one.progress.size()), k);
    for (int t : kThreadCounts) {
      SCOPED_TRACE(t);
      expectSameRun(runWith(t, in, entrytest::runEntry, k), one);
    }
  }
}

// A pipeline that fails on the tile whose first red sample carries the mark;
// every other tile origin is kept clear of it.
namespace marked {
constexpr int kMark = 251;
int g_mode = 0;
void tile(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams& p) {
  const bool isMarked = std::fabs(r->pixel(0, 0)[0] - (kMark + 0.49f) / 256.f) < 1e-6f;
  scramble(r, g, b, p);
  if (!isMarked) return;
  switch (g_mode) {
    case 0: kl::raise(kl::KLE_IMAGE_ALLOC);
    case 1: throw std::bad_alloc();
    case 2: {  // a parked guard report from a working image
      GIMG<float> scratch(4, 4);
      scratch.row(4)[1] = 0.f;
      return;
    }
  }
}
}  // namespace marked

TEST_F(TileRunner, FailureInAnyTileIsReportedAsByTheWalk) {
  Picture in(KL_RGB8, 2303, 1153, 1);
  in.randomise(6);
  int32_t tw, th, sizeX, stepX, sizeY, stepY;
  kl::chooseTileSize(in.width, in.height, tw, th);
  computeTiles(in.width, tw, 0.4f, sizeX, stepX);
  computeTiles(in.height, th, 0.4f, sizeY, stepY);
  const std::vector<int32_t> xs = entrytest::tileStarts(in.width, sizeX, stepX);
  const std::vector<int32_t> ys = entrytest::tileStarts(in.height, sizeY, stepY);
  struct Mode {
    int mode;
    klResult expected;
  };
  const Mode modes[] = {{0, kl::KLE_IMAGE_ALLOC - 1000}, {1, KL_ERR_UNKNOWN}, {2, kl::KLE_GUARD_DAMAGED - 1000}};
  PipelineScope scope(marked::tile);
  for (const Mode& m : modes) {
    marked::g_mode = m.mode;
    for (size_t k = 0; k < xs.size() * ys.size(); k += 2) {
      SCOPED_TRACE(::testing::Message() << "mode " << m.mode << " tile " << k + 1);
      Picture p = in;
      for (size_t i = 0; i < xs.size() * ys.size(); ++i)
        p.setSample(xs[i % xs.size()], ys[i / xs.size()], 0, i == k ? marked::kMark : 0);
      const Outcome one = runWith(1, p, entrytest::runEntry);
      ASSERT_EQ(one.result, m.expected);
      for (int t : kThreadCounts) {
        SCOPED_TRACE(t);
        expectSameRun(runWith(t, p, entrytest::runEntry), one, true);
      }
    }
  }
}

// Allocations refused from some point on, wherever the tiles in flight are:
// the failure code of an image that cannot be had, nothing leaked.
TEST_F(TileRunner, AllocationFailuresInsideParallelTiles) {
  PipelineScope scope(scramble);
  Picture in(KL_RGB16, 2303, 1153, 1);
  in.randomise(7);
  for (int t : kThreadCounts) {
    for (int inFlight : {2, 9}) {
      for (long first : {4L, 5L, 6L, 9L, 12L}) {
        SCOPED_TRACE(::testing::Message() << t << " threads, " << inFlight
                                          << " tiles in flight, images refused from call " << first);
        ThreadsScope scope(t);
        entrytest::TilesInFlightScope forced(inFlight);
        Picture out(in.format, in.width, in.height, 1);
        Host host;
        klImageDesc d = describe(in, out, host);
        // The set-up's three planes and four records come first; after them
        // neither allocator serves.
        prim::fault::failImageAllocations(first, -1);
        prim::fault::failHeapAllocations(5, -1);
        const klResult r = entrytest::runEntry(&d);
        prim::fault::reset();
        EXPECT_EQ(r, kl::KLE_IMAGE_ALLOC - 1000);
        EXPECT_EQ(host.frees, host.allocs);
      }
    }
  }
}

// ---- the runner driven directly, on small tiles ----

namespace direct {

constexpr int32_t kWidth = 230, kHeight = 170, kTileWidth = 64, kTileHeight = 48;

// The one-at-a-time walk written out from the entry's steps: the next tile's
// planes, the progress call, the pipeline, the blend.
klResult walkOneAtATime(BlockProcC3P3& proc, const klEffectParams& p, const std::function<bool()>& ask) {
  GIMG<float>** planes = proc.nextBlock();
  if (!planes) return KL_ERR_SETUP;
  while (planes) {
    if (!ask()) return KL_CANCELLED;
    kl::runTile(planes[0], planes[1], planes[2], p);
    proc.setBlock();
    planes = proc.nextBlock();
  }
  return KL_DONE;
}

using Walk = std::function<klResult(BlockProcC3P3&, const std::function<bool()>&)>;

// Sets up a processor of small tiles over `in`, walks it, and turns a failure
// into its result code as the entry does.
Outcome walk(const Picture& in, int cancelAt, const Walk& how) {
  Picture out(in.format, in.width, in.height, 3, 0x5A);
  Host host;
  std::vector<int32_t> asked;
  const klResult r = kl::resultOf([&]() -> klResult {
    BlockProcC3P3 proc(true);
    if (!proc.init(in.format, in.bytes.data(), in.rowBytes, out.bytes.data(), out.rowBytes, in.width, in.height,
                   kTileWidth, kTileHeight, 0.4f, entrytest::hostAlloc, entrytest::hostFree, &host))
      return KL_ERR_SETUP;
    const std::function<bool()> ask = [&] {
      asked.push_back(static_cast<int32_t>(asked.size()) + 1);
      return static_cast<int>(asked.size()) != cancelAt;
    };
    const klResult result = how(proc, ask);
    proc.release();
    kl::raisePending();
    return result;
  });
  return Outcome{r, out.bytes, asked, host.allocs, host.frees};
}

}  // namespace direct

TEST_F(TileRunner, EveryTilesInFlightCancelAndFailureMatchesTheWalk) {
  Picture in(KL_RGB8, direct::kWidth, direct::kHeight, 1);
  in.randomise(8);
  int32_t sizeX, stepX, sizeY, stepY;
  computeTiles(in.width, direct::kTileWidth, 0.4f, sizeX, stepX);
  computeTiles(in.height, direct::kTileHeight, 0.4f, sizeY, stepY);
  const std::vector<int32_t> xs = entrytest::tileStarts(in.width, sizeX, stepX);
  const std::vector<int32_t> ys = entrytest::tileStarts(in.height, sizeY, stepY);
  const int tiles = static_cast<int>(xs.size() * ys.size());
  ASSERT_EQ(tiles, 36);

  const klEffectParams params = entrytest::untouchedParams();
  PipelineScope scope(marked::tile);
  ThreadsScope threads(2);  // the blends' and reads' own loops: small tiles need few
  marked::g_mode = 0;
  const int inFlights[] = {1, 2, 3, 7, 16};
  const int cancelAts[] = {0, 1, 2, 7, 36};  // 0: never
  const int failAts[] = {-1, 0, 6, 35};      // tile index; -1: none
  for (int fail : failAts) {
    Picture p = in;
    for (int i = 0; i < tiles; ++i)
      p.setSample(xs[static_cast<size_t>(i) % xs.size()], ys[static_cast<size_t>(i) / xs.size()], 0,
                  i == fail ? marked::kMark : 0);
    for (int cancelAt : cancelAts) {
      const Outcome want = direct::walk(p, cancelAt, [&](BlockProcC3P3& proc, const std::function<bool()>& ask) {
        return direct::walkOneAtATime(proc, params, ask);
      });
      const bool failed = fail >= 0 && (cancelAt == 0 || fail + 1 < cancelAt);
      ASSERT_EQ(want.result, failed ? kl::KLE_IMAGE_ALLOC - 1000 : cancelAt ? KL_CANCELLED : KL_DONE);
      for (int inFlight : inFlights) {
        SCOPED_TRACE(::testing::Message() << "tile " << fail << " fails, cancel at call " << cancelAt << ", "
                                          << inFlight << " tiles in flight");
        const kl::ThreadBudget budget{inFlight, inFlight, 1};
        expectSameRun(direct::walk(p, cancelAt,
                                   [&](BlockProcC3P3& proc, const std::function<bool()>& ask) {
                                     return kl::runTiles(proc, params, budget, ask);
                                   }),
                      want, failed);
      }
    }
  }
}

}  // namespace
