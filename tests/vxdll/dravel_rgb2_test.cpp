// The engine entry with injected tile pipelines: round trips, blending,
// saturation, descriptor checks, progress and cancellation, allocation and
// pipeline failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "engine_common/errors/klerror.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"
#include "tests/vxdll/entry_testing.h"
#include "vxdll/entry_setup.h"

namespace {

using entrytest::describe;
using entrytest::Host;
using entrytest::identityTile;
using entrytest::PipelineScope;
using entrytest::Picture;
using entrytest::runEntry;

using Entry = kltest::LeakChecked;

// Rows that two bands share (the vertical overlaps), from the tile walk.
std::vector<bool> sharedRows(int32_t width, int32_t height) {
  int32_t tw, th, size, step;
  kl::chooseTileSize(width, height, tw, th);
  computeTiles(height, th, 0.4f, size, step);
  const std::vector<int32_t> ys = entrytest::tileStarts(height, size, step);
  std::vector<bool> shared(height, false);
  for (size_t k = 1; k < ys.size(); ++k)
    for (int64_t y = ys[k]; y < std::min<int64_t>(height, int64_t{ys[k - 1]} + size); ++y) shared[y] = true;
  return shared;
}

struct RoundTripCase {
  int32_t width, height;
  int tilesX, tilesY;
};

// With an identity tile the picture comes back as it went in, except that a
// sample in a row shared by two bands may come back one lower (the vertical
// blend truncates); the padding bytes of the output rows are never touched.
TEST_F(Entry, IdentityTileRoundTripsEveryTiling) {
  PipelineScope scope(identityTile);
  const RoundTripCase cases[] = {
      {1, 1, 1, 1},       {5, 3, 1, 1},       {37, 23, 1, 1},     {1919, 7, 1, 1},
      {1920, 960, 2, 2},  {1921, 961, 2, 2},  {2303, 50, 3, 1},   {50, 2303, 1, 3},
      {3001, 21, 4, 1},   {2303, 1153, 3, 3}, {1922, 1151, 2, 2},
  };
  for (int32_t format : {KL_RGB8, KL_RGB16}) {
    for (const RoundTripCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " " << c.width << "x" << c.height);
      int32_t tw, th, size, step;
      kl::chooseTileSize(c.width, c.height, tw, th);
      ASSERT_EQ(computeTiles(c.width, tw, 0.4f, size, step), c.tilesX);
      ASSERT_EQ(computeTiles(c.height, th, 0.4f, size, step), c.tilesY);

      const int32_t pad = format == KL_RGB16 ? 3 : 5;  // odd: 16-bit rows start unaligned
      Picture in(format, c.width, c.height, pad);
      in.randomise(static_cast<uint32_t>(c.width * 31 + c.height));
      Picture out(format, c.width, c.height, pad, 0xA5);
      const std::vector<unsigned char> input = in.bytes;
      Host host;
      klImageDesc d = describe(in, out, host);
      ASSERT_EQ(runEntry(&d), KL_DONE);
      EXPECT_EQ(in.bytes, input);
      EXPECT_EQ(host.allocs, 1);
      EXPECT_EQ(host.frees, 1);
      EXPECT_EQ(static_cast<int>(host.progressDone.size()), c.tilesX * c.tilesY);

      const std::vector<bool> shared = sharedRows(c.width, c.height);
      long lower = 0, wrong = 0;
      for (int32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x)
          for (int ch = 0; ch < 3; ++ch) {
            const int32_t a = in.sample(x, y, ch), b = out.sample(x, y, ch);
            if (a == b) continue;
            if (shared[y] && b == a - 1)
              ++lower;
            else if (++wrong < 5)
              ADD_FAILURE() << "sample " << x << "," << y << "," << ch << ": " << a << " came back " << b;
          }
        const size_t rowEnd = static_cast<size_t>(y) * out.rowBytes + 3 * in.bps() * static_cast<size_t>(c.width);
        for (int32_t i = 0; i < pad; ++i) ASSERT_EQ(out.bytes[rowEnd + i], 0xA5) << "padding of row " << y;
      }
      EXPECT_EQ(wrong, 0);
      if (c.tilesY == 1) {
        EXPECT_EQ(lower, 0);
      }
    }
  }
}

