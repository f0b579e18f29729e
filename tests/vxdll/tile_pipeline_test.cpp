#include "vxdll/tile_pipeline.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "klenhlib/colour_adjust.h"
#include "klenhlib/colour_luminance.h"
#include "klenhlib/colour_twist.h"
#include "klenhlib/detail_reducer.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"
#include "tests/vxdll/effect_params.h"
#include "vxdll/include/klidravel20.h"
#include "vxdll/tile_composite.h"
#include "vxdll/tile_hook.h"

namespace {

using Plane = GIMG<float>;

using PipelineTest = kltest::LeakChecked;

using entrytest::untouchedParams;

// A tile of three planes with photo-like content in 0..1.
struct Tile {
  Tile(int32_t w, int32_t h) : r(w, h), g(w, h), b(w, h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
        const bool disc = (u - 0.35f) * (u - 0.35f) + (v - 0.5f) * (v - 0.5f) < 0.05f;
        const float speck = ((x * 7 + y * 13) % 23 == 0) ? 0.25f : 0.0f;
        r.row(y)[x] = std::min(1.0f, 0.2f + 0.5f * u + (disc ? 0.3f : 0.0f) + speck);
        g.row(y)[x] = 0.3f + 0.4f * v - (disc ? 0.2f : 0.0f);
        b.row(y)[x] = std::max(0.0f, 0.7f - 0.4f * u * v - speck);
      }
  }
  Plane* planes[3] = {&r, &g, &b};
  Plane r, g, b;
};

using ref::read;

void run(Tile& t, const klEffectParams& p) { processTile(&t.r, &t.g, &t.b, p); }

void addPlane(Plane& to, const Plane& s) {
  for (int32_t y = 0; y < to.height; ++y)
    for (int32_t x = 0; x < to.width; ++x) to.row(y)[x] += s.row(y)[x];
}

// The tile that the documented stage sequence gives, built from direct stage
// calls: luminance from the input, base and adjustment (or a flat base),
// details added. No edge layer.
void expectedWithoutEdges(Tile& t, const klEffectParams& p, bool base, float flat = -1.0f) {
  std::unique_ptr<Plane> s;
  if (p.detailsStrength > 0.01f) {
    s = std::make_unique<Plane>(t.r.width, t.r.height);
    luminance_32f(t.r, t.g, t.b, *s);
  }
  if (flat >= 0.0f) {
    for (Plane* pl : t.planes)
      for (int32_t y = 0; y < pl->height; ++y)
        for (int32_t x = 0; x < pl->width; ++x) pl->row(y)[x] = flat;
  } else {
    if (base) {
      if (p.colorSpace == 1) colorTwistFwd_32f(t.planes, 0);
      DetailReducer().Dravel(&t.r, &t.g, &t.b, p.featureBoost, static_cast<int32_t>(p.baseArea));
      if (p.colorSpace == 1) colorTwistInv_32f(t.planes, 0);
    }
    ColorAdjust().Adjust(t.planes, p.contrast, p.brightness, p.saturation, p.inverseSaturationBoost);
  }
  if (s) {
    DetailReducer().Details(*s, static_cast<int32_t>(p.removeSmallArea), p.removeWeakThreshold,
                            static_cast<int32_t>(p.detailsArea), p.detailsStrength, p.inverseDetailsBoost);
    for (Plane* pl : t.planes) addPlane(*pl, *s);
  }
}

