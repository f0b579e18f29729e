/*
 * Tests klDravelRGB, the entry that rewrites a host RGB buffer in place, on two roads: images with
 * both sides under 1920 run the pipeline once on the whole picture, and larger ones are cut into
 * tiles whose results are blended with a Bartlett window through four accumulators. A recording
 * pipeline installed with PipelineScope stores each tile's size, last-pixel samples and parameters
 * in the global g_rec, and can run an action that rewrites the planes or raises. The fixture
 * resets g_rec around every test, so calls and actions never carry over. Buffers are compared as
 * byte snapshots to prove that refusals, failures and cancellation leave the caller's pixels
 * alone.
 */
#include "vxdll/dravel_rgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/prim/alloc.h"
#include "platform/prim/window.h"
#include "tests/klenhlib/dravel_reference.h"
#include "tests/vxdll/entry_testing.h"
#include "tests/vxdll/host_buffer.h"

namespace {

using entrytest::Host;
using entrytest::PipelineScope;
using hosttest::FormatInfo;
using hosttest::HostBuffer;
using hosttest::kColour;
using hosttest::name;

using entrytest::untouchedParams;

// Settings that make every stage of the real pipeline work.
klEffectParams activeParams() {
  // Every field not set below keeps the value untouchedParams gives it.
  klEffectParams p = untouchedParams();
  p.featureBoost = 0.5f;
  p.baseArea = 60;
  p.detailsStrength = 0.5f;
  p.detailsArea = 200;
  p.removeSmallArea = 4;
  p.removeWeakThreshold = 0.01f;
  p.edgeArea = 10;
  p.edgeStrength = 0.5f;
  p.reduceWeakLevel = 1;
  p.reduceSmallSize = 2;
  p.fattenWidth = 1;
  return p;
}

// With callbacks false, allocProc, freeProc and progressProc all go as null, so the entry must run
// with no host help; host always goes as the user pointer, and the parameters follow
// klEffectParams in field order.
int32_t runDravel(HostBuffer& b, Host* host, int32_t scale = 1, const klEffectParams& p = untouchedParams(),
                  bool callbacks = true) {
  return klDravelRGB(b.bytes(), b.info.format, b.rowBytes, b.width, b.height, scale,
                     callbacks ? entrytest::hostAlloc : nullptr, callbacks ? entrytest::hostFree : nullptr,
                     callbacks ? entrytest::hostProgress : nullptr, host, p.colorSpace, p.featureBoost, p.baseArea,
                     p.contrast, p.brightness, p.saturation, p.inverseSaturationBoost, p.detailsStrength,
                     p.inverseDetailsBoost, p.detailsArea, p.removeSmallArea, p.removeWeakThreshold, p.edgeMode,
                     p.edgeArea, p.edgeStrength, p.reduceWeakLevel, p.reduceSmallSize, p.fattenWidth);
}

// ---- a tile pipeline that records what it is given ----

struct TileCall {
  int32_t width, height;
  // Converted with sample16, so on a coordinate picture these are the tile's last x and y.
  std::array<int32_t, 2> lastSample;  // red and green at the tile's last column and row
  klEffectParams p = untouchedParams();
};

struct Recorder {
  std::vector<TileCall> calls;
  // Called after the call has been recorded, with its 0-based index among the run's tiles.
  std::function<void(int index, GIMG<float>* const planes[3])> action;
  int lastIndex = 0;  // index of the run's last tile, for actions that need it
} g_rec;

int32_t sample16(float v) { return static_cast<int32_t>(std::lround(v * 32768.0f - 0.49f)); }

// Reads the bottom-right sample, so every tile must be at least 1 x 1; the call is pushed before
// the action runs, which makes the action's index equal to size() - 1.
void recordingTile(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, const klEffectParams& p) {
  TileCall c;
  c.width = R->width;
  c.height = R->height;
  c.lastSample = {sample16(R->row(R->height - 1)[R->width - 1]), sample16(G->row(G->height - 1)[G->width - 1])};
  c.p = p;
  g_rec.calls.push_back(c);
  GIMG<float>* const planes[3] = {R, G, B};
  if (g_rec.action) g_rec.action(static_cast<int>(g_rec.calls.size()) - 1, planes);
}

// Only the width x height area is written; the guard row past the last row is left for tests that
// damage it on purpose.
void setPlanes(GIMG<float>* const planes[3], float r, float g, float b) {
  const float v[3] = {r, g, b};
  for (int c = 0; c < 3; ++c)
    for (int32_t y = 0; y < planes[c]->height; ++y)
      for (int32_t x = 0; x < planes[c]->width; ++x) planes[c]->row(y)[x] = v[c];
}

// Resetting in TearDown as well drops actions that capture a test's locals by reference before
// those locals go out of scope.
struct DravelRGBTest : kltest::LeakChecked {
  void SetUp() override {
    kltest::LeakChecked::SetUp();
    g_rec = Recorder();
  }
  void TearDown() override {
    g_rec = Recorder();
    kltest::LeakChecked::TearDown();
  }
};

// ---- refusals ----

TEST_F(DravelRGBTest, ArgumentsThatBreakTheCallersObligationsAreRefused) {
  // Each case below breaks exactly one argument of this 8 x 6 RGB16 buffer; cases that shift the
  // pointer or the stride shrink the sides so the range stays inside it.
  HostBuffer small(kColour[1], 8, 6);  // KL_RGB16
  small.fillPattern();
  const auto before = small.snapshot();
  unsigned char* p = small.bytes();
  const int32_t rb = small.rowBytes;
  struct Case {
    const char* what;
    void* pixels;
    int32_t format, rowBytes, width, height, scale;
  };
  // Sides of 1 are refused as well as zero and negative ones; the accumulator case needs 40000 x
  // 20000 x 4 = 3,200,000,000 bytes, above the int32 limit of 2,147,483,647.
  const Case cases[] = {
      {"null buffer", nullptr, KL_RGB16, rb, 8, 6, 1},
      {"sampling step 0", p, KL_RGB16, rb, 8, 6, 0},
      {"sampling step -1", p, KL_RGB16, rb, 8, 6, -1},
      {"width 1", p, KL_RGB16, rb, 1, 6, 1},
      {"width 0", p, KL_RGB16, rb, 0, 6, 1},
      {"width -5", p, KL_RGB16, rb, -5, 6, 1},
      {"height 1", p, KL_RGB16, rb, 8, 1, 1},
      {"height 0", p, KL_RGB16, rb, 8, 0, 1},
      {"row step shorter than a row", p, KL_RGB16, 8 * 6 - 2, 8, 6, 1},
      {"negative row step", p, KL_RGB16, -rb, 8, 6, 1},
      {"odd 16-bit row step", p, KL_RGB16, 8 * 6 + 1, 8, 5, 1},
      {"odd 16-bit buffer", p + 1, KL_RGB16, rb, 7, 5, 1},
      {"odd 16-bit four-sample buffer", p + 1, KL_ARGB16, rb, 5, 5, 1},
      // Accumulators of 40000 x 20000 x 4 bytes do not fit the callback's
      // int32 size; nothing is read before the refusal.
      {"accumulators too large", p, KL_RGB8, 120000, 40000, 20000, 1},
      {"buffer beyond the address space", reinterpret_cast<void*>(~uintptr_t(0) - 64), KL_RGB8, 30, 10, 10, 1},
  };
  for (const Case& c : cases) {
    Host host;
    EXPECT_EQ(klDravelRGB(c.pixels, c.format, c.rowBytes, c.width, c.height, c.scale, entrytest::hostAlloc,
                          entrytest::hostFree, entrytest::hostProgress, &host, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0,
                          0, 0, 0, 0, 0),
              KL_ERR_PARAMS)
        << c.what;
    // A refusal must come before the first allocation and before the first progress report.
    EXPECT_EQ(host.allocs + static_cast<int>(host.progressDone.size()), 0) << c.what;
  }
  EXPECT_EQ(small.snapshot(), before);
}

TEST_F(DravelRGBTest, OtherFormatsAreRefusedBeforeAnythingRuns) {
  PipelineScope scope(recordingTile);
  // Both roads: a small image and one with a side of 1920.
  for (auto [w, h] : {std::pair{8, 6}, std::pair{1920, 2}}) {
    // Formats below are refused with their own code, not KL_ERR_PARAMS, and before the first
    // callback.
    HostBuffer b(kColour[3], w, h);  // big enough for every layout
    b.fillPattern();
    const auto before = b.snapshot();
    for (int32_t format : {-1, 0, 2, 4, 7, 8, 9}) {  // 7 and 8: the grey formats
      Host host;
      EXPECT_EQ(klDravelRGB(b.bytes(), format, b.rowBytes, w, h, 1, entrytest::hostAlloc, entrytest::hostFree,
                            entrytest::hostProgress, &host, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                kl::KL_DRAVEL_BAD_FORMAT)
          << format;
      EXPECT_EQ(host.allocs, 0);
      EXPECT_TRUE(host.progressDone.empty());
    }
    EXPECT_TRUE(g_rec.calls.empty()) << "the pipeline ran for a refused format";
    EXPECT_EQ(b.snapshot(), before);
  }
}

TEST_F(DravelRGBTest, CancelAtTheFirstProgressCallAllocatesNothing) {
  PipelineScope scope(recordingTile);
  for (auto [w, h] : {std::pair{8, 6}, std::pair{1920, 2}}) {
    HostBuffer b(kColour[0], w, h);
    b.fillPattern();
    const auto before = b.snapshot();
    Host host;
    // The first report is 100 of 1000, so this cancels before any tile or accumulator.
    host.cancelAtCall = 1;
    const long images = prim::fault::liveImageBlocks();
    // With both allocators failing from the first call on, any allocation would turn the result
    // into a failure code instead of KL_CANCELLED; reset comes before the checks so nothing later
    // is affected.
    prim::fault::failImageAllocations(1, -1);  // any allocation would show as a failure
    prim::fault::failHeapAllocations(1, -1);
    EXPECT_EQ(runDravel(b, &host), KL_CANCELLED);
    prim::fault::reset();
    EXPECT_EQ(host.progressDone, std::vector<int32_t>({100}));
    EXPECT_EQ(host.progressTotal, std::vector<int32_t>({1000}));
    EXPECT_EQ(host.allocs, 0);
    // No image block may be left alive by the cancelled run.
    EXPECT_EQ(prim::fault::liveImageBlocks(), images);
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_EQ(b.snapshot(), before);
  }
}

// ---- the whole road ----

// Copies the colour samples of an image into an RGB buffer of the same depth.
HostBuffer colourOnly(HostBuffer& b) {
  // Picks RGB8 or RGB16 by sample depth and reads from info.first on, so leading non-colour
  // samples are dropped.
  HostBuffer rgb(b.info.bytesPerSample == 1 ? kColour[0] : kColour[1], b.width, b.height);
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x)
      for (int c = 0; c < 3; ++c) rgb.set(x, y, c, b.get(x, y, b.info.first + c));
  return rgb;
}

// Runs the tiled entry on a colour-only copy and klDravelRGB on the full buffer with the same
// active settings at scales 1 and 2, then compares.
TEST_F(DravelRGBTest, WholeRoadGivesTheSamePictureAsTheTiledEntry) {
  // Both sides below 1920 and multiples of 4: klDravelRGB2 makes one tile of
  // the whole image, so both run the pipeline on the same planes. The one
  // difference by design: klDravelRGB stops 16-bit samples at 32768.
  for (const FormatInfo& f : kColour)
    for (int32_t scale : {1, 2}) {
      HostBuffer b(f, 64, 48);
      b.fillRandom(7 + f.format);
      HostBuffer in2 = colourOnly(b);
      HostBuffer out2 = colourOnly(b);
      Host host2;
      // Zero-initialised, so progressProc stays null; the output is a separate copy with the same
      // contents.
      klImageDesc d{};
      d.format = in2.info.format;
      d.inData = in2.bytes();
      d.inRowBytes = in2.rowBytes;
      d.outData = out2.bytes();
      d.outRowBytes = out2.rowBytes;
      d.width = b.width;
      d.height = b.height;
      d.scale = scale;
      d.allocProc = entrytest::hostAlloc;
      d.freeProc = entrytest::hostFree;
      d.userData = &host2;
      const klEffectParams p = activeParams();
      ASSERT_EQ(entrytest::runEntryWith(&d, p), KL_DONE);

      // Starts as a byte copy of the input so non-colour samples keep their values; the cap at
      // 32768 never bites on 8-bit samples, which stop at 255.
      HostBuffer expected(f, b.width, b.height);
      std::memcpy(expected.bytes(), b.bytes(), b.size());
      for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x)
          for (int c = 0; c < 3; ++c) expected.set(x, y, f.first + c, std::min<uint32_t>(out2.get(x, y, c), 32768));

      Host host;
      ASSERT_EQ(runDravel(b, &host, scale, p), KL_DONE) << name(f);
      EXPECT_EQ(b.snapshot(), expected.snapshot()) << name(f) << " scale " << scale;
      // The whole road reports 100, 300 and 900 and asks the host for nothing.
      EXPECT_EQ(host.progressDone, std::vector<int32_t>({100, 300, 900}));
      EXPECT_EQ(host.allocs, 0) << "the whole road has no accumulators";
    }
}

