// The block processor on its own: tile reading, band buffer, release, the
// interleaved mode and the stepping.
#include "vxdll/block_proc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"
#include "tests/vxdll/entry_testing.h"
#include "vxdll/block_read.h"

namespace {

using entrytest::Host;
using entrytest::Picture;

using BlockProc = kltest::LeakChecked;

// init on in -> out with the test host's callbacks and the engine's overlap.
int32_t setUp(BlockProcC3P3& p, const Picture& in, Picture& out, Host& host, int32_t width, int32_t height,
              int32_t targetW, int32_t targetH, int32_t format) {
  // The overlap 0.4f equals kl::overlapFraction(0.f). The test allocator, the free function and
  // the Host go to init, so each test can count the band's allocations and frees.
  return p.init(format, in.bytes.data(), in.rowBytes, out.bytes.data(), out.rowBytes, width, height, targetW,
                targetH, 0.4f, entrytest::hostAlloc, entrytest::hostFree, &host);
}

// Planes of w x h, owned by the test.
struct Planes {
  // p points at r, g and b in that order, the array shape that getBlock takes. Because p points
  // into the object itself, a Planes is used only where it was built.
  GIMG<float> r, g, b;
  GIMG<float>* p[3];
  Planes(int32_t w, int32_t h) : r(w, h), g(w, h), b(w, h), p{&r, &g, &b} {}
};

TEST_F(BlockProc, GetBlockScalesSamplesAndRepeatsTheLastColumnAndRow) {
  for (int32_t format : {KL_RGB8, KL_RGB16}) {
    SCOPED_TRACE(format);
    Picture in(format, 5, 3, format == KL_RGB16 ? 3 : 1);
    in.randomise(11);
    // The bottom-right pixel's second channel gets the top sample value, and the tile must repeat
    // that pixel into its extra columns and rows.
    in.setSample(4, 2, 1, format == KL_RGB16 ? 32768 : 255);
    // Samples become floats as (v + 0.49) / m. For example, 255 in 8-bit gives 255.49 / 256, about
    // 0.998.
    const double m = format == KL_RGB16 ? 32768.0 : 256.0;
    Planes t(8, 4);
    // Tile at (2, 1): 3 x 2 pixels inside, 5 columns and 2 rows beyond.
    ASSERT_EQ(getBlock(format, in.bytes.data(), in.rowBytes, in.width, in.height, 2, 1, t.p), 1);
    for (int c = 0; c < 3; ++c)
      for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 8; ++x) {
          // Positions past the image clamp to the last column, 4, and the last row, 2, which is
          // the repetition the tile must show.
          const int32_t sx = std::min(2 + x, 4), sy = std::min(1 + r, 2);
          EXPECT_FLOAT_EQ(t.p[c]->pixel(x, r)[0], static_cast<float>((in.sample(sx, sy, c) + 0.49) / m))
              << c << " " << x << "," << r;
        }
    // r's guard being intact confirms that getBlock wrote nothing past the 8 x 4 plane.
    EXPECT_TRUE(t.r.guardIntact());
  }
  // In 16-bit the top value 32768 maps slightly above 1.0.
  EXPECT_FLOAT_EQ(32768.49f / 32768.0f, 1.000015f);
}

TEST_F(BlockProc, GetBlockRefusesOtherFormatsAndPositionsOutsideTheImage) {
  Picture in(KL_RGB8, 4, 4);
  Planes t(4, 4);
  for (int32_t f : {0, 2, 5, 6, 7, 8}) EXPECT_EQ(getBlock(f, in.bytes.data(), in.rowBytes, 4, 4, 0, 0, t.p), 0) << f;
  // x = 4 equals the width of 4, so this tile would start outside the image, and so does y = -1;
  // both calls return 0.
  EXPECT_EQ(getBlock(KL_RGB8, in.bytes.data(), in.rowBytes, 4, 4, 4, 0, t.p), 0);
  EXPECT_EQ(getBlock(KL_RGB8, in.bytes.data(), in.rowBytes, 4, 4, 0, -1, t.p), 0);
  IMG3<float> tile(4, 4);
  EXPECT_EQ(getBlock3(5, in.bytes.data(), in.rowBytes, 4, 4, 0, 0, &tile), 0);
}