// Each tile paints one flat value; the output must show the cross-fades of
// the weight ramps exactly where the tiles and bands overlap.
namespace flat {
int g_tile = 0;
const float kValues[] = {10, 240, 60, 200, 130, 30, 220, 90, 170};
void paint(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams&) {
  const float v = kValues[g_tile++ % 9];
  for (GIMG<float>* p : {r, g, b})
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) p->pixel(x, y)[0] = (v + (p == g ? 5.f : 0.f)) / 256.f;
}
}  // namespace flat

TEST_F(Entry, OverlapsAreCrossFadedWithTheWeightRamps) {
  PipelineScope scope(flat::paint);
  entrytest::ThreadsScope oneAtATime(1);  // the painter counts its calls as tiles
  struct Size {
    int32_t w, h;
  };
  for (Size s : {Size{2303, 40}, Size{40, 2303}, Size{1921, 961}}) {
    SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h);
    flat::g_tile = 0;
    Picture in(KL_RGB8, s.w, s.h), out(KL_RGB8, s.w, s.h, 0, 0);
    Host host;
    klImageDesc d = describe(in, out, host);
    ASSERT_EQ(runEntry(&d), KL_DONE);

    // Reference: blend the flat tiles by the documented rules with the reference
    // ramps, band by band.
    int32_t tw, th, sizeX, stepX, sizeY, stepY;
    kl::chooseTileSize(s.w, s.h, tw, th);
    computeTiles(s.w, tw, 0.4f, sizeX, stepX);
    computeTiles(s.h, th, 0.4f, sizeY, stepY);
    const std::vector<int32_t> xs = entrytest::tileStarts(s.w, sizeX, stepX);
    const std::vector<int32_t> ys = entrytest::tileStarts(s.h, sizeY, stepY);
    std::vector<double> dest(static_cast<size_t>(s.w) * s.h, 0.0);
    std::vector<double> band(s.w);
    int tile = 0;
    int32_t doneY = 0;
    for (int32_t y0 : ys) {
      int32_t doneX = 0;
      for (int32_t x0 : xs) {
        const double v = flat::kValues[tile++ % 9];
        const int32_t ov = doneX - x0;
        const std::vector<double> w = ov > 0 ? entrytest::referenceRamp(ov) : std::vector<double>{};
        for (int32_t x = x0; x < std::min(s.w, x0 + sizeX); ++x)
          band[x] = x - x0 < ov ? std::nearbyint(v * w[x - x0] + (1 - w[x - x0]) * band[x]) : v;
        doneX = std::min(s.w, x0 + sizeX);
      }
      const int32_t ov = doneY - y0;
      const std::vector<double> w = ov > 0 ? entrytest::referenceRamp(ov) : std::vector<double>{};
      for (int32_t y = y0; y < std::min(s.h, y0 + sizeY); ++y)
        for (int32_t x = 0; x < s.w; ++x) {
          double& o = dest[static_cast<size_t>(y) * s.w + x];
          o = y - y0 < ov ? std::trunc(band[x] * w[y - y0] + o * (1 - w[y - y0])) : band[x];
        }
      doneY = std::min(s.h, y0 + sizeY);
    }
    long off = 0;
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = 0; x < s.w; ++x) {
        const double e = dest[static_cast<size_t>(y) * s.w + x];
        // Ties and truncation may fall either side of the reference's double
        // arithmetic; a misplaced or missing ramp is off by far more.
        if (std::abs(out.sample(x, y, 0) - e) > 1 || std::abs(out.sample(x, y, 1) - (e + 5)) > 2) {
          if (++off < 5) ADD_FAILURE() << x << "," << y << ": " << out.sample(x, y, 0) << " expected " << e;
        }
      }
    EXPECT_EQ(off, 0);
  }
}