TEST_F(DravelRGBTest, WholeRoadLeavesALastOddColumnAndRow) {
  PipelineScope scope(recordingTile);
  // Every tile comes back flat at 0.5, 0.25 and 0.75, so any sample the pipeline covered shows.
  g_rec.action = [](int, GIMG<float>* const planes[3]) { setPlanes(planes, 0.5f, 0.25f, 0.75f); };
  for (const FormatInfo& f : kColour) {
    g_rec.calls.clear();
    // 37 x 23 reaches the pipeline as 36 x 22: the last odd column and row are left out.
    HostBuffer b(f, 37, 23);
    b.fillPattern(5);
    const auto before = b.snapshot();
    HostBuffer orig(f, 37, 23);
    std::memcpy(orig.bytes(), before.data(), before.size());
    Host host;
    ASSERT_EQ(runDravel(b, &host), KL_DONE);
    ASSERT_EQ(g_rec.calls.size(), 1u);
    EXPECT_EQ(g_rec.calls[0].width, 36);
    EXPECT_EQ(g_rec.calls[0].height, 22);
    // A plane value of 1 is 256 on 8-bit and 32768 on 16-bit, so 0.5 becomes 128 or 16384.
    const uint32_t one = f.bytesPerSample == 1 ? 256 : 32768;
    const uint32_t v[3] = {one / 2, one / 4, one * 3 / 4};
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 37; ++x)
        for (int k = 0; k < f.samples; ++k) {
          const bool colour = k >= f.first;
          const bool inside = x < 36 && y < 22;
          // Colour samples inside the 36 x 22 area take the flat values; alpha and the last column
          // and row keep their original bytes.
          ASSERT_EQ(b.get(x, y, k), colour && inside ? v[k - f.first] : orig.get(x, y, k))
              << name(f) << " at " << x << "," << y << " sample " << k;
        }
  }
}