// The stride is width times 3 times the bytes per sample, rounded down to a multiple of 8, plus 8.
// RGB16 at width 1001 gives 6006, then 6000, then 6008. RGB8 at width 1 gives 3, then 0, then 8.
// Format 5 at width 10 gives 30, then 24, then 32.
TEST_F(BlockProc, BandStrideRoundsTheRowDownToEightBytesAndAddsEight) {
  struct Case {
    int32_t format, width;
    int64_t stride;
  };
  for (const Case& c : {Case{KL_RGB16, 1001, 6008}, Case{KL_RGB8, 1001, 3008}, Case{KL_RGB8, 8, 32},
                        Case{KL_RGB8, 1, 8}, Case{5, 10, 32}}) {
    Host host;
    Picture in(c.format == 5 ? KL_RGB8 : c.format, c.width, 2), out(in.format, c.width, 2);
    BlockProcC3P3 p(true);
    ASSERT_EQ(setUp(p, in, out, host, c.width, 2, 1280, 640, c.format), 1);
    EXPECT_EQ(p.bandStride, c.stride) << c.width;
    // The band holds tileHeight + 1 rows of the stride, and the host is asked for one byte more.
    EXPECT_EQ(p.band->size, c.stride * (p.tileHeight + 1));
    ASSERT_EQ(host.allocSizes.size(), 1u);
    EXPECT_EQ(host.allocSizes[0], c.stride * (p.tileHeight + 1) + 1);  // the guard byte
    p.release();
    EXPECT_EQ(host.frees, 1);
  }
}

TEST_F(BlockProc, DamagedBandGuardIsReportedAfterTheBandIsReleased) {
  Host host;
  Picture in(KL_RGB8, 10, 10), out(KL_RGB8, 10, 10);
  BlockProcC3P3 p(true);
  ASSERT_EQ(setUp(p, in, out, host, 10, 10, 1280, 1280, KL_RGB8), 1);
  // host.block is the band the host handed out, and its last byte is the guard, so this write
  // stands for an overrun of the band.
  static_cast<unsigned char*>(host.block)[host.blockSize - 1] = 0;
  p.release();
  EXPECT_EQ(host.frees, 1);
  // release does not throw on the damage. It leaves the error pending, and kl::takePending
  // collects it once the band is freed.
  EXPECT_EQ(kl::takePending(), kl::KLE_BAND_GUARD);
  p.release();  // a second release has nothing left to do
  EXPECT_EQ(host.frees, 1);
}

