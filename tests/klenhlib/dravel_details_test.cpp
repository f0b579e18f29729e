#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "klenhlib/detail_reducer.h"
#include "tests/klenhlib/dravel_reference.h"

namespace {

using ref::Plane8;

using DetailsTest = kltest::LeakChecked;

struct Args {
  int32_t small;
  float weak;
  int32_t large;
  float strength;
  float exponent;
};

// The weak step: heights up to trunc(128 weak) dropped, the rest times
// trunc(min(255, 16 / (1.0001 - weak))) / 16, rounded half to even.
void weakStep(Plane8& c, float weak) {
  if (!(weak > 0.01f)) return;
  const int w = static_cast<int>(128.0f * weak);
  const int g = static_cast<int>(std::min(255.0, 16.0 / (1.0001 - weak)));
  for (int& x : c.v) x = std::min(255, static_cast<int>(std::nearbyint(std::max(0, x - w) * g / 16.0)));
}

// The details layer before its power curve, from its definition, step by step.
std::vector<float> detailsReference(const std::vector<float>& lum, int32_t w, int32_t h, Args a) {
  const float weak = std::min(a.weak, 1.0f);
  if (a.small >= a.large) return std::vector<float>(lum.size(), 0.0f);
  Plane8 A{w, h, {}};
  for (float v : lum) A.v.push_back(ref::quantised(v, 255.5f));
  Plane8 B = A;
  auto band = [&](Plane8& img) {
    if (a.small > 0) img = ref::areaOpening(img, a.small);
    Plane8 c = img;
    img = ref::areaOpening(img, a.large);
    for (size_t i = 0; i < c.v.size(); ++i) c.v[i] = std::max(0, c.v[i] - img.v[i]);
    weakStep(c, weak);
    return c;
  };
  Plane8 bright = band(A);
  B = ref::inverted(B);
  Plane8 dark = band(B);
  std::vector<float> out;
  for (size_t i = 0; i < bright.v.size(); ++i) {
    const int level = std::max(0, std::min(255, bright.v[i] + 128) - dark.v[i]);
    out.push_back((static_cast<float>(level) - 128.0f) * (a.strength / 255.5f));
  }
  return out;
}

std::vector<float> runDetails(const std::vector<float>& lum, int32_t w, int32_t h, Args a) {
  GIMG<float> s(w, h);
  ref::fill(s, lum);
  EXPECT_EQ(DetailReducer().Details(s, a.small, a.weak, a.large, a.strength, a.exponent), 0);
  return ref::read(s);
}

// Background 0.5 with structures of the given sizes and level offsets.
struct Blob {
  int x, y, bw, bh;
  float offset;
};
std::vector<float> picture(int32_t w, int32_t h, std::initializer_list<Blob> blobs) {
  std::vector<float> v(static_cast<size_t>(w) * h, 0.5f);
  for (const Blob& b : blobs)
    for (int y = b.y; y < b.y + b.bh; ++y)
      for (int x = b.x; x < b.x + b.bw; ++x) v[y * w + x] = 0.5f + b.offset;
  return v;
}

TEST_F(DetailsTest, FlatImageGivesFlatZeroDetails) {
  const Args cases[] = {{0, 0.0f, 50, 1.0f, 1.0f}, {5, 0.5f, 20, 3.0f, 2.0f}, {2, 1.0f, 8, 0.7f, 0.5f}};
  for (float level : {0.0f, 0.3f, 1.0f})
    for (const Args& a : cases)
      for (float x : runDetails(std::vector<float>(48, level), 8, 6, a)) ASSERT_EQ(x, 0.0f) << level;
}

TEST_F(DetailsTest, StructuresOutsideTheBandGiveZero) {
  // small 5, large 20: specks of 2 and 3 pixels lie below the band, blocks of
  // 36 and 25 pixels above it.
  const std::vector<float> v = picture(
      18, 14, {{1, 1, 2, 1, 0.3f}, {5, 1, 3, 1, -0.3f}, {1, 5, 6, 6, 0.2f}, {10, 5, 5, 5, -0.25f}});
  for (float x : runDetails(v, 18, 14, {5, 0.0f, 20, 1.0f, 1.0f})) ASSERT_EQ(x, 0.0f);
}

TEST_F(DetailsTest, StructuresInsideTheBandComeBackWithTheirSign) {
  // 3 x 3 blocks (9 pixels) between the areas 5 and 20: 40 levels up, 30 down.
  const float up = 40.0f / 255.5f, down = -30.0f / 255.5f;
  const std::vector<float> v = picture(16, 10, {{2, 2, 3, 3, up}, {10, 4, 3, 3, down}});
  const std::vector<float> out = runDetails(v, 16, 10, {5, 0.0f, 20, 1.0f, 1.0f});
  const int b = ref::quantised(0.5f, 255.5f);
  EXPECT_EQ(out[3 * 16 + 3], (ref::quantised(0.5f + up, 255.5f) - b) * (1.0f / 255.5f));
  EXPECT_EQ(out[5 * 16 + 11], (ref::quantised(0.5f + down, 255.5f) - b) * (1.0f / 255.5f));
  EXPECT_GT(out[3 * 16 + 3], 0.15f);
  EXPECT_LT(out[5 * 16 + 11], -0.11f);
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(DetailsTest, MatchesReferenceOverTheParameters) {
  const int32_t w = 20, h = 16;
  std::vector<float> v(static_cast<size_t>(w) * h);
  uint32_t s = 99;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t block = (static_cast<uint32_t>(x / 3) * 31u + static_cast<uint32_t>(y / 2) * 17u) % 5u;
      v[y * w + x] = 0.1f + 0.18f * static_cast<float>(block);
    }
  for (int i = 0; i < 12; ++i) {
    s = s * 1664525u + 1013904223u;
    v[s % v.size()] = (s >> 20) % 2 ? 0.9f : 0.02f;
  }

  // weak 0.7: w = trunc(89.6) = 89 and g = trunc(53.32) = 53.
  const Args cases[] = {
      {0, 0.0f, 50, 1.0f, 1.0f},   {1, 0.0f, 6, 1.0f, 1.0f},   {3, 0.01f, 12, 2.0f, 1.0f},
      {3, 0.5f, 12, 1.0f, 1.0f},   {3, 0.7f, 12, 1.0f, 1.0f},  {2, 1.0f, 30, 0.5f, 1.0f},  {2, 1.7f, 30, 0.5f, 1.0f},
      {4, 0.25f, 9, 0.0f, 1.0f},   {6, 0.0f, 6, 1.0f, 1.0f},   {9, 0.0f, 4, 1.0f, 1.0f},
      {0, 0.3f, 2, 1.0f, 1.00005f}, {-2, 0.0f, 10, 1.0f, 1.0f},
  };
  for (const Args& a : cases)
    EXPECT_EQ(runDetails(v, w, h, a), detailsReference(v, w, h, a))
        << a.small << " " << a.weak << " " << a.large << " " << a.strength;
}

TEST_F(DetailsTest, WeakStepDropsAndStretches) {
  // weak 0.5: w = 64, g = trunc(16 / 0.5001) = 31. A height of 100 becomes
  // (100 - 64) * 31 / 16 = 69.75 -> 70; a height of 40 vanishes.
  const float tall = 100.0f / 255.5f, low = 40.0f / 255.5f;
  const std::vector<float> v = picture(16, 8, {{1, 1, 3, 3, tall}, {8, 1, 3, 3, low}});
  const std::vector<float> out = runDetails(v, 16, 8, {4, 0.5f, 20, 1.0f, 1.0f});
  const int b = ref::quantised(0.5f, 255.5f);
  const int height = ref::quantised(0.5f + tall, 255.5f) - b;
  ASSERT_EQ(height, 100);
  EXPECT_EQ(out[2 * 16 + 2], 70.0f * (1.0f / 255.5f));
  EXPECT_EQ(out[2 * 16 + 9], 0.0f);
}

TEST_F(DetailsTest, PowerCurveKeepsSignsAndCapsAtOne) {
  const float up = 40.0f / 255.5f, down = -30.0f / 255.5f;
  const std::vector<float> v = picture(16, 10, {{2, 2, 3, 3, up}, {10, 4, 3, 3, down}});
  const Args linear{5, 0.0f, 20, 1.0f, 1.0f};
  const std::vector<float> base = runDetails(v, 16, 10, linear);
  const float hi = base[3 * 16 + 3], lo = base[5 * 16 + 11];
  ASSERT_GT(hi, -lo);

  // Exponent 2: a magnitude m below the largest mx becomes m^2 / mx; the
  // largest keeps its value.
  const std::vector<float> squared = runDetails(v, 16, 10, {5, 0.0f, 20, 1.0f, 2.0f});
  EXPECT_EQ(squared[3 * 16 + 3], hi);
  EXPECT_NEAR(squared[5 * 16 + 11], -(lo * lo) / hi, 1e-6);
  EXPECT_EQ(squared[0], 0.0f);

  // Strength 8 lifts the bright detail above 1: mx is capped at 1.0 and the
  // magnitudes at or above 1 pass unchanged.
  const std::vector<float> strong = runDetails(v, 16, 10, {5, 0.0f, 20, 8.0f, 2.0f});
  const std::vector<float> strongLinear = runDetails(v, 16, 10, {5, 0.0f, 20, 8.0f, 1.0f});
  ASSERT_GT(strongLinear[3 * 16 + 3], 1.0f);
  ASSERT_LT(-strongLinear[5 * 16 + 11], 1.0f);
  EXPECT_EQ(strong[3 * 16 + 3], strongLinear[3 * 16 + 3]);
  const float m = -strongLinear[5 * 16 + 11];
  EXPECT_NEAR(strong[5 * 16 + 11], -(m * m), 1e-6);

  // 1.00005 is no curve at all.
  EXPECT_EQ(runDetails(v, 16, 10, {5, 0.0f, 20, 1.0f, 1.00005f}), base);
}

TEST_F(DetailsTest, AreaOpenFiltersWithoutTheMinimumShift) {
  Plane8 in{6, 5, std::vector<int>(30, 0)};
  in.at(1, 1) = 90;                                // one pixel
  for (int x = 3; x < 6; ++x) in.at(x, 3) = 60;    // three pixels
  for (int32_t area : {-4, 0, 1, 2, 3, 4}) {
    GIMG<unsigned char> img(6, 5);
    ref::fill8(img, in);
    EXPECT_EQ(DetailReducer().AreaOpen(img, area), 1);
    EXPECT_EQ(ref::read8(img).v, ref::areaOpening(in, area).v) << area;
  }
  // Unshifted: the component at the lowest level comes out as 0.
  GIMG<unsigned char> flat(4, 4);
  ref::fill8(flat, Plane8{4, 4, std::vector<int>(16, 50)});
  DetailReducer().AreaOpen(flat, 3);
  EXPECT_EQ(ref::read8(flat).v, std::vector<int>(16, 0));
}

TEST_F(DetailsTest, FailuresRaiseTheirCodeAndLeakNothing) {
  struct Case {
    const char* what;
    bool heap, image;
    int code;
  };
  const Case cases[] = {{"area filter", true, false, kl::KLE_AREA_FILTER},
                        {"work images", true, true, kl::KLE_IMAGE_ALLOC}};
  for (const Case& c : cases) {
    GIMG<float> s(12, 9);
    ref::fill(s, picture(12, 9, {{2, 2, 2, 2, 0.2f}}));
    if (c.heap) prim::fault::failHeapAllocations(1, -1);
    if (c.image) prim::fault::failImageAllocations(1, -1);
    int code = 0;
    try {
      DetailReducer().Details(s, 2, 0.2f, 10, 1.0f, 2.0f);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    prim::fault::reset();
    EXPECT_EQ(code, c.code) << c.what;
  }
  // The float work image of the power curve.
  GIMG<float> s(12, 9);
  ref::fill(s, picture(12, 9, {{2, 2, 2, 2, 0.2f}}));
  prim::fault::failImageAllocations(4, -1);  // after A, B and C
  prim::fault::failHeapAllocations(1, -1);
  int code = 0;
  try {
    DetailReducer().Details(s, 0, 0.0f, 1, 1.0f, 2.0f);  // large 1 filters nothing, so no tree is built
  } catch (const kl::klEngineError& e) {
    code = e.code;
  }
  EXPECT_EQ(code, kl::KLE_IMAGE_ALLOC);
}

}  // namespace