// Plane values the pipeline may leave: above the range, negative, NaN.
namespace fill {
float g_value = 0;
void constant(GIMG<float>* r, GIMG<float>* g, GIMG<float>* b, const klEffectParams&) {
  for (GIMG<float>* p : {r, g, b})
    for (int32_t y = 0; y < p->height; ++y)
      for (int32_t x = 0; x < p->width; ++x) p->pixel(x, y)[0] = g_value;
}
}  // namespace fill

TEST_F(Entry, OutputSaturatesToTheHostRangeAndNaNBecomesZero) {
  PipelineScope scope(fill::constant);
  struct Case {
    float value;
    int32_t out8, out16;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.2f, 255, 32768},  // 16-bit saturates at the host's 32768, not 39322
      {1.0f, 255, 32768},   {-0.5f, 0, 0}, {inf, 255, 32768}, {-inf, 0, 0},
      {std::nanf(""), 0, 0}, {1e30f, 255, 32768},
      {0.5f, 128, 16384},
      // Halves round to even.
      {2.5f / 256, 2, 320},  {3.5f / 256, 4, 448}, {2.5f / 32768, 0, 2}, {3.5f / 32768, 0, 4},
      {254.5f / 256, 254, 32576},
  };
  struct Size {
    int32_t w, h;
  };
  for (int32_t format : {KL_RGB8, KL_RGB16})
    for (const Case& c : cases)
      for (Size s : {Size{1921, 30}, Size{30, 1921}}) {  // horizontal and vertical blends
        SCOPED_TRACE(::testing::Message() << format << " " << c.value << " " << s.w << "x" << s.h);
        fill::g_value = c.value;
        Picture in(format, s.w, s.h), out(format, s.w, s.h, 0, 3);
        Host host;
        klImageDesc d = describe(in, out, host);
        ASSERT_EQ(runEntry(&d), KL_DONE);
        const int32_t want = format == KL_RGB8 ? c.out8 : c.out16;
        long bad = 0;
        for (int32_t y = 0; y < s.h; ++y)
          for (int32_t x = 0; x < s.w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
              const int32_t got = out.sample(x, y, ch);
              // A vertical cross-fade of two equal samples may truncate one lower.
              if (got != want && got != want - 1) ++bad;
            }
        EXPECT_EQ(bad, 0);
      }
}

struct BadCase {
  const char* what;
  void (*spoil)(klImageDesc&, Picture& in, Picture& out);
  klResult expected;
};