TEST_F(PipelineTest, StageDecisionsFollowTheParameters) {
  struct Case {
    const char* what;
    klEffectParams p = untouchedParams();
    bool base;
    float flat;  // >= 0: a flat base of that level instead of base and adjustment
  };
  auto with = [](auto f) {
    klEffectParams p = untouchedParams();
    f(p);
    return p;
  };
  const Case cases[] = {
      {"white base ignores base and adjustment", with([](klEffectParams& p) {
         p.brightness = 1.0f, p.featureBoost = 2.5f, p.baseArea = 40, p.contrast = 0.3f, p.saturation = 0,
         p.inverseSaturationBoost = 2;
       }),
       false, 1.0f},
      {"black base", with([](klEffectParams& p) { p.brightness = -1.0f, p.baseArea = 40; }), false, 0.0f},
      {"brightness 0.99 is not white", with([](klEffectParams& p) { p.brightness = 0.99f, p.baseArea = 12; }), true,
       -1},
      {"brightness -0.99 is not black", with([](klEffectParams& p) { p.brightness = -0.99f, p.baseArea = 12; }), true,
       -1},
      {"area below 1 and no boost: adjustment only",
       with([](klEffectParams& p) { p.baseArea = 0.9f, p.contrast = 1.4f, p.saturation = 0.5f; }), false, -1},
      {"area 1 runs the base layer", with([](klEffectParams& p) { p.baseArea = 1.0f; }), true, -1},
      {"a boost alone runs the base layer", with([](klEffectParams& p) { p.featureBoost = 1.5f; }), true, -1},
      {"colour space 1 twists around the base layer only",
       with([](klEffectParams& p) { p.colorSpace = 1, p.baseArea = 20, p.contrast = 1.2f, p.saturation = 1.3f; }), true,
       -1},
      {"colour space 2 is RGB", with([](klEffectParams& p) { p.colorSpace = 2, p.baseArea = 20; }), true, -1},
      {"details strength 0.01 makes no details",
       with([](klEffectParams& p) { p.baseArea = 20, p.detailsStrength = 0.01f, p.detailsArea = 30; }), true, -1},
      {"details added after base and adjustment", with([](klEffectParams& p) {
         p.baseArea = 20, p.detailsStrength = 0.8f, p.inverseDetailsBoost = 1.5f, p.detailsArea = 40,
         p.removeSmallArea = 3, p.removeWeakThreshold = 0.2f;
       }),
       true, -1},
      {"details of the photograph on a white base",
       with([](klEffectParams& p) { p.brightness = 1.0f, p.detailsStrength = 1.0f, p.detailsArea = 40; }), false, 1.0f},
      {"edge strength 0.01 makes no edge layer",
       with([](klEffectParams& p) { p.baseArea = 8, p.edgeStrength = 0.01f, p.edgeArea = 4; }), true, -1},
  };
  for (const Case& c : cases) {
    Tile got(24, 18), want(24, 18);
    run(got, c.p);
    expectedWithoutEdges(want, c.p, c.base, c.flat);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_EQ(read(*got.planes[ch]), read(*want.planes[ch])) << c.what << ", channel " << ch;
  }
}

// The base-layer area p4 and the details areas p11 and p12 reach their
// stages truncated toward zero. Each case makes one area fractional; the
// run must equal the stage sequence with the truncated area and, so that
// the case can tell, differ from the one with the area rounded.
TEST_F(PipelineTest, AreasAreTruncatedNotRounded) {
  struct Case {
    const char* what;
    float klEffectParams::*area;
    float value;
  };
  const Case cases[] = {{"base area", &klEffectParams::baseArea, 10.9f},
                        {"details upper area", &klEffectParams::detailsArea, 13.6f},
                        {"details lower area", &klEffectParams::removeSmallArea, 1.6f}};
  for (const Case& c : cases) {
    klEffectParams p = untouchedParams();
    p.baseArea = 20, p.detailsStrength = 0.8f, p.detailsArea = 30, p.removeSmallArea = 1, p.removeWeakThreshold = 0;
    if (c.area == &klEffectParams::removeSmallArea) p.detailsArea = 13;
    klEffectParams truncated = p, rounded = p;
    p.*c.area = c.value;
    truncated.*c.area = std::trunc(c.value);
    rounded.*c.area = std::round(c.value);
    Tile got(24, 18), want(24, 18), other(24, 18);
    run(got, p);
    expectedWithoutEdges(want, truncated, true);
    expectedWithoutEdges(other, rounded, true);
    bool differs = false;
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(read(*got.planes[ch]), read(*want.planes[ch])) << c.what << ", channel " << ch;
      differs = differs || read(*other.planes[ch]) != read(*want.planes[ch]);
    }
    EXPECT_TRUE(differs) << c.what << ": the fixture does not tell truncation from rounding";
  }
}

