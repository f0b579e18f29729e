#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "klenhlib/detail_reducer.h"
#include "tests/klenhlib/dravel_reference.h"

namespace {

using ref::Plane8;

using DravelTest = kltest::LeakChecked;

// ---- reference of the toggle contrast, step by step from its definition ----

Plane8 morphStep(const Plane8& p, bool dilate) {
  Plane8 out = p;
  for (int y = 1; y < p.h - 1; ++y)
    for (int x = 1; x < p.w - 1; ++x) {
      int best = p.at(x, y);
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) best = dilate ? std::max(best, p.at(x + i, y + j)) : std::min(best, p.at(x + i, y + j));
      out.at(x, y) = best;
    }
  for (int x = 0; x < p.w; ++x) {
    out.at(x, 0) = out.at(x, 1);
    out.at(x, p.h - 1) = out.at(x, p.h - 2);
  }
  for (int y = 0; y < p.h; ++y) {
    out.at(0, y) = out.at(1, y);
    out.at(p.w - 1, y) = out.at(p.w - 2, y);
  }
  return out;
}

Plane8 nearer(const Plane8& a, const Plane8& d, const Plane8& e) {
  Plane8 out = a;
  for (size_t i = 0; i < a.v.size(); ++i) {
    const int p = std::max(0, d.v[i] - a.v[i]), q = std::max(0, a.v[i] - e.v[i]);
    out.v[i] = p > q ? e.v[i] : d.v[i];
  }
  return out;
}

Plane8 toggleReference(Plane8 a, float boost) {
  if (boost < 0.01f) return a;
  int n = static_cast<int>(boost);
  const float frac = boost - static_cast<float>(n);
  n = std::min(n, 32);
  if (n <= 0 && !(frac > 0.06f)) return a;
  Plane8 d = a, e = a;
  for (int i = 0; i < n; ++i) {
    d = morphStep(d, true);
    e = morphStep(e, false);
  }
  a = nearer(a, d, e);
  if (frac > 0.06f) {
    const Plane8 t = a;
    d = morphStep(d, true);
    e = morphStep(e, false);
    const Plane8 a2 = nearer(a, d, e);
    const int alpha = static_cast<int>(frac * 255.0f);
    auto div = [](int x) { return (x + (x >> 8) + 1) >> 8; };
    for (size_t i = 0; i < a.v.size(); ++i) a.v[i] = std::min(255, div(t.v[i] * (255 - alpha)) + div(a2.v[i] * alpha));
  }
  return a;
}

// Base layer of one channel from its definition, step by step, on the references.
std::vector<float> dravelReference(const std::vector<float>& channel, int32_t w, int32_t h, float boost, int32_t area) {
  Plane8 q{w, h, {}};
  for (float v : channel) q.v.push_back(ref::quantised(v, 255.5f));
  if (boost > 0.01f) q = toggleReference(q, boost);
  double s = area / 4.0;
  for (int j = 0; j < 3 && s > 1.0; ++j, s *= 2.0) {
    const int64_t n = static_cast<int64_t>(s + static_cast<double>(0.49f));
    q = ref::areaClosing(ref::areaOpening(q, n), n);
  }
  std::vector<float> out;
  for (int x : q.v) out.push_back(static_cast<float>(x) * (1.0f / 255.5f));
  return out;
}

// Blobby test picture: 2 x 2 blocks of four levels, a few single-pixel specks.
std::vector<float> blobby(int32_t w, int32_t h, uint32_t seed) {
  std::vector<float> v(static_cast<size_t>(w) * h);
  uint32_t s = seed;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t block = (static_cast<uint32_t>(x / 2) * 7919u + static_cast<uint32_t>(y / 2) * 104729u + seed) % 4u;
      v[static_cast<size_t>(y) * w + x] = 0.2f + 0.2f * static_cast<float>(block);
    }
  for (int i = 0; i < 6; ++i) v[next() % v.size()] = (next() % 2) ? 0.95f : 0.05f;
  return v;
}