// Every bad field is refused with -3 before anything is touched; the format
// is checked by the set-up, after the band buffer has been allocated once.
TEST_F(Entry, DescriptorChecksInOrder) {
  PipelineScope scope(identityTile);
  const BadCase cases[] = {
      {"null inData", [](klImageDesc& d, Picture&, Picture&) { d.inData = nullptr; }, KL_ERR_PARAMS},
      {"null outData", [](klImageDesc& d, Picture&, Picture&) { d.outData = nullptr; }, KL_ERR_PARAMS},
      {"zero inRowBytes", [](klImageDesc& d, Picture&, Picture&) { d.inRowBytes = 0; }, KL_ERR_PARAMS},
      {"zero outRowBytes", [](klImageDesc& d, Picture&, Picture&) { d.outRowBytes = 0; }, KL_ERR_PARAMS},
      {"zero width", [](klImageDesc& d, Picture&, Picture&) { d.width = 0; }, KL_ERR_PARAMS},
      {"zero height", [](klImageDesc& d, Picture&, Picture&) { d.height = 0; }, KL_ERR_PARAMS},
      {"width -5", [](klImageDesc& d, Picture&, Picture&) { d.width = -5; }, KL_ERR_PARAMS},
      {"height -1", [](klImageDesc& d, Picture&, Picture&) { d.height = -1; }, KL_ERR_PARAMS},
      {"scale 0", [](klImageDesc& d, Picture&, Picture&) { d.scale = 0; }, KL_ERR_PARAMS},
      {"scale -1", [](klImageDesc& d, Picture&, Picture&) { d.scale = -1; }, KL_ERR_PARAMS},
      {"input stride a byte short", [](klImageDesc& d, Picture&, Picture&) { d.inRowBytes = 3 * d.width - 1; },
       KL_ERR_PARAMS},
      {"output stride a byte short", [](klImageDesc& d, Picture&, Picture&) { d.outRowBytes = 3 * d.width - 1; },
       KL_ERR_PARAMS},
      {"negative input stride", [](klImageDesc& d, Picture&, Picture&) { d.inRowBytes = -3 * d.width; },
       KL_ERR_PARAMS},
      {"negative output stride", [](klImageDesc& d, Picture&, Picture&) { d.outRowBytes = -3 * d.width; },
       KL_ERR_PARAMS},
      {"16-bit stride of an 8-bit row",
       [](klImageDesc& d, Picture&, Picture&) {
         d.format = KL_RGB16;
         d.width /= 2;
         d.inRowBytes = 3 * d.width;
       },
       KL_ERR_PARAMS},
      {"output is the input", [](klImageDesc& d, Picture& in, Picture&) { d.outData = in.bytes.data(); },
       KL_ERR_PARAMS},
      {"output starts inside the input's last row",
       [](klImageDesc& d, Picture& in, Picture&) {
         d.outData = in.bytes.data() + static_cast<size_t>(in.rowBytes) * (in.height - 1) + 2;
       },
       KL_ERR_PARAMS},
      {"input starts inside the output",
       [](klImageDesc& d, Picture&, Picture& out) { d.inData = out.bytes.data() + out.rowBytes; }, KL_ERR_PARAMS},
      {"range beyond the address space",
       [](klImageDesc& d, Picture&, Picture&) {
         d.inData = reinterpret_cast<const void*>(std::numeric_limits<uintptr_t>::max() - 100);
       },
       KL_ERR_PARAMS},
      // Formats other than 1 and 3 skip the stride and overlap checks and
      // take the set-up's -1.
      {"format 5", [](klImageDesc& d, Picture&, Picture&) { d.format = KL_ARGB8; }, KL_ERR_SETUP},
      {"format 5, short stride",
       [](klImageDesc& d, Picture&, Picture&) {
         d.format = KL_ARGB8;
         d.inRowBytes = 1;
       },
       KL_ERR_SETUP},
      {"format 0, output is the input",
       [](klImageDesc& d, Picture& in, Picture&) {
         d.format = 0;
         d.outData = in.bytes.data();
       },
       KL_ERR_SETUP},
      // A missing callback is the band buffer's failure, after the checks.
      {"no allocProc", [](klImageDesc& d, Picture&, Picture&) { d.allocProc = nullptr; },
       kl::KLE_BAND_BUFFER - 1000},
      {"no freeProc", [](klImageDesc& d, Picture&, Picture&) { d.freeProc = nullptr; },
       kl::KLE_BAND_BUFFER - 1000},
      {"format 5 and no allocProc",
       [](klImageDesc& d, Picture&, Picture&) {
         d.format = KL_ARGB8;
         d.allocProc = nullptr;
       },
       kl::KLE_BAND_BUFFER - 1000},
      {"no allocProc and a short stride",
       [](klImageDesc& d, Picture&, Picture&) {
         d.allocProc = nullptr;
         d.inRowBytes = 1;
       },
       KL_ERR_PARAMS},
      // Sound variants that must pass.
      {"output right after the input",
       [](klImageDesc& d, Picture& in, Picture&) {
         in.bytes.resize(in.bytes.size() * 2);
         d.inData = in.bytes.data();
         d.outData = in.bytes.data() + in.bytes.size() / 2;
       },
       KL_DONE},
      {"rows narrower than the strides", [](klImageDesc& d, Picture&, Picture&) { d.width = 11; }, KL_DONE},
      {"no progressProc", [](klImageDesc& d, Picture&, Picture&) { d.progressProc = nullptr; }, KL_DONE},
      {"scale 3", [](klImageDesc& d, Picture&, Picture&) { d.scale = 3; }, KL_DONE},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // 12 x 6 pixels in rows of 36 bytes, of which the descriptor may use less.
    Picture in(KL_RGB8, 12, 6), out(KL_RGB8, 12, 6, 0, 0x33);
    in.randomise(3);
    Host host;
    klImageDesc d = describe(in, out, host);
    d.width = 12;
    c.spoil(d, in, out);
    const std::vector<unsigned char> before = out.bytes;
    EXPECT_EQ(runEntry(&d), c.expected);
    if (c.expected == KL_ERR_PARAMS || c.expected == kl::KLE_BAND_BUFFER - 1000) {
      EXPECT_EQ(host.allocs, 0);
      EXPECT_EQ(host.frees, 0);
    }
    if (c.expected == KL_ERR_SETUP) {  // allocated and freed once, no progress
      EXPECT_EQ(host.allocs, 1);
      EXPECT_EQ(host.frees, 1);
    }
    if (c.expected != KL_DONE) {
      EXPECT_TRUE(host.progressDone.empty());
      EXPECT_EQ(out.bytes, before);
    }
  }
  EXPECT_EQ(runEntry(nullptr), KL_ERR_PARAMS);
}