TEST_F(DravelRGBTest, ParametersReachThePipelineScaledByTheSamplingStep) {
  PipelineScope scope(recordingTile);
  struct Case { int32_t scale, p14, p14Seen; };
  // At scale 1 edgeMode passes as sent; at scale 2 or 3 the even values 0, 2 and 6 rise by one,
  // while 5, 1000 and 1002 arrive unchanged.
  const Case cases[] = {{1, 2, 2}, {2, 2, 3}, {2, 0, 1}, {3, 6, 7}, {2, 5, 5}, {2, 1002, 1002}, {2, 1000, 1000}};
  for (const Case& k : cases) {
    g_rec.calls.clear();
    HostBuffer b(kColour[0], 8, 8);
    b.fillPattern();
    klEffectParams p = untouchedParams();
    p.colorSpace = 1;
    p.featureBoost = 0.3f;
    p.baseArea = 400;
    p.detailsArea = 90;
    p.removeSmallArea = 36;
    p.edgeMode = k.p14;
    p.edgeArea = 18;
    p.reduceWeakLevel = 4;
    p.reduceSmallSize = 10;
    p.fattenWidth = 3;
    Host host;
    ASSERT_EQ(runDravel(b, &host, k.scale, p), KL_DONE);
    ASSERT_EQ(g_rec.calls.size(), 1u);
    const klEffectParams& s = g_rec.calls[0].p;
    const double kk = k.scale;
    EXPECT_EQ(s.edgeMode, k.p14Seen) << k.scale << " " << k.p14;
    // Areas are divided by the scale twice in double, lengths once: 400 at scale 2 gives 100, 3
    // gives 1.5.
    EXPECT_EQ(s.baseArea, static_cast<float>(400.0 / kk / kk));
    EXPECT_EQ(s.detailsArea, static_cast<float>(90.0 / kk / kk));
    EXPECT_EQ(s.removeSmallArea, static_cast<float>(36.0 / kk / kk));
    EXPECT_EQ(s.edgeArea, static_cast<float>(18.0 / kk / kk));
    EXPECT_EQ(s.reduceSmallSize, static_cast<float>(10.0 / kk));
    EXPECT_EQ(s.fattenWidth, static_cast<float>(3.0 / kk));
    EXPECT_EQ(s.colorSpace, 1);
    EXPECT_EQ(s.featureBoost, 0.3f);
    EXPECT_EQ(s.reduceWeakLevel, 4);
  }
}