TEST_F(PipelineTest, ColourSpaceOneDiffersFromRgb) {
  klEffectParams rgb = untouchedParams();
  rgb.baseArea = 30;
  klEffectParams ycc = rgb;
  ycc.colorSpace = 1;
  Tile a(24, 18), b(24, 18);
  run(a, rgb);
  run(b, ycc);
  EXPECT_NE(read(a.r), read(b.r));
}

TEST_F(PipelineTest, EdgeModeWordsDecode) {
  struct Case {
    int32_t word;
    bool inverted, mono;
    int32_t mode;
  };
  const Case cases[] = {{0, false, false, 0},   {1, false, false, 1},  {3, false, false, 3},
                        {5, false, true, 1},    {7, false, true, 3},   {1003, true, false, 3},
                        {1006, true, true, 2},  {1000, true, false, 0}, {1004, true, true, 0}};
  for (const Case& c : cases) {
    const kl::EdgeModeWord m = kl::decodeEdgeMode(c.word);
    EXPECT_EQ(m.inverted, c.inverted) << c.word;
    EXPECT_EQ(m.mono, c.mono) << c.word;
    EXPECT_EQ(m.mode, c.mode) << c.word;
  }
}

// Compositing on one sample whose edge values are 0.2, 0.7, 0.4 in R, G, B
// and whose planes hold 0.5, 0.6, 0.8.
TEST_F(PipelineTest, EdgeCompositingForms) {
  struct Case {
    bool inverted, mono;
    float want[3];
  };
  const Case cases[] = {
      {false, false, {0.5f * (1 - 0.2f), 0.6f * (1 - 0.7f), 0.8f * (1 - 0.4f)}},
      {true, false, {0.5f + 0.2f, 0.6f + 0.7f, 0.8f + 0.4f}},
      {false, true, {0.5f * (1 - 0.7f), 0.6f * (1 - 0.7f), 0.8f * (1 - 0.7f)}},  // x 0.3
      {true, true, {0.5f + 0.7f, 0.6f + 0.7f, 0.8f + 0.7f}},
  };
  const float plane[3] = {0.5f, 0.6f, 0.8f}, edge[3] = {0.2f, 0.7f, 0.4f};
  for (const Case& c : cases) {
    Plane r(3, 2), g(3, 2), b(3, 2);
    Plane* planes[3] = {&r, &g, &b};
    std::unique_ptr<Plane> edges[3];
    for (int ch = 0; ch < 3; ++ch) {
      edges[ch] = std::make_unique<Plane>(3, 2);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
          planes[ch]->row(y)[x] = plane[ch];
          edges[ch]->row(y)[x] = edge[ch];
        }
    }
    kl::compositeEdges(planes, edges, c.inverted, c.mono);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_FALSE(edges[ch]) << "edge map " << ch << " was not released";
      for (float v : read(*planes[ch])) EXPECT_FLOAT_EQ(v, c.want[ch]) << c.inverted << c.mono << " channel " << ch;
    }
  }
}

TEST_F(PipelineTest, EqualEdgeValuesKeepTheEarlierChannelInMono) {
  Plane r(1, 1), g(1, 1), b(1, 1);
  Plane* planes[3] = {&r, &g, &b};
  std::unique_ptr<Plane> edges[3];
  const float e[3] = {0.6f, 0.6f, 0.1f};
  for (int ch = 0; ch < 3; ++ch) {
    planes[ch]->row(0)[0] = 1.0f;
    edges[ch] = std::make_unique<Plane>(1, 1);
    edges[ch]->row(0)[0] = e[ch];
  }
  kl::compositeEdges(planes, edges, false, true);
  for (Plane* p : planes) EXPECT_FLOAT_EQ(p->row(0)[0], 1.0f - 0.6f);
}