TEST_F(Entry, ProgressReportsEqualStepsOfTenThousandBeforeEachTile) {
  PipelineScope scope(identityTile);
  struct Case {
    int32_t w, h;
    int tiles;
  };
  for (Case c : {Case{100, 100, 1}, Case{2303, 40, 3}, Case{1921, 961, 4}, Case{2303, 1152, 9}}) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    Picture in(KL_RGB8, c.w, c.h), out(KL_RGB8, c.w, c.h);
    Host host;
    klImageDesc d = describe(in, out, host);
    ASSERT_EQ(runEntry(&d), KL_DONE);
    const int32_t s = 10000 / c.tiles;
    ASSERT_EQ(static_cast<int>(host.progressDone.size()), c.tiles);
    for (int k = 0; k < c.tiles; ++k) {
      EXPECT_EQ(host.progressDone[k], (k + 1) * s);
      EXPECT_EQ(host.progressTotal[k], 10000);
    }
  }
}

// The documented example: 3000 x 2000, 4 x 4 tiles 856 high; cancelling on the
// fifth call (before the first tile of the second band) leaves the first
// band's rows written and every later row as the caller left it, on any
// thread count with any tiles in flight.
TEST_F(Entry, CancelKeepsCompletedBandsAndLeavesTheRestAlone) {
  PipelineScope scope(identityTile);
  Picture in(KL_RGB8, 3000, 2000);
  in.randomise(9);
  const size_t firstBand = static_cast<size_t>(in.rowBytes) * 856;
  for (int threads : {1, 8, 15}) {
    for (int inFlight : {1, 2, 16}) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, " << inFlight << " tiles in flight");
      entrytest::ThreadsScope threadsScope(threads);
      entrytest::TilesInFlightScope forced(inFlight);
      Picture out(KL_RGB8, 3000, 2000, 0, 0x77);
      Host host;
      host.cancelAtCall = 5;
      klImageDesc d = describe(in, out, host);
      ASSERT_EQ(runEntry(&d), KL_CANCELLED);
      EXPECT_EQ(host.progressDone, (std::vector<int32_t>{625, 1250, 1875, 2500, 3125}));
      EXPECT_EQ(host.allocs, 1);
      EXPECT_EQ(host.frees, 1);
      EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.begin() + firstBand, in.bytes.begin()));
      EXPECT_TRUE(
          std::all_of(out.bytes.begin() + firstBand, out.bytes.end(), [](unsigned char b) { return b == 0x77; }));
    }
  }
}