// ---- the tiled road ----

// Tile origins and sizes as the recorder saw them. The image is KL_RGB16 with
// red = x and green = y, so a tile's last pixel (always inside the image)
// tells where the tile starts.
struct Walk {
  // Distinct tile starts in the order first seen, and the size of the last tile recorded.
  std::vector<int32_t> xs, ys;
  int32_t width = 0, height = 0;
};

Walk walk() {
  Walk w;
  for (const TileCall& c : g_rec.calls) {
    w.width = c.width;
    w.height = c.height;
    // The start is the last sample minus the size less one: a 1600-wide tile whose last red is
    // 1919 starts at 320, and an 8-high tile over a 5-row image whose last green is 4 starts at 4
    // - 7 = -3.
    const int32_t x = c.lastSample[0] - (c.width - 1), y = c.lastSample[1] - (c.height - 1);
    if (std::find(w.xs.begin(), w.xs.end(), x) == w.xs.end()) w.xs.push_back(x);
    if (std::find(w.ys.begin(), w.ys.end(), y) == w.ys.end()) w.ys.push_back(y);
  }
  return w;
}

// Red holds x and green holds y, which stay below 4000 in these tests, so a tile's last pixel
// gives its position; blue is a fixed marker.
HostBuffer coordinatePicture(int32_t w, int32_t h) {
  HostBuffer b(kColour[1], w, h);
  b.fillPattern();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      b.set(x, y, 0, static_cast<uint32_t>(x));
      b.set(x, y, 1, static_cast<uint32_t>(y));
      b.set(x, y, 2, 12345);
    }
  return b;
}