// Here the processor is destroyed while another exception unwinds. The band is still freed once,
// but no pending error is recorded.
TEST_F(BlockProc, DamagedBandGuardDuringAnotherFailureIsNotReported) {
  Host host;
  Picture in(KL_RGB8, 10, 10), out(KL_RGB8, 10, 10);
  try {
    BlockProcC3P3 p(true);
    setUp(p, in, out, host, 10, 10, 1280, 1280, KL_RGB8);
    static_cast<unsigned char*>(host.block)[host.blockSize - 1] = 0;
    throw std::runtime_error("first failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(host.frees, 1);
  EXPECT_EQ(kl::takePending(), 0);
}

// When the host's allocator returns null, the band comes from the heap. The guard sits right after
// the 100 requested bytes, and release frees the block on the heap rather than through the host.
TEST_F(BlockProc, BandFromTheHeapWhenTheHostRefuses) {
  Host host;
  host.allocReturnsNull = true;
  BandBuffer band;
  kl::allocateBandData(band, 100, entrytest::hostAlloc, entrytest::hostFree, &host);
  EXPECT_FALSE(band.hostAllocated);
  ASSERT_NE(band.data, nullptr);
  EXPECT_EQ(band.data[100], kl::kBandGuard);
  EXPECT_TRUE(kl::releaseBandData(band));
  EXPECT_EQ(host.allocs, 1);
  EXPECT_EQ(host.frees, 0);  // the heap's block goes back to the heap

  // With the host refusing and the next heap allocation failing, there is no source left, and
  // allocateBandData raises KLE_BAND_BUFFER.
  prim::fault::failHeapAllocations(1);
  try {
    kl::allocateBandData(band, 100, entrytest::hostAlloc, entrytest::hostFree, &host);
    ADD_FAILURE() << "no failure raised";
  } catch (const kl::klEngineError& e) {
    EXPECT_EQ(e.code, kl::KLE_BAND_BUFFER);
  }
}

// The host's callback takes an int32 size: the largest band it can express
// goes to it, anything larger straight to the heap, never a truncated request.
TEST_F(BlockProc, BandBeyondTheCallbacksSizeGoesToTheHeap) {
  const int64_t largest = std::numeric_limits<int32_t>::max() - 1;  // + guard byte = INT32_MAX
  for (int64_t size : {largest, largest + 1, int64_t{1} << 40}) {
    SCOPED_TRACE(size);
    Host host;
    host.allocReturnsNull = true;  // nothing is really allocated
    // Failing the heap ends every size in KLE_BAND_BUFFER without allocating anything, so only the
    // host's requests are observed.
    prim::fault::failHeapAllocations(1);
    BandBuffer band;
    try {
      kl::allocateBandData(band, size, entrytest::hostAlloc, entrytest::hostFree, &host);
      ADD_FAILURE() << "no failure raised";
    } catch (const kl::klEngineError& e) {
      EXPECT_EQ(e.code, kl::KLE_BAND_BUFFER);
    }
    // Only the largest size reaches the host, as INT32_MAX once the guard is added. One byte more,
    // or 2^40, never asks the host.
    if (size == largest) {
      ASSERT_EQ(host.allocSizes.size(), 1u);
      EXPECT_EQ(host.allocSizes[0], std::numeric_limits<int32_t>::max());
    } else {
      EXPECT_EQ(host.allocs, 0);
    }
    prim::fault::reset();
  }
}

// which = 0 omits the allocator and which = 1 omits the free function. Either omission raises
// KLE_BAND_BUFFER before the host is asked for anything.
TEST_F(BlockProc, MissingCallbackRaisesBandBuffer) {
  Picture in(KL_RGB8, 10, 10), out(KL_RGB8, 10, 10);
  Host host;
  for (int which = 0; which < 2; ++which) {
    BlockProcC3P3 p(true);
    try {
      p.init(KL_RGB8, in.bytes.data(), in.rowBytes, out.bytes.data(), out.rowBytes, 10, 10, 1280, 1280, 0.4f,
             which == 0 ? nullptr : entrytest::hostAlloc, which == 1 ? nullptr : entrytest::hostFree, &host);
      ADD_FAILURE();
    } catch (const kl::klEngineError& e) {
      EXPECT_EQ(e.code, kl::KLE_BAND_BUFFER);
    }
  }
  EXPECT_EQ(host.allocs, 0);
}

TEST_F(BlockProc, RefusedRecordEndsTheSetUpAndIsReleasedOnce) {
  Picture in(KL_RGB8, 10, 10), out(KL_RGB8, 10, 10);
  // Records: three planes, then the band buffer.
  for (long call = 1; call <= 4; ++call) {
    SCOPED_TRACE(call);
    Host host;
    // call picks which heap allocation fails, from 1 to 4. init then returns 0 with the host
    // untouched, and the following release has to handle the partly built state.
    prim::fault::failHeapAllocations(call);
    BlockProcC3P3 p(true);
    EXPECT_EQ(setUp(p, in, out, host, 10, 10, 1280, 1280, KL_RGB8), 0);
    EXPECT_EQ(host.allocs, 0);
    p.release();
    prim::fault::reset();
  }
}

TEST_F(BlockProc, InitAgainReplacesTilesAndBand) {
  Host host;
  Picture in(KL_RGB8, 30, 20), out(KL_RGB8, 30, 20);
  BlockProcC3P3 p(true);
  ASSERT_EQ(setUp(p, in, out, host, 30, 20, 1280, 1280, KL_RGB8), 1);
  // Re-initialising with a 10 x 5 picture frees the first band and allocates a new one, and the
  // tiles shrink to 12 x 8.
  ASSERT_EQ(setUp(p, in, out, host, 10, 5, 1280, 1280, KL_RGB8), 1);
  EXPECT_EQ(host.allocs, 2);
  EXPECT_EQ(host.frees, 1);
  EXPECT_EQ(p.tileWidth, 12);
  EXPECT_EQ(p.tileHeight, 8);
  EXPECT_EQ(p.planes[0]->width, 12);
  p.release();
  EXPECT_EQ(host.frees, 2);
}

TEST_F(BlockProc, AdvanceBlockVisitsEveryPositionOnce) {
  Host host;
  Picture in(KL_RGB8, 2303, 20), out(KL_RGB8, 2303, 20);
  BlockProcC3P3 p(true);
  // Narrow targets: 2303 / 1280 across (3 tiles) and 20 / 8 down.
  ASSERT_EQ(setUp(p, in, out, host, 2303, 20, 1280, 8, KL_RGB8), 1);
  ASSERT_EQ(p.tilesX, 3);
  // tileStarts gives the expected origins on each axis. The walk runs along a row first, with x
  // changing fastest, then moves down a row.
  const std::vector<int32_t> xs = entrytest::tileStarts(2303, p.tileWidth, p.stepX);
  const std::vector<int32_t> ys = entrytest::tileStarts(20, p.tileHeight, p.stepY);
  ASSERT_EQ(static_cast<int32_t>(ys.size()), p.tilesY);
  int moves = 0;
  for (size_t j = 0; j < ys.size(); ++j)
    for (size_t i = 0; i < xs.size(); ++i) {
      // init already sets the first position, so advanceBlock is called only before each later
      // tile, which makes tilesX × tilesY − 1 moves. One further call returns 0.
      if (i + j > 0) {
        ASSERT_EQ(p.advanceBlock(), 1);
        ++moves;
      }
      EXPECT_EQ(p.curX, xs[i]);
      EXPECT_EQ(p.curY, ys[j]);
    }
  EXPECT_EQ(p.advanceBlock(), 0);
  EXPECT_EQ(moves, p.tilesX * p.tilesY - 1);
  p.release();
}

// Runs the processor over a whole picture with an identity pipeline, in
// either mode.
Picture runProcessor(const Picture& in, bool planar, int32_t targetW, int32_t targetH) {
  // The output starts filled with 0x5A, so a byte that no tile writes would show up when the two
  // modes are compared.
  Picture out(in.format, in.width, in.height, 0, 0x5A);
  Host host;
  BlockProcC3P3 p(planar);
  EXPECT_EQ(setUp(p, in, out, host, in.width, in.height, targetW, targetH, in.format), 1);
  int tiles = 0;
  // In planar mode nextBlock3 gives nothing and nextBlock gives each tile; the interleaved mode is
  // the reverse. setBlock writes the current tile back and must return 1 each time.
  if (planar) {
    EXPECT_EQ(p.nextBlock3(), nullptr);
    while (p.nextBlock()) {
      EXPECT_EQ(p.setBlock(), 1);
      ++tiles;
    }
  } else {
    EXPECT_EQ(p.nextBlock(), nullptr);
    while (p.nextBlock3()) {
      EXPECT_EQ(p.setBlock(), 1);
      ++tiles;
    }
  }
  EXPECT_EQ(tiles, p.tilesX * p.tilesY);
  p.release();
  EXPECT_EQ(host.frees, 1);
  return out;
}

TEST_F(BlockProc, InterleavedModeGivesThePlanarResult) {
  for (int32_t format : {KL_RGB8, KL_RGB16}) {
    Picture in(format, 61, 45, 1);
    in.randomise(5);
    // Small targets give 3 x 3 tiles with overlaps in both directions.
    const Picture a = runProcessor(in, true, 32, 24);
    const Picture b = runProcessor(in, false, 32, 24);
    EXPECT_EQ(a.bytes, b.bytes) << format;
  }
}

TEST_F(BlockProc, SetBlockRefusesOtherFormatsWithoutWriting) {
  Host host;
  Picture in(KL_RGB8, 10, 10), out(KL_RGB8, 10, 10, 0, 7);
  BlockProcC3P3 p(true);
  // init accepts format 5, but nextBlock gives no tile, setBlock returns 0, and the output stays
  // filled with 7.
  ASSERT_EQ(setUp(p, in, out, host, 10, 10, 1280, 1280, 5), 1);
  EXPECT_EQ(p.nextBlock(), nullptr);
  EXPECT_EQ(p.setBlock(), 0);
  EXPECT_EQ(out.bytes, std::vector<unsigned char>(out.bytes.size(), 7));
  p.release();
}

}  // namespace