struct Rgb {
  Rgb(int32_t w, int32_t h) : r(w, h), g(w, h), b(w, h) {}
  GIMG<float> r, g, b;
};

TEST_F(DravelTest, ConstantImageStaysConstant) {
  for (float v : {0.0f, 0.5f, 0.998f, 1.0f}) {
    for (int32_t area : {4, 8, 100}) {
      Rgb img(9, 7);
      for (auto* p : {&img.r, &img.g, &img.b}) ref::fill(*p, std::vector<float>(63, v));
      DetailReducer().Dravel(&img.r, &img.g, &img.b, 0.0f, area);
      const float want = static_cast<float>(ref::quantised(v, 255.5f)) * 0.0039138943f;
      for (auto* p : {&img.r, &img.g, &img.b})
        for (float x : ref::read(*p)) ASSERT_EQ(x, want) << "v " << v << " area " << area;
    }
  }
  // With a fractional boost the blend of the two toggles truncates twice:
  // a flat 128 blended at alpha 127 gives div(128 * 128) + div(128 * 127) =
  // 64 + 63 = 127. The picture stays flat all the same.
  Rgb img(9, 7);
  for (auto* p : {&img.r, &img.g, &img.b}) ref::fill(*p, std::vector<float>(63, 0.5f));
  DetailReducer().Dravel(&img.r, &img.g, &img.b, 1.5f, 8);
  for (auto* p : {&img.r, &img.g, &img.b})
    for (float x : ref::read(*p)) ASSERT_EQ(x, 127.0f * 0.0039138943f);
  // 1.0 saturates at 255 and comes back as 255 / 255.5.
  EXPECT_EQ(static_cast<float>(ref::quantised(1.0f, 255.5f)) * 0.0039138943f, 255.0f * 0.0039138943f);
}

TEST_F(DravelTest, SmallSpecksGoLargerStructuresStay) {
  // 16 x 16 at 0.4 with a bright 2 x 2 speck, a dark 3-pixel speck and a
  // bright 6 x 6 block. Area 24 filters at 6, 12 and 24 pixels.
  const int32_t w = 16, h = 16;
  std::vector<float> v(w * h, 0.4f);
  auto set = [&](int x, int y, float value) { v[y * w + x] = value; };
  set(2, 2, 0.9f), set(3, 2, 0.9f), set(2, 3, 0.9f), set(3, 3, 0.9f);
  set(12, 2, 0.1f), set(13, 2, 0.1f), set(12, 3, 0.1f);
  for (int y = 8; y < 14; ++y)
    for (int x = 6; x < 12; ++x) set(x, y, 0.8f);
  Rgb img(w, h);
  for (auto* p : {&img.r, &img.g, &img.b}) ref::fill(*p, v);
  DetailReducer().Dravel(&img.r, &img.g, &img.b, 0.0f, 24);

  const float background = ref::quantised(0.4f, 255.5f) * 0.0039138943f;
  const float block = ref::quantised(0.8f, 255.5f) * 0.0039138943f;
  const std::vector<float> out = ref::read(img.g);
  EXPECT_EQ(out[2 * w + 2], background);
  EXPECT_EQ(out[3 * w + 3], background);
  EXPECT_EQ(out[2 * w + 12], background);
  EXPECT_EQ(out[10 * w + 8], block);
  EXPECT_EQ(out, dravelReference(v, w, h, 0.0f, 24));
}