// The edge layer made from copies of the input, then composed; the words
// cover colour and mono, normal and inverted, each mask mode.
TEST_F(PipelineTest, EdgeLayerIsMadeFromTheInputAndComposed) {
  struct Case {
    int32_t word;
    float brightness;
  };
  const Case cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {5, 0.0f}, {6, 0.0f},
                        {1003, 0.0f}, {1006, 0.0f}, {1000, -1.0f}, {4, 1.0f}};
  for (const Case& c : cases) {
    klEffectParams p = untouchedParams();
    p.baseArea = 10, p.brightness = c.brightness, p.edgeMode = c.word, p.edgeArea = 3, p.edgeStrength = 1.0f,
    p.reduceWeakLevel = 5, p.reduceSmallSize = 4, p.fattenWidth = 1.0f;
    Tile got(32, 24), want(32, 24);
    run(got, p);

    std::unique_ptr<Plane> q[3];
    for (int ch = 0; ch < 3; ++ch) {
      q[ch] = std::make_unique<Plane>(32, 24);
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 32; ++x) q[ch]->row(y)[x] = want.planes[ch]->row(y)[x];
    }
    const kl::EdgeModeWord m = kl::decodeEdgeMode(c.word);
    DetailReducer().Edge(q[0].get(), q[1].get(), q[2].get(), m.mode, p.edgeArea, p.edgeStrength, p.reduceWeakLevel,
                         p.reduceSmallSize, p.fattenWidth);
    std::vector<float> edgeMaps[3];
    for (int ch = 0; ch < 3; ++ch) edgeMaps[ch] = read(*q[ch]);
    expectedWithoutEdges(want, p, true, c.brightness > 0.99f ? 1.0f : (c.brightness < -0.99f ? 0.0f : -1.0f));
    kl::compositeEdges(want.planes, q, m.inverted, m.mono);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(read(*got.planes[ch]), read(*want.planes[ch])) << c.word << " " << ch;

    if (c.word == 1000) {
      // Inverted edges on a black base: the tile is the edge layer itself.
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(read(*got.planes[ch]), edgeMaps[ch]) << ch;
    }
  }
}

// ---- through the engine entry ----

void* hostAlloc(int32_t size, void*) { return std::malloc(static_cast<size_t>(size)); }
void hostFree(void* block, void*) { std::free(block); }

// Photo-like 8-bit RGB: shading, shapes, a dotted texture.
std::vector<unsigned char> photo8(int32_t w, int32_t h) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
      const bool disc = (u - 0.3) * (u - 0.3) + (v - 0.45) * (v - 0.45) < 0.05;
      const bool bar = std::fabs(u - 0.72) < 0.06 && v > 0.15 && v < 0.85;
      const int dot = ((x / 2 + y / 3) % 9 == 0) ? 35 : 0;
      int rgb[3] = {static_cast<int>(60 + 120 * u), static_cast<int>(50 + 150 * v), static_cast<int>(200 - 90 * u * v)};
      if (disc) rgb[0] += 60, rgb[2] -= 70;
      if (bar) rgb[1] -= 40, rgb[2] += 40;
      for (int c = 0; c < 3; ++c) px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(std::min(255, std::max(0, rgb[c] + dot)));
    }
  return px;
}

template <class T>
klResult runEntry(int32_t format, const std::vector<T>& in, std::vector<T>& out, int32_t w, int32_t h,
                  const klEffectParams& p, int32_t scale = 1) {
  klImageDesc d{};
  d.format = format;
  d.inData = in.data();
  d.inRowBytes = static_cast<int32_t>(3 * w * sizeof(T));
  d.outData = out.data();
  d.outRowBytes = d.inRowBytes;
  d.width = w;
  d.height = h;
  d.scale = scale;
  d.allocProc = hostAlloc;
  d.freeProc = hostFree;
  return entrytest::runEntryWith(&d, p);
}