TEST_F(Entry, CancelAtAnyTileReleasesEverything) {
  PipelineScope scope(identityTile);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    Picture in(KL_RGB16, 1921, 961), out(KL_RGB16, 1921, 961, 0, 0x11);
    Host host;
    host.cancelAtCall = k;
    klImageDesc d = describe(in, out, host);
    EXPECT_EQ(runEntry(&d), KL_CANCELLED);
    EXPECT_EQ(static_cast<int>(host.progressDone.size()), k);
    EXPECT_EQ(host.frees, 1);
    // Tiles 1 and 2 make the first band; before it is complete nothing is written.
    if (k <= 3) {
      const bool firstBandWritten = k == 3;
      EXPECT_EQ(out.bytes[0] != 0x11 || out.bytes[1] != 0x11, firstBandWritten);
      EXPECT_EQ(out.bytes.back(), 0x11);
    }
  }
}

TEST_F(Entry, HostRefusingTheBandFallsBackToTheHeap) {
  PipelineScope scope(identityTile);
  Picture in(KL_RGB8, 1921, 40), out(KL_RGB8, 1921, 40);
  in.randomise(4);
  Host host;
  host.allocReturnsNull = true;
  klImageDesc d = describe(in, out, host);
  ASSERT_EQ(runEntry(&d), KL_DONE);
  EXPECT_EQ(host.allocs, 1);
  EXPECT_EQ(host.frees, 0);  // the heap's band is not handed to freeProc
  EXPECT_EQ(out.bytes, in.bytes);
}