TEST_F(DravelTest, MatchesReferenceOverAreasAndBoosts) {
  const int32_t w = 14, h = 11;
  struct Case {
    float boost;
    int32_t area;
  };
  // Area 4 filters nothing (s = 1 at the first scale); 5 filters at 2 and 5.
  const Case cases[] = {{0.0f, 4}, {0.0f, 5}, {0.0f, 8}, {0.0f, 40}, {0.05f, 8}, {0.07f, 8},
                        {1.0f, 8}, {1.5f, 12}, {2.3f, 0}, {40.3f, 6}, {0.0f, -3}};
  for (const Case& c : cases) {
    const std::vector<float> v0 = blobby(w, h, 11), v1 = blobby(w, h, 12), v2 = blobby(w, h, 13);
    Rgb img(w, h);
    ref::fill(img.r, v0), ref::fill(img.g, v1), ref::fill(img.b, v2);
    EXPECT_EQ(DetailReducer().Dravel(&img.r, &img.g, &img.b, c.boost, c.area), 0);
    EXPECT_EQ(ref::read(img.r), dravelReference(v0, w, h, c.boost, c.area)) << c.boost << " " << c.area;
    EXPECT_EQ(ref::read(img.g), dravelReference(v1, w, h, c.boost, c.area)) << c.boost << " " << c.area;
    EXPECT_EQ(ref::read(img.b), dravelReference(v2, w, h, c.boost, c.area)) << c.boost << " " << c.area;
  }
}

TEST_F(DravelTest, AreaFourIsOnlyTheRoundTripAreaFiveFilters) {
  const int32_t w = 7, h = 7;
  std::vector<float> v(w * h, 0.3f);
  v[3 * w + 3] = 0.7f;  // one bright pixel
  Rgb four(w, h), five(w, h);
  for (auto* p : {&four.r, &four.g, &four.b, &five.r, &five.g, &five.b}) ref::fill(*p, v);
  DetailReducer().Dravel(&four.r, &four.g, &four.b, 0.0f, 4);
  DetailReducer().Dravel(&five.r, &five.g, &five.b, 0.0f, 5);
  EXPECT_EQ(ref::read(four.r)[3 * w + 3], ref::quantised(0.7f, 255.5f) * 0.0039138943f);
  EXPECT_EQ(ref::read(five.r)[3 * w + 3], ref::quantised(0.3f, 255.5f) * 0.0039138943f);
}

TEST_F(DravelTest, AreaSixSkipsItsFirstScale) {
  // Area 6: s = 1.5, 3, 6 and n = trunc(s + 0.49) = 1, 3, 6, so the first
  // scale filters nothing. On this picture (levels 0 and 100)
  //   0   0   100
  //   100 0   100
  //   100 100 0
  // opening at 3 drops the right-hand bright pair, closing at 3 keeps the
  // six dark pixels, opening at 6 drops the three bright ones left: all 0.
  // Had the first scale filtered at 2, its closing would have filled the
  // lone dark corner and the six bright pixels then left would have stood to
  // the end (all 100).
  const float hi = 100.0f / 255.5f;
  const std::vector<float> v = {0, 0, hi, hi, 0, hi, hi, hi, 0};
  Rgb img(3, 3);
  for (auto* p : {&img.r, &img.g, &img.b}) ref::fill(*p, v);
  ASSERT_EQ(ref::quantised(hi, 255.5f), 100);
  DetailReducer().Dravel(&img.r, &img.g, &img.b, 0.0f, 6);
  for (auto* p : {&img.r, &img.g, &img.b}) EXPECT_EQ(ref::read(*p), std::vector<float>(9, 0.0f));
}

TEST_F(DravelTest, SameResultOnOneAndEightThreads) {
  const int32_t w = 40, h = 30;
  const std::vector<float> v0 = blobby(w, h, 1), v1 = blobby(w, h, 2), v2 = blobby(w, h, 3);
  std::vector<std::vector<float>> results;
  const int saved = omp_get_max_threads();
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    Rgb img(w, h);
    ref::fill(img.r, v0), ref::fill(img.g, v1), ref::fill(img.b, v2);
    DetailReducer().Dravel(&img.r, &img.g, &img.b, 1.4f, 30);
    for (auto* p : {&img.r, &img.g, &img.b}) results.push_back(ref::read(*p));
  }
  omp_set_num_threads(saved);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(results[c], results[c + 3]) << "channel " << c;
}