TEST_F(DravelRGBTest, TiledRoadWalksTheTilesOfEachAxisAndReportsProgress) {
  PipelineScope scope(recordingTile);
  struct Case {
    int32_t w, h;
    int32_t tw, th;
    std::vector<int32_t> xs, ys;
    std::vector<int32_t> progress;
  };
  // Progress goes from 100 to 1000 in equal steps of 900 divided by the tile count: four tiles
  // step 225, giving 325, 550, 775, 1000; the last tile always ends on the image edge, such as
  // 1720 + 1280 = 3000.
  const Case cases[] = {
      {1920, 8, 1600, 8, {0, 320}, {0}, {100, 550, 1000}},
      {3000, 8, 1280, 8, {0, 574, 1148, 1720}, {0}, {100, 325, 550, 775, 1000}},
      {4000, 8, 1280, 8, {0, 681, 1362, 2043, 2720}, {0}, {100, 280, 460, 640, 820, 1000}},
      {8, 3000, 8, 1280, {0}, {0, 574, 1148, 1720}, {100, 325, 550, 775, 1000}},
      {8, 2000, 8, 1668, {0}, {0, 332}, {100, 550, 1000}},
      // An axis shorter than 1920 and not a multiple of 4: the tile is longer
      // than the image and starts before it.
      {2000, 5, 1668, 8, {0, 332}, {-3}, {100, 550, 1000}},
      {6, 1921, 8, 1600, {-2}, {0, 321}, {100, 550, 1000}},
  };
  for (const Case& k : cases) {
    g_rec.calls.clear();
    HostBuffer b = coordinatePicture(k.w, k.h);
    const auto before = b.snapshot();
    Host host;
    ASSERT_EQ(runDravel(b, &host), KL_DONE) << k.w << "x" << k.h;
    const Walk seen = walk();
    EXPECT_EQ(seen.width, k.tw) << k.w << "x" << k.h;
    EXPECT_EQ(seen.height, k.th) << k.w << "x" << k.h;
    EXPECT_EQ(seen.xs, k.xs) << k.w << "x" << k.h;
    EXPECT_EQ(seen.ys, k.ys) << k.w << "x" << k.h;
    // One call for each pair of a column start and a row start.
    EXPECT_EQ(g_rec.calls.size(), k.xs.size() * k.ys.size());
    EXPECT_EQ(host.progressDone, k.progress) << k.w << "x" << k.h;
    // The pipeline changed nothing: every sample comes back as it was.
    EXPECT_EQ(b.snapshot(), before) << k.w << "x" << k.h;
  }
}