// Fault set-ups and what they must give. Heap calls alternate with the image
// allocator: plane record 1, plane 1's rows, plane record 2, plane 2's rows...
TEST_F(Entry, AllocationFailuresGiveTheirCodes) {
  PipelineScope scope(identityTile);
  struct Case {
    const char* what;
    long failImage, imageCount, failHeap, heapCount;
    klResult expected;
  };
  const Case cases[] = {
      {"first record refused", 0, 0, 1, 1, KL_ERR_SETUP},
      {"band record refused", 0, 0, 4, 1, KL_ERR_SETUP},
      {"second plane from neither allocator", 2, 1, 3, 1, kl::KLE_IMAGE_ALLOC - 1000},
      {"every plane from the heap", 1, -1, 0, 0, KL_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture in(KL_RGB8, 20, 20), out(KL_RGB8, 20, 20);
    in.randomise(2);
    Host host;
    klImageDesc d = describe(in, out, host);
    prim::fault::reset();
    if (c.failImage) prim::fault::failImageAllocations(c.failImage, c.imageCount);
    if (c.failHeap) prim::fault::failHeapAllocations(c.failHeap, c.heapCount);
    EXPECT_EQ(runEntry(&d), c.expected);
    EXPECT_EQ(host.allocs, c.expected == KL_DONE ? 1 : 0);
    EXPECT_EQ(host.frees, host.allocs);
    if (c.expected == KL_DONE) {
      EXPECT_EQ(out.bytes, in.bytes);
    }
  }
}

// Pipelines that fail in the ways the stages can.
namespace failing {
int g_tile = 0;
int g_failAt = 0;
int g_mode = 0;
Host* g_host = nullptr;
void tile(GIMG<float>* r, GIMG<float>*, GIMG<float>*, const klEffectParams&) {
  if (++g_tile != g_failAt) return;
  switch (g_mode) {
    case 0: kl::raise(kl::KLE_AREA_FILTER);
    case 1: kl::raise(kl::KLE_IMAGE_WIDTH);
    case 2: throw std::bad_alloc();
    case 3: throw std::runtime_error("stage");
    case 4: throw 42;
    case 5: r->row(r->height)[0] = 0.f; return;  // damaged guard row
    case 6:  // damaged guard row while another failure unwinds
      r->row(r->height)[0] = 0.f;
      kl::raise(kl::KLE_AREA_FILTER);
    case 7:  // the band's guard byte
      static_cast<unsigned char*>(g_host->block)[g_host->blockSize - 1] ^= 0xFF;
      return;
    case 8: {  // a parked guard report from a working image of the stage
      GIMG<float> scratch(4, 4);
      scratch.row(4)[1] = 0.f;
      return;
    }
    case 9: {  // a failure raised on a worker thread of a stage
      kl::ParallelFailure f;
#pragma omp parallel for schedule(static)
      for (int i = 0; i < 16; ++i) f.run(i, [i] { if (i % 5 == 3) kl::raise(kl::KLE_KERNEL_ALLOC); });
      f.rethrow();
      return;
    }
  }
}
}  // namespace failing

TEST_F(Entry, PipelineFailuresBecomeTheirResultCodes) {
  PipelineScope scope(failing::tile);
  entrytest::ThreadsScope oneAtATime(1);  // the pipeline counts its calls as tiles
  struct Case {
    int mode;
    klResult expected;
  };
  const Case cases[] = {
      {0, kl::KLE_AREA_FILTER - 1000}, {1, kl::KLE_IMAGE_WIDTH - 1000},   {2, KL_ERR_UNKNOWN},
      {3, KL_ERR_UNKNOWN},             {4, KL_ERR_UNKNOWN},               {5, kl::KLE_GUARD_DAMAGED - 1000},
      {6, kl::KLE_AREA_FILTER - 1000}, {7, kl::KLE_BAND_GUARD - 1000},    {8, kl::KLE_GUARD_DAMAGED - 1000},
      {9, kl::KLE_KERNEL_ALLOC - 1000},
  };
  for (const Case& c : cases) {
    for (int failAt : {1, 2, 4}) {
      SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " at tile " << failAt);
      // One tile across, three bands down (1280 rows each, steps of 512).
      Picture in(KL_RGB8, 40, 2303), out(KL_RGB8, 40, 2303, 0, 0x66);
      in.randomise(8);
      Host host;
      failing::g_tile = 0;
      failing::g_failAt = failAt;
      failing::g_mode = c.mode;
      failing::g_host = &host;
      klImageDesc d = describe(in, out, host);
      const klResult r = runEntry(&d);
      EXPECT_EQ(host.frees, 1);
      if (failAt == 4) {  // past the last tile: no failure
        EXPECT_EQ(r, KL_DONE);
        continue;
      }
      EXPECT_EQ(r, c.expected);
      EXPECT_NE(r, -2);
      const size_t rowBytes = static_cast<size_t>(in.rowBytes);
      // Guard damage (modes 5 and 7) shows only when the run releases its
      // images and band; the failures that raise stop the run at once.
      const bool stopsAtOnce = c.mode != 5 && c.mode != 7;
      if (failAt == 2 && stopsAtOnce) {
        // The first band (rows 0..1279) was completed before tile 2 failed.
        EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.begin() + rowBytes * 1280, in.bytes.begin()));
        EXPECT_TRUE(std::all_of(out.bytes.begin() + rowBytes * 1280, out.bytes.end(),
                                [](unsigned char b) { return b == 0x66; }));
      }
      if (failAt == 1 && stopsAtOnce) {
        EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](unsigned char b) { return b == 0x66; }));
      }
    }
  }
}

// What the tile pipeline receives: areas over K squared, lengths over K, even
// edge types raised by one on reduced previews, everything else as sent.
namespace record {
float g_f[20];
int32_t g_i[20];
void tile(GIMG<float>*, GIMG<float>*, GIMG<float>*, const klEffectParams& p) {
  g_i[2] = p.colorSpace;
  g_i[14] = p.edgeMode;
  g_i[17] = p.reduceWeakLevel;
  const float f[] = {p.featureBoost,
                     p.baseArea,
                     p.contrast,
                     p.brightness,
                     p.saturation,
                     p.inverseSaturationBoost,
                     p.detailsStrength,
                     p.inverseDetailsBoost,
                     p.detailsArea,
                     p.removeSmallArea,
                     p.removeWeakThreshold,
                     0,
                     p.edgeArea,
                     p.edgeStrength,
                     0,
                     p.reduceSmallSize,
                     p.fattenWidth};
  for (int k = 0; k < 17; ++k) g_f[k + 3] = f[k];
}
}  // namespace record