// A base-and-colour setting with details, fitted to a 60 x 45 fixture.
klEffectParams smallPainting() {
  klEffectParams p = untouchedParams();
  p.featureBoost = 1.3f, p.baseArea = 30.0f, p.contrast = 1.2f, p.brightness = 0.05f, p.saturation = 1.3f,
  p.inverseSaturationBoost = 1.4f;
  p.detailsStrength = 0.5f, p.inverseDetailsBoost = 1.0f, p.detailsArea = 20.0f, p.removeSmallArea = 2.0f,
  p.removeWeakThreshold = 0.1f;
  return p;
}

// The base layer quantises each channel with 255.5: an 8-bit sample v enters
// as (v + 0.49) / 256 and the 16-bit sample 128 v as (v + 0.49 / 128) / 256,
// and both land on level v, so the two runs filter the same 8-bit planes and
// differ only by the final rounding (at most half a 16-bit step times 128).
// The luminance of the details layer and the colour twist do not land on
// whole levels, so they can round apart and merge components differently:
// this holds for the base layer and the adjustment in RGB.
TEST_F(PipelineTest, SixteenBitRunOfTheEightBitPictureTimes128) {
  const int32_t w = 60, h = 45;
  const std::vector<unsigned char> in8 = photo8(w, h);
  std::vector<uint16_t> in16(in8.begin(), in8.end());
  for (uint16_t& v : in16) v = static_cast<uint16_t>(v * 128);
  klEffectParams p = smallPainting();
  p.detailsStrength = 0.0f;
  std::vector<unsigned char> out8(in8.size());
  std::vector<uint16_t> out16(in16.size());
  ASSERT_EQ(runEntry(KL_RGB8, in8, out8, w, h, p), KL_DONE);
  ASSERT_EQ(runEntry(KL_RGB16, in16, out16, w, h, p), KL_DONE);
  int worst = 0;
  for (size_t i = 0; i < out8.size(); ++i) worst = std::max(worst, std::abs(int(out16[i]) - 128 * int(out8[i])));
  EXPECT_LE(worst, 128);
  EXPECT_NE(out8, in8) << "the setting changed nothing";
}

TEST_F(PipelineTest, SameOutputOnOneAndEightThreads) {
  const int32_t w = 70, h = 50;
  const std::vector<unsigned char> in = photo8(w, h);
  std::vector<std::vector<unsigned char>> outs;
  const int saved = omp_get_max_threads();
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    std::vector<unsigned char> out(in.size());
    ASSERT_EQ(runEntry(KL_RGB8, in, out, w, h, smallPainting()), KL_DONE);
    outs.push_back(out);
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(outs[0], outs[1]);
}

// Makes every heap allocation fail from the first tile on (the block
// processor's own set-up is left alone), then runs the real pipeline.
void failingHeapTile(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, const klEffectParams& p) {
  prim::fault::failHeapAllocations(1, -1);
  processTile(R, G, B, p);
}

TEST_F(PipelineTest, StageFailuresReturnTheirCodeAndLeakNothing) {
  const int32_t w = 40, h = 30;
  const std::vector<unsigned char> in = photo8(w, h);
  klEffectParams detailsOnly = smallPainting();
  detailsOnly.featureBoost = 0, detailsOnly.baseArea = 0;
  struct Case {
    const char* what;
    klEffectParams p = untouchedParams();
  };
  // The base layer fails on the workers of its parallel region; the details
  // layer fails on the calling thread after the adjustment went through.
  const Case cases[] = {{"base layer", smallPainting()}, {"details layer", detailsOnly}};
  const kl::TilePipeline saved = kl::setTilePipelineForTesting(&failingHeapTile);
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      const int savedThreads = omp_get_max_threads();
      omp_set_num_threads(threads);
      std::vector<unsigned char> out(in.size());
      const klResult r = runEntry(KL_RGB8, in, out, w, h, c.p);
      prim::fault::reset();
      omp_set_num_threads(savedThreads);
      EXPECT_EQ(r, kl::KLE_AREA_FILTER - 1000) << c.what << " on " << threads << " threads";
      EXPECT_EQ(prim::fault::liveImageBlocks(), images0) << c.what;
      EXPECT_EQ(prim::fault::liveHeapBlocks(), heap0) << c.what;
    }
  }
  kl::setTilePipelineForTesting(saved);
}