TEST_F(DravelRGBTest, TiledRoadProgressNeverPassesTheTotal) {
  // More than 900 tiles: the step is 1 and the reports stop at 1000.
  PipelineScope scope(recordingTile);
  // 700000 x 2 makes more than 900 tiles, so 900 / tiles drops below 1 and the step becomes 1.
  HostBuffer b(kColour[0], 700000, 2);
  b.fillPattern();
  Host host;
  ASSERT_EQ(runDravel(b, &host), KL_DONE);
  ASSERT_GT(g_rec.calls.size(), 900u);
  // One report of 100 before any tile, then one per tile: the i-th is 100 + i until it reaches
  // 1000.
  ASSERT_EQ(host.progressDone.size(), g_rec.calls.size() + 1);
  for (size_t i = 1; i < host.progressDone.size(); ++i)
    EXPECT_EQ(host.progressDone[i], std::min<int32_t>(100 + static_cast<int32_t>(i), 1000));
}

TEST_F(DravelRGBTest, EveryFormatRoundTripsOnTheTiledRoad) {
  PipelineScope scope(recordingTile);
  for (const FormatInfo& f : kColour) {
    // 1921 wide takes the tiled road for every format.
    HostBuffer b(f, 1921, 7);
    b.fillPattern(3);
    const auto before = b.snapshot();
    Host host;
    ASSERT_EQ(runDravel(b, &host), KL_DONE) << name(f);
    EXPECT_EQ(b.snapshot(), before) << name(f);
    // The four accumulators came from the host and went back to it.
    EXPECT_EQ(host.allocs, 4);
    EXPECT_EQ(host.frees, 4);
    // Each accumulator holds 4 bytes per pixel: 1921 x 7 x 4 = 53788 bytes.
    EXPECT_EQ(host.allocSizes, std::vector<int32_t>(4, 1921 * 7 * 4));
  }
}