TEST_F(DravelTest, WorkerFailuresComeBackAsTheirCode) {
  struct Case {
    const char* what;
    long heapFirst, heapCount, imageFirst, imageCount;
    int code;
  };
  const Case cases[] = {
      {"the area filter of one channel", 1, 1, 0, 0, kl::KLE_AREA_FILTER},
      {"every area filter", 1, -1, 0, 0, kl::KLE_AREA_FILTER},
      {"the work images", 1, -1, 1, -1, kl::KLE_IMAGE_ALLOC},
      {"one work image of a later channel", 0, 0, 3, 1, 0},  // heap fallback serves: no failure
  };
  for (const Case& c : cases) {
    for (int threads : {1, 8}) {
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      Rgb img(12, 10);
      for (auto* p : {&img.r, &img.g, &img.b}) ref::fill(*p, blobby(12, 10, 5));
      const long images = prim::fault::liveImageBlocks(), heap = prim::fault::liveHeapBlocks();
      if (c.heapCount) prim::fault::failHeapAllocations(c.heapFirst, c.heapCount);
      if (c.imageCount) prim::fault::failImageAllocations(c.imageFirst, c.imageCount);
      int code = 0;
      try {
        DetailReducer().Dravel(&img.r, &img.g, &img.b, 1.5f, 16);
      } catch (const kl::klEngineError& e) {
        code = e.code;
      }
      prim::fault::reset();
      omp_set_num_threads(saved);
      EXPECT_EQ(code, c.code) << c.what << " on " << threads << " threads";
      EXPECT_EQ(prim::fault::liveImageBlocks(), images) << c.what;
      EXPECT_EQ(prim::fault::liveHeapBlocks(), heap) << c.what;
    }
  }
}

// ---- toggle contrast ----

struct ToggleCase {
  float boost;
  int32_t w, h;
};

TEST_F(DravelTest, ToggleContrastMatchesTheStepsOfItsDefinition) {
  // 0.06: a fraction not above 0.06 makes no step.
  const ToggleCase cases[] = {{0.05f, 9, 8}, {0.06f, 9, 8}, {0.07f, 9, 8}, {1.0f, 9, 8},  {1.5f, 9, 8},
                              {3.0f, 6, 5},  {40.3f, 9, 8}, {2.7f, 3, 3},  {0.5f, 3, 12}};
  for (const ToggleCase& c : cases) {
    Plane8 in{c.w, c.h, {}};
    uint32_t s = 77;
    for (int i = 0; i < c.w * c.h; ++i) in.v.push_back(static_cast<int>((s = s * 1103515245u + 12345u) >> 24));
    GIMG<unsigned char> img(c.w, c.h);
    ref::fill8(img, in);
    EXPECT_EQ(DetailReducer().ToggleContrast(img, c.boost), 1);
    EXPECT_EQ(ref::read8(img).v, toggleReference(in, c.boost).v) << "boost " << c.boost << " " << c.w << "x" << c.h;
  }
}

// On a convex ramp along x every pixel lies nearer its eroded value, which
// after n steps is the ramp n columns to the left: the result shows the step
// count. 80 columns leave room for more than 32 steps, so the cap at 32 and
// the fraction taken from the uncapped boost both show (on a small picture
// every step count beyond a few gives the same flat extremes).
TEST_F(DravelTest, ToggleContrastStepCapShowsOnAWideRamp) {
  Plane8 in{80, 3, {}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 80; ++x) in.v.push_back(x * x / 26);
  auto toggled = [&](float boost) {
    GIMG<unsigned char> img(80, 3);
    ref::fill8(img, in);
    DetailReducer().ToggleContrast(img, boost);
    return ref::read8(img).v;
  };
  // The fixture tells the step counts and the blends apart.
  ASSERT_NE(toggleReference(in, 31.0f).v, toggleReference(in, 32.0f).v);
  ASSERT_NE(toggleReference(in, 40.3f).v, toggleReference(in, 32.0f).v);
  // Column 50 after 32 whole steps holds the ramp at column 18.
  EXPECT_EQ(toggled(32.0f)[50], 18 * 18 / 26);
  // 40.3 and 32.3 both make 32 steps and blend the 33rd at a = 76: the
  // fraction comes from the boost, not from what is left above the cap.
  EXPECT_EQ(toggled(40.3f), toggled(32.3f));
  for (float boost : {31.0f, 32.0f, 33.0f, 40.0f, 40.3f, 32.5f})
    EXPECT_EQ(toggled(boost), toggleReference(in, boost).v) << "boost " << boost;
  GIMG<unsigned char> img(80, 3);
  ref::fill8(img, in);
  DetailReducer().ToggleContrast(img, int32_t{45});
  EXPECT_EQ(ref::read8(img).v, toggleReference(in, 32.0f).v);
}