TEST_F(Entry, ParametersReachThePipelineScaledByTheSamplingStep) {
  PipelineScope scope(record::tile);
  struct Case {
    int32_t k, p14, p14Expected;
  };
  const Case cases[] = {{1, 2, 2}, {2, 2, 3}, {2, 1002, 1002}, {2, 0, 1}, {3, 6, 7}, {2, 4, 5},
                        {2, 7, 7}, {2, 1000, 1000}, {2, 1006, 1006}, {1, 0, 0}, {2, -2, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "K " << c.k << " p14 " << c.p14);
    Picture in(KL_RGB8, 16, 16), out(KL_RGB8, 16, 16);
    Host host;
    klImageDesc d = describe(in, out, host);
    d.scale = c.k;
    const float p4 = 400.f, p11 = 419.43f, p12 = 4.194f, p15 = 1051.7f, p18 = 10.f, p19 = 3.f;
    ASSERT_EQ(klDravelRGB2(&d, 77, 1, 0.3f, p4, 1.1f, -1.f, 0.9f, 1.2f, 0.5f, 1.3f, p11, p12, 0.1f, c.p14, p15,
                           0.8f, 10, p18, p19),
              KL_DONE);
    const double k = c.k;
    EXPECT_EQ(record::g_i[2], 1);
    EXPECT_EQ(record::g_f[3], 0.3f);
    EXPECT_EQ(record::g_f[4], static_cast<float>(400.0 / k / k));
    EXPECT_EQ(record::g_f[5], 1.1f);
    EXPECT_EQ(record::g_f[6], -1.f);  // negative values pass untouched
    EXPECT_EQ(record::g_f[7], 0.9f);
    EXPECT_EQ(record::g_f[8], 1.2f);
    EXPECT_EQ(record::g_f[9], 0.5f);
    EXPECT_EQ(record::g_f[10], 1.3f);
    EXPECT_EQ(record::g_f[11], static_cast<float>(static_cast<double>(p11) / k / k));
    EXPECT_EQ(record::g_f[12], static_cast<float>(static_cast<double>(p12) / k / k));
    EXPECT_EQ(record::g_f[13], 0.1f);
    EXPECT_EQ(record::g_i[14], c.p14Expected);
    EXPECT_EQ(record::g_f[15], static_cast<float>(static_cast<double>(p15) / k / k));
    EXPECT_EQ(record::g_f[16], 0.8f);
    EXPECT_EQ(record::g_i[17], 10);
    EXPECT_EQ(record::g_f[18], static_cast<float>(10.0 / k));
    EXPECT_EQ(record::g_f[19], static_cast<float>(3.0 / k));
  }
  // The documented figures: p4 = 400 with K = 2 arrives as 100, p18 = 10 as 5.
  Picture in(KL_RGB8, 8, 8), out(KL_RGB8, 8, 8);
  Host host;
  klImageDesc d = describe(in, out, host);
  d.scale = 2;
  ASSERT_EQ(klDravelRGB2(&d, 0, 0, 0, 400.f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 10.f, 0), KL_DONE);
  EXPECT_EQ(record::g_f[4], 100.f);
  EXPECT_EQ(record::g_f[18], 5.f);
  EXPECT_EQ(record::g_i[14], 3);
}

TEST_F(Entry, NonFiniteParametersRunWithoutUndefinedConversions) {
  PipelineScope scope(identityTile);
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity(), huge = 3e38f;
  for (float v : {nan, inf, -inf, huge, -huge}) {
    SCOPED_TRACE(v);
    Picture in(KL_RGB8, 1921, 9), out(KL_RGB8, 1921, 9);
    in.randomise(1);
    Host host;
    klImageDesc d = describe(in, out, host);
    d.scale = 3;
    EXPECT_EQ(klDravelRGB2(&d, 0, 0, v, v, v, v, v, v, v, v, v, v, v, 0, v, v, 0, v, v), KL_DONE);
    EXPECT_EQ(out.bytes, in.bytes);  // the tiling does not depend on them
    EXPECT_EQ(host.progressDone.size(), 2u);
  }
}

}  // namespace