// The benchmark's painting setting for a 4000-pixel side, its areas divided
// by 10^2 and its lengths by 10 for a 400 x 300 picture.
TEST_F(PipelineTest, PaintingSettingOnASmallPhoto) {
  const int32_t w = 400, h = 300;
  const std::vector<unsigned char> in = photo8(w, h);
  klEffectParams p = untouchedParams();
  p.colorSpace = 0, p.featureBoost = 0, p.baseArea = 47.265625f, p.contrast = 1, p.brightness = 0, p.saturation = 1,
  p.inverseSaturationBoost = 1, p.detailsStrength = 0.5f, p.inverseDetailsBoost = 1;
  p.detailsArea = 4.1943f, p.removeSmallArea = 0.04194f, p.removeWeakThreshold = 0.1f, p.edgeMode = 0,
  p.edgeArea = 10.517f, p.edgeStrength = 1, p.reduceWeakLevel = 10;
  p.reduceSmallSize = 10.24f, p.fattenWidth = 0;
  std::vector<std::vector<unsigned char>> outs;
  const int saved = omp_get_max_threads();
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    std::vector<unsigned char> out(in.size());
    ASSERT_EQ(runEntry(KL_RGB8, in, out, w, h, p), KL_DONE);
    outs.push_back(out);
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(outs[0], outs[1]);
  // Something was painted: the dotted texture is flattened away and the
  // edges are drawn in, so a good share of the samples changed.
  size_t changed = 0;
  for (size_t i = 0; i < in.size(); ++i) changed += in[i] != outs[0][i];
  EXPECT_GT(changed, in.size() / 20);
}

// Every allocation of one tile made to fail in turn: the tile either comes
// out as without the failure or raises the failure's code, and releases all
// it made. Image allocations fall back to the heap, which changes the row
// strides but not one output sample.
TEST_F(PipelineTest, EveryAllocationFailureIsReleased) {
  klEffectParams p = smallPainting();
  p.colorSpace = 1;
  Tile reference(24, 18);
  run(reference, p);

  int failures = 0;
  for (long k = 1;; ++k) {
    Tile t(24, 18);
    prim::fault::failHeapAllocations(k, 1);
    int code = 0;
    try {
      run(t, p);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    prim::fault::reset();
    EXPECT_EQ(prim::fault::liveImageBlocks(), images0 + 6) << "heap failure " << k;
    EXPECT_EQ(prim::fault::liveHeapBlocks(), heap0) << "heap failure " << k;
    if (code == 0) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(read(*t.planes[ch]), read(*reference.planes[ch])) << k;
      break;
    }
    EXPECT_EQ(code, kl::KLE_AREA_FILTER) << "heap failure " << k;
    ++failures;
    ASSERT_LT(k, 5000);
  }
  // Each layer's chain of area filters takes its blocks once, so a tile
  // makes some ten heap allocations.
  EXPECT_GT(failures, 10);

  for (long k = 1; k < 40; ++k) {
    Tile t(24, 18);
    prim::fault::failImageAllocations(k, 1);
    run(t, p);
    prim::fault::reset();
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(read(*t.planes[ch]), read(*reference.planes[ch])) << "image failure " << k;
  }

  // Both allocators failing: the first work image raises the image code.
  Tile t(24, 18);
  prim::fault::failImageAllocations(1, -1);
  prim::fault::failHeapAllocations(1, -1);
  int code = 0;
  try {
    run(t, p);
  } catch (const kl::klEngineError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, kl::KLE_IMAGE_ALLOC);
}

}  // namespace