TEST_F(DravelRGBTest, TiledRoadBlendsTheTilesWithTheBartlettWindow) {
  // Each tile comes back as one colour; the result is their window-weighted
  // mean, computed here from the window's formula.
  PipelineScope scope(recordingTile);
  // Indexed by tile: the 1920 x 6 image makes exactly two tiles.
  const float values[2][3] = {{0.2f, 0.9f, 0.5f}, {0.7f, 0.1f, 0.5f}};
  g_rec.action = [&](int index, GIMG<float>* const planes[3]) {
    setPlanes(planes, values[index][0], values[index][1], values[index][2]);
  };
  for (const FormatInfo& f : kColour) {
    g_rec.calls.clear();
    HostBuffer b(f, 1920, 6);  // two tiles of 1600 x 8, at x = 0 and 320, y = -2
    b.fillPattern();
    HostBuffer orig(f, 1920, 6);
    std::memcpy(orig.bytes(), b.bytes(), b.size());
    Host host;
    ASSERT_EQ(runDravel(b, &host), KL_DONE);
    ASSERT_EQ(g_rec.calls.size(), 2u);
    const double one = f.bytesPerSample == 1 ? 256.0 : 32768.0;
    const int32_t tx[2] = {0, 320};
    int worst = 0;
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 1920; ++x) {
        double wsum = 0, vsum[3] = {0, 0, 0};
        for (int t = 0; t < 2; ++t) {
          // The tiles start at y = -2, so image row y is tile row y + 2.
          const int32_t i = x - tx[t], j = y + 2;
          if (i < 0 || i >= 1600) continue;
          // The small constant keeps the weight sum positive even where both window products are
          // zero.
          const double w = 1e-6 + prim::bartlett(i, 1600) * prim::bartlett(j, 8);
          wsum += w;
          for (int c = 0; c < 3; ++c) vsum[c] += w * values[t][c];
        }
        for (int c = 0; c < 3; ++c) {
          const double expected = std::nearbyint(vsum[c] / wsum * one);
          const int diff = std::abs(static_cast<int>(b.get(x, y, f.first + c)) - static_cast<int>(expected));
          worst = std::max(worst, diff);
          // Left of x = 320 only tile 0 covers the pixel, so the result must be its value exactly,
          // for example 0.2 x 256 = 51.2, stored as 51 on 8-bit.
          if (x < 320) {
            ASSERT_EQ(diff, 0) << name(f) << " one tile only, at " << x << "," << y;
          }
        }
        // Samples before info.first are never written by either road.
        for (int k = 0; k < f.first; ++k) ASSERT_EQ(b.get(x, y, k), orig.get(x, y, k)) << "alpha at " << x;
      }
    // In the overlap the double reference may land one step either side of the engine's rounding.
    EXPECT_LE(worst, 1) << name(f);
  }
}

// ---- accumulators, failures and cancellation ----

TEST_F(DravelRGBTest, AccumulatorsComeFromTheHostWhenItServes) {
  PipelineScope scope(recordingTile);
  HostBuffer b(kColour[2], 1920, 4);
  b.fillPattern();
  const auto before = b.snapshot();
  {
    // All four accumulator requests get null, and since the host handed nothing out, nothing is
    // handed back to freeProc.
    Host host;  // allocProc answers null every time: the image allocator serves
    host.allocReturnsNull = true;
    ASSERT_EQ(runDravel(b, &host), KL_DONE);
    EXPECT_EQ(host.allocs, 4);
    EXPECT_EQ(host.frees, 0);
  }
  {
    // With freeProc null the host's allocator is skipped entirely and the image allocator serves.
    Host host;  // freeProc missing: allocProc is never asked
    EXPECT_EQ(klDravelRGB(b.bytes(), b.info.format, b.rowBytes, b.width, b.height, 1, entrytest::hostAlloc, nullptr,
                          nullptr, &host, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0),
              KL_DONE);
    EXPECT_EQ(host.allocs, 0);
  }
  {
    Host host;
    EXPECT_EQ(runDravel(b, &host, 1, untouchedParams(), false), KL_DONE);  // no callbacks at all
  }
  EXPECT_EQ(b.snapshot(), before);
}

TEST_F(DravelRGBTest, AnAccumulatorNeitherAllocatorGivesReturnsMinusOne) {
  PipelineScope scope(recordingTile);
  // With the host refusing, failing the which-th image allocation once leaves that accumulator
  // with no source; the single report of 100 shows the run stops after the first report and before
  // any tile.
  for (long which = 1; which <= 4; ++which) {
    HostBuffer b(kColour[0], 1920, 4);
    b.fillPattern();
    const auto before = b.snapshot();
    Host host;
    host.allocReturnsNull = true;
    prim::fault::failImageAllocations(which, 1);
    EXPECT_EQ(runDravel(b, &host), kl::KL_DRAVEL_NO_ACCUMULATOR) << which;
    prim::fault::reset();
    EXPECT_EQ(host.progressDone, std::vector<int32_t>({100}));
    EXPECT_TRUE(g_rec.calls.empty());
    EXPECT_EQ(b.snapshot(), before);
  }
}