TEST_F(DravelTest, ToggleContrastHalfwayPixelTakesTheDilatedValue) {
  // The centre (100) lies 20 below the brightest and 20 above the darkest of
  // its neighbourhood.
  Plane8 in{5, 5, std::vector<int>(25, 100)};
  in.at(1, 2) = 120;
  in.at(3, 2) = 80;
  GIMG<unsigned char> img(5, 5);
  ref::fill8(img, in);
  DetailReducer().ToggleContrast(img, 1.0f);
  EXPECT_EQ(img.row(2)[2], 120);
}

TEST_F(DravelTest, ToggleContrastLeavesImagesWithoutInteriorAlone) {
  for (auto size : {std::pair<int, int>{1, 1}, {2, 9}, {9, 2}, {2, 2}}) {
    Plane8 in{size.first, size.second, {}};
    for (int i = 0; i < size.first * size.second; ++i) in.v.push_back((i * 53) % 256);
    GIMG<unsigned char> img(size.first, size.second);
    ref::fill8(img, in);
    EXPECT_EQ(DetailReducer().ToggleContrast(img, 2.5f), 1);
    EXPECT_EQ(DetailReducer().ToggleContrast(img, int32_t{3}), 1);
    EXPECT_EQ(ref::read8(img).v, in.v);
  }
  // The base layer of such a picture still runs (quantisation and filters).
  Rgb img(2, 5);
  for (auto* p : {&img.r, &img.g, &img.b}) ref::fill(*p, std::vector<float>(10, 0.25f));
  DetailReducer().Dravel(&img.r, &img.g, &img.b, 3.0f, 12);
  EXPECT_EQ(ref::read(img.r)[7], ref::quantised(0.25f, 255.5f) * 0.0039138943f);
}

TEST_F(DravelTest, ToggleContrastWholeStepsFormHasNoBlend) {
  Plane8 in{8, 7, {}};
  for (int i = 0; i < 56; ++i) in.v.push_back((i * 97 + 13) % 256);
  for (int32_t steps : {-1, 0, 1, 2, 40}) {
    GIMG<unsigned char> img(8, 7);
    ref::fill8(img, in);
    DetailReducer().ToggleContrast(img, steps);
    // Whole steps act as a boost of that many steps without a fraction.
    const float boost = steps <= 0 ? 0.0f : static_cast<float>(std::min(steps, 32));
    EXPECT_EQ(ref::read8(img).v, toggleReference(in, boost).v) << steps;
  }
}

TEST_F(DravelTest, ToggleContrastIgnoresNonFiniteBoosts) {
  Plane8 in{6, 6, {}};
  for (int i = 0; i < 36; ++i) in.v.push_back((i * 41) % 256);
  GIMG<unsigned char> img(6, 6);
  ref::fill8(img, in);
  DetailReducer().ToggleContrast(img, std::nanf(""));
  EXPECT_EQ(ref::read8(img).v, in.v);
  DetailReducer().ToggleContrast(img, INFINITY);  // 32 whole steps, no fraction
  EXPECT_EQ(ref::read8(img).v, toggleReference(in, 32.0f).v);
}

}  // namespace