// Runs klDravelRGB with every image allocation from the k-th on failing (the
// heap fallback too), for k = 1, 2, ... until a run gets through: each failing
// run returns an image code, leaves the buffer as it was and releases all.
void sweepAllocationFailures(const FormatInfo& f, int32_t w, int32_t h) {
  for (long k = 1;; ++k) {
    HostBuffer b(f, w, h);
    b.fillPattern();
    const auto before = b.snapshot();
    Host host;
    const long images = prim::fault::liveImageBlocks(), heap = prim::fault::liveHeapBlocks();
    // The heap fails from its first call so it cannot stand in for the refused image allocation.
    prim::fault::failImageAllocations(k, -1);
    prim::fault::failHeapAllocations(1, -1);
    const int32_t r = runDravel(b, &host);
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveImageBlocks(), images) << k;
    EXPECT_EQ(prim::fault::liveHeapBlocks(), heap) << k;
    EXPECT_EQ(host.frees, host.allocs) << k;
    if (r == KL_DONE) {
      // A run with its very first allocation failing must not complete.
      EXPECT_GT(k, 1);
      return;
    }
    // Any of the image codes may come back, depending on which allocation the fault hits.
    EXPECT_TRUE(r == kl::KLE_IMAGE_ALLOC - 1000 || r == kl::KLE_IMAGE_WIDTH - 1000 || r == kl::KLE_IMAGE_HEIGHT - 1000)
        << "allocation " << k << " gave " << r;
    EXPECT_EQ(b.snapshot(), before) << name(f) << " allocation " << k;
    // Stops a sweep whose runs keep failing instead of looping forever.
    ASSERT_LT(k, 200) << "runs never got through";
  }
}

TEST_F(DravelRGBTest, ImageAllocationFailuresLeaveTheBufferAsItWas) {
  PipelineScope scope(recordingTile);
  for (const FormatInfo& f : kColour) {
    // One size for each road: 12 x 10 stays whole and 1920 x 6 is tiled.
    sweepAllocationFailures(f, 12, 10);
    sweepAllocationFailures(f, 1920, 6);
  }
}

TEST_F(DravelRGBTest, PipelineFailuresAndCancelLeaveTheBufferAsItWas) {
  PipelineScope scope(recordingTile);
  struct Case {
    const char* what;
    std::function<void(int, GIMG<float>* const*)> action;
    int cancelAt;
    int32_t result;
  };
  const Case cases[] = {
      // Every tile comes back changed, so that a write would show.
      {"engine error in the last tile",
       [](int i, GIMG<float>* const* p) {
         setPlanes(p, 0.1f, 0.2f, 0.3f);
         if (i == g_rec.lastIndex) kl::raise(kl::KLE_AREA_FILTER);
       },
       0, kl::KLE_AREA_FILTER - 1000},
      {"other failure", [](int, GIMG<float>* const*) { throw std::runtime_error("x"); }, 0, KL_ERR_UNKNOWN},
      {"guard row overwritten",
       [](int, GIMG<float>* const* p) {
         setPlanes(p, 0.1f, 0.2f, 0.3f);
         p[1]->row(p[1]->height)[0] = 0.f;
       },
       0, kl::KLE_GUARD_DAMAGED - 1000},
      {"cancel at the last report", [](int, GIMG<float>* const* p) { setPlanes(p, 0.1f, 0.2f, 0.3f); }, 3, KL_CANCELLED},
      {"cancel at the second report", [](int, GIMG<float>* const* p) { setPlanes(p, 0.1f, 0.2f, 0.3f); }, 2,
       KL_CANCELLED},
  };
  for (const Case& c : cases)
    for (auto [w, h] : {std::pair{12, 10}, std::pair{1920, 6}}) {
      g_rec.calls.clear();
      g_rec.action = c.action;
      // 1920 x 6 runs two tiles, so its last index is 1; 12 x 10 runs one.
      g_rec.lastIndex = w >= 1920 ? 1 : 0;
      HostBuffer b(kColour[3], w, h);
      b.fillPattern();
      const auto before = b.snapshot();
      Host host;
      host.cancelAtCall = c.cancelAt;
      EXPECT_EQ(runDravel(b, &host), c.result) << c.what << " " << w;
      // In every case, failing or cancelled, the caller's buffer must keep its original bytes, and
      // every accumulator the host gave must go back to it.
      EXPECT_EQ(b.snapshot(), before) << c.what << " " << w;
      EXPECT_EQ(host.frees, host.allocs);
    }
}

}  // namespace
