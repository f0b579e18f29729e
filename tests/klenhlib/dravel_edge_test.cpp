#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "klenhlib/detail_reducer.h"
#include "klenhlib/gauss_morph.h"
#include "platform/prim/alloc.h"
#include "tests/klenhlib/dravel_reference.h"
#include "tests/platform/prim/sobel_reference.h"

namespace {

using ref::Plane8;

struct Params {
  int32_t mode = 1;
  float edgeArea = 0.0f;
  float strength = 1.0f;
  int32_t weakLevel = 0;
  float smallArea = 0.0f;
  float fatten = 0.0f;
};

struct Planes {
  int w, h;
  std::vector<float> c[3];
};

Planes runEdge(const Planes& in, const Params& p) {
  GIMG<float> q0(in.w, in.h), q1(in.w, in.h), q2(in.w, in.h);
  GIMG<float>* q[3] = {&q0, &q1, &q2};
  for (int c = 0; c < 3; ++c) ref::fill(*q[c], in.c[c]);
  DetailReducer dr;
  EXPECT_EQ(dr.Edge(&q0, &q1, &q2, p.mode, p.edgeArea, p.strength, p.weakLevel, p.smallArea, p.fatten), 0);
  Planes out{in.w, in.h, {}};
  for (int c = 0; c < 3; ++c) out.c[c] = ref::read(*q[c]);
  return out;
}

Planes fromLevels(const Plane8& a, const Plane8& b, const Plane8& c) {
  Planes p{a.w, a.h, {}};
  const Plane8* src[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k)
    for (int v : src[k]->v) p.c[k].push_back(static_cast<float>(v) / 255.0f);
  return p;
}

// The edge map as 8-bit levels: the layer returns level / 255 in single precision.
Plane8 levels(const Planes& p, int c) {
  Plane8 out{p.w, p.h, {}};
  for (float v : p.c[c]) {
    const int l = static_cast<int>(std::nearbyint(v * 255.0f));
    EXPECT_EQ(v, static_cast<float>(l) * (1.0f / 255.0f)) << "not a quantised level";
    out.v.push_back(l);
  }
  return out;
}

Plane8 constant(int w, int h, int v) { return Plane8{w, h, std::vector<int>(w * h, v)}; }

// Rows of 0 | 128 | 255 with the mid-level column at c (mirrored: 255 | 128 | 0).
Plane8 columnFixture(int w, int h, int c, bool mirrored) {
  Plane8 p = constant(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = x < c ? 0 : (x == c ? 128 : 255);
      p.at(x, y) = mirrored ? 255 - v : v;
    }
  return p;
}

// ---- the soft-edge arithmetic, written out from its definition ----

int roundShift(int64_t v, int shift) {  // v / 2^shift, halves to even
  return static_cast<int>(std::nearbyint(static_cast<double>(v) / std::ldexp(1.0, shift)));
}

int gain(float v) { return !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)); }

// Soft map of an 8-bit channel from its derivatives: the gradient level,
// weak level removed and stretched back, strength gain.
Plane8 softFromDerivatives(const ref::Derivatives& d, int w, int h, int k, float strength, int weakLevel) {
  Plane8 a{w, h, std::vector<int>(w * h)};
  for (int i = 0; i < w * h; ++i) a.v[i] = std::min(255, roundShift(std::abs(d.dx[i]) + std::abs(d.dy[i]), k));
  const int mx = *std::max_element(a.v.begin(), a.v.end());
  const float f =
      weakLevel < mx ? static_cast<float>(mx) / (static_cast<float>(mx) + 1e-7f - static_cast<float>(weakLevel)) : 0.0f;
  const int g = gain(f * strength * 32.0f);
  for (int& v : a.v) v = std::min(255, roundShift(static_cast<int64_t>(std::max(0, v - (weakLevel & 255))) * g, 5));
  return a;
}

Plane8 softReference(const Plane8& in, bool fine, float strength, int weakLevel) {
  const ref::Derivatives d = ref::sobelReference(in.v, in.w, in.h, fine ? 1 : 2);
  return softFromDerivatives(d, in.w, in.h, fine ? 2 : 5, strength, weakLevel);
}

// The column fixture's derivatives from the taps alone: the rows are all the
// same, so dy is 0 and dx is the smoothing sum times the row difference.
ref::Derivatives columnDerivatives(const Plane8& in, int a) {
  const ref::SobelTaps& t = ref::sobelTaps(a);
  int smoothSum = 0;
  for (int s : t.smoothing) smoothSum += s;
  ref::Derivatives d{std::vector<int>(in.w * in.h), std::vector<int>(in.w * in.h, 0)};
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      int sum = 0;
      for (int i = -a; i <= a; ++i) sum += t.difference[i + a] * in.at(std::clamp(x + i, 0, in.w - 1), y);
      d.dx[y * in.w + x] = smoothSum * sum;
    }
  return d;
}

// The area opening the cleaning does: the map as it is, its lowest level the
// filter's root, which comes out as 0 together with all removed into it.
Plane8 cleanedReference(const Plane8& raw, int area) {
  if (area <= 1) return raw;
  const int lowest = *std::min_element(raw.v.begin(), raw.v.end());
  Plane8 out = ref::areaOpening(raw, area);
  for (int& v : out.v)
    if (v == lowest) v = 0;
  return out;
}

// Max-plus dilation with the mask of creatGaussianMorph_32s over the radius
// the layer states, border replicated.
Plane8 fattenedReference(const Plane8& base, float fatten) {
  const int r = std::max(1, static_cast<int>(fatten * 1.5 + 0.49)), size = 2 * r + 1;
  int32_t* mask = creatGaussianMorph_32s(fatten, size, 255);
  Plane8 want = base;
  for (int y = 0; y < base.h; ++y)
    for (int x = 0; x < base.w; ++x) {
      int best = -1000;
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i)
          best = std::max(best, base.at(std::clamp(x + i, 0, base.w - 1), std::clamp(y + j, 0, base.h - 1)) +
                                    mask[(j + r) * size + (i + r)]);
      want.at(x, y) = std::clamp(best, 0, 255);
    }
  prim::imageFree(mask);
  return want;
}

// ---- tests ----

using EdgeLayer = kltest::LeakChecked;

TEST_F(EdgeLayer, SoftTypesGiveTheProfileTheTapsPredict) {
  const int w = 12, h = 6, c = 5;
  const Plane8 up = columnFixture(w, h, c, false), down = columnFixture(w, h, c, true), flat = constant(w, h, 128);
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const bool fine = mode == 1;
    const Planes out = runEdge(fromLevels(up, down, flat), Params{mode});
    const Plane8* in[3] = {&up, &down, &flat};
    for (int ch = 0; ch < 3; ++ch) {
      SCOPED_TRACE(ch);
      const Plane8 want = softFromDerivatives(columnDerivatives(*in[ch], fine ? 1 : 2), w, h, fine ? 2 : 5, 1.0f, 0);
      EXPECT_EQ(levels(out, ch).v, want.v);
    }
  }
  // The same profile written by hand for one row: 3 x 3 gives 512/4, 1020/4,
  // 508/4; 5 x 5 gives 2048/32, 8176/32 = 255.5 -> 256 -> 255, 382.5 -> 255,
  // 254.5 -> 254 (half to even), 2032/32 = 63.5 -> 64.
  const Planes fine = runEdge(fromLevels(up, up, up), Params{1});
  const Planes normal = runEdge(fromLevels(up, up, up), Params{0});
  const std::vector<int> fineRow = {0, 0, 0, 0, 128, 255, 127, 0, 0, 0, 0, 0};
  const std::vector<int> normalRow = {0, 0, 0, 64, 255, 255, 254, 64, 0, 0, 0, 0};
  const Plane8 f8 = levels(fine, 0), n8 = levels(normal, 0);
  EXPECT_EQ(std::vector<int>(f8.v.begin(), f8.v.begin() + w), fineRow);
  EXPECT_EQ(std::vector<int>(n8.v.begin(), n8.v.begin() + w), normalRow);
}

TEST_F(EdgeLayer, LineTypesDrawOnePixelAtTheColumnAndNothingElse) {
  const int w = 12, h = 6, c = 5;
  const Plane8 up = columnFixture(w, h, c, false), down = columnFixture(w, h, c, true), flat = constant(w, h, 200);
  for (int32_t mode : {2, 3}) {
    SCOPED_TRACE(mode);
    const Planes out = runEdge(fromLevels(up, down, flat), Params{mode});
    // The peak |dx| is 1020 (3 x 3) or 12240 (5 x 5); times v = 32 over 2^7
    // or 2^10 it is 255 or 382.5 -> 382, saturated to 255; times B = 255
    // over 256 it is 254.
    Plane8 line = constant(w, h, 0);
    for (int y = 0; y < h; ++y) line.at(c, y) = 254;
    EXPECT_EQ(levels(out, 0).v, line.v);
    EXPECT_EQ(levels(out, 1).v, line.v);
    EXPECT_EQ(levels(out, 2).v, constant(w, h, 0).v);
  }
}

TEST_F(EdgeLayer, LineThresholdsAndStrengthFollowTheFormulas) {
  const int w = 12, h = 4, c = 5;
  const Plane8 up = columnFixture(w, h, c, false);
  struct Case {
    int32_t mode, weakLevel;
    float strength;
  } cases[] = {
      // 3 x 3: low = (weak + 1) * 4, high = 2 low; the peak 1020 must exceed high.
      {3, 126, 1.0f}, {3, 127, 1.0f}, {3, 0, 0.5f}, {3, 0, 0.01f}, {3, 0, 100.0f},
      // 5 x 5: low = (weak + 1) * 32; the peak 12240 against high = 64 (weak + 1).
      {2, 190, 1.0f}, {2, 191, 1.0f}, {2, 0, 0.5f}, {2, 10, 0.2f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " weak " << k.weakLevel << " strength " << k.strength);
    const bool fine = k.mode == 3;
    const int peak = fine ? 1020 : 12240;
    const float low = static_cast<float>(k.weakLevel + 1) * (fine ? 4.0f : 32.0f);
    const bool drawn = peak > 2.0f * low;
    const int v = gain(k.strength * 32.0f);
    const int a = std::min(255, roundShift(static_cast<int64_t>(peak) * v, fine ? 7 : 10));
    const int level = roundShift(static_cast<int64_t>(a) * 255, 8);
    Plane8 want = constant(w, h, 0);
    if (drawn)
      for (int y = 0; y < h; ++y) want.at(c, y) = level;
    Params p{k.mode};
    p.weakLevel = k.weakLevel;
    p.strength = k.strength;
    EXPECT_EQ(levels(runEdge(fromLevels(up, up, up), p), 0).v, want.v);
  }
}

TEST_F(EdgeLayer, SoftWeakLevelAndStrengthFollowTheFormulas) {
  const int w = 12, h = 4;
  const Plane8 up = columnFixture(w, h, 5, false);
  struct Case {
    int32_t mode, weakLevel;
    float strength;
  } cases[] = {
      {1, 100, 1.0f},   // f = 255 / 155, g = 52: 28 * 52 / 32 = 45.5 -> 46
      {1, 0, 0.5f},     {1, 0, 10.0f},  // g saturates at 255
      {1, 254, 1.0f},   // one level below the peak 255: f = 255, 1 * 255 / 32 -> 8
      {1, 255, 1.0f},   // at the peak: f = 0, all 0
      {1, 300, 1.0f},   // above every level: 0, though 300 mod 256 = 44
      {0, 63, 1.0f},    {0, -20, 1.0f},  // a negative level: f < 1, 236 subtracted
      {0, 0, 0.001f},   // the smallest strength that runs: g = 0
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " weak " << k.weakLevel << " strength " << k.strength);
    Params p{k.mode};
    p.weakLevel = k.weakLevel;
    p.strength = k.strength;
    const Plane8 got = levels(runEdge(fromLevels(up, up, up), p), 0);
    EXPECT_EQ(got.v, softReference(up, k.mode == 1, k.strength, k.weakLevel).v);
    if (k.weakLevel >= 255) {
      EXPECT_EQ(got.v, constant(w, h, 0).v);
    }
  }
}

TEST_F(EdgeLayer, StrengthBelowThresholdLeavesChannelsUntouched) {
  const int w = 5, h = 3;
  Planes in{w, h, {}};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < w * h; ++i) in.c[c].push_back(0.37f * i - 1.1f + c);  // outside 0..1 too
  for (float s : {0.0009f, 0.0f, -1.0f, NAN}) {
    SCOPED_TRACE(s);
    Params p{2};
    p.strength = s;
    p.fatten = 3.0f;
    const Planes out = runEdge(in, p);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.c[c], in.c[c]);
  }
}

TEST_F(EdgeLayer, FlatChannelGivesZeroInEveryMode) {
  for (int32_t mode : {0, 1, 2, 3, -4, 9}) {
    SCOPED_TRACE(mode);
    Params p{mode};
    p.fatten = 2.0f;
    p.edgeArea = 3.0f;
    p.smallArea = 3.0f;
    const Planes out = runEdge(fromLevels(constant(7, 5, 90), constant(7, 5, 255), constant(7, 5, 0)), p);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.c[c], std::vector<float>(35, 0.0f));
  }
}

TEST_F(EdgeLayer, EdgeAreaFiltersTheChannelByOpeningAndClosing) {
  // A 9 x 9 photo-like patch: bright and dark specks on a ramp.
  Plane8 in = constant(9, 9, 0);
  std::mt19937 rng(4);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) in.at(x, y) = 20 * x + static_cast<int>(rng() % 3 == 0 ? rng() % 60 : 0);
  in.at(4, 4) = 255;
  in.at(6, 2) = 0;
  struct Case {
    float edgeArea;
    int n;  // the area the channel is filtered at, 0 for none
  } cases[] = {{1.0f, 0}, {1.9f, 0}, {2.5f, 2}, {5.9f, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.edgeArea);
    Params p{1};
    p.edgeArea = k.edgeArea;
    const Plane8 filtered = k.n ? ref::areaClosing(ref::areaOpening(in, k.n), k.n) : in;
    EXPECT_EQ(levels(runEdge(fromLevels(in, in, in), p), 0).v, softReference(filtered, true, 1.0f, 0).v);
  }
}

TEST_F(EdgeLayer, ReduceSmallRemovesSmallEdgeComponentsInSoftTypesOnly) {
  // A lone bright pixel (its 3 x 3 edge ring has 8 pixels) and a 6 x 6
  // square (a ring of 32 and more) on black.
  const int w = 24, h = 16;
  Plane8 in = constant(w, h, 0);
  in.at(5, 8) = 255;
  for (int y = 5; y < 11; ++y)
    for (int x = 14; x < 20; ++x) in.at(x, y) = 200;
  const Plane8 raw = softReference(in, true, 1.0f, 0);
  int ring = 0;
  for (int y = 7; y <= 9; ++y)
    for (int x = 4; x <= 6; ++x) ring += raw.at(x, y) > 0;
  ASSERT_EQ(ring, 8);
  for (float small : {9.0f, 9.9f, 20.0f}) {
    SCOPED_TRACE(small);
    Params p{1};
    p.smallArea = small;
    const Plane8 got = levels(runEdge(fromLevels(in, in, in), p), 0);
    EXPECT_EQ(got.v, ref::areaOpening(raw, static_cast<int>(small)).v);
    for (int y = 7; y <= 9; ++y)
      for (int x = 4; x <= 6; ++x) EXPECT_EQ(got.at(x, y), 0) << "the small component stays";
    int kept = 0;
    for (int y = 3; y < 13; ++y)
      for (int x = 12; x < 22; ++x) kept += got.at(x, y) > 0;
    EXPECT_GE(kept, 32) << "the large component disappears";
  }
  // 8.0 keeps the ring (8 pixels reach the area); 1.0 filters nothing.
  for (float small : {8.0f, 1.0f}) {
    Params p{1};
    p.smallArea = small;
    const Plane8 got = levels(runEdge(fromLevels(in, in, in), p), 0);
    EXPECT_EQ(got.v, ref::areaOpening(raw, small > 1.0f ? 8 : 0).v);
    EXPECT_GT(got.at(4, 8), 0);
  }
  // Line types skip the cleaning.
  Params lines{3}, linesSmall{3};
  linesSmall.smallArea = 20.0f;
  EXPECT_EQ(runEdge(fromLevels(in, in, in), linesSmall).c[0], runEdge(fromLevels(in, in, in), lines).c[0]);
}

// The cleaning filters the edge map as it is, without the minimum shift: the
// map's lowest level is the filter's root and comes out as 0, with all that
// is removed into it. A ramp has a gradient everywhere, half as steep in the
// replicated border columns, so its lowest level is above 0.
TEST_F(EdgeLayer, ReduceSmallRunsOnTheUnshiftedMap) {
  const int w = 20, h = 8;
  Plane8 in = constant(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in.at(x, y) = 10 + 8 * x;
  in.at(10, 4) += 60;
  const Plane8 raw = softReference(in, true, 1.0f, 0);
  const int lowest = *std::min_element(raw.v.begin(), raw.v.end());
  ASSERT_EQ(lowest, 8) << "the border columns: 4 * 8 / 4";
  for (float small : {3.0f, 12.0f}) {
    SCOPED_TRACE(small);
    Params p{1};
    p.smallArea = small;
    const Plane8 got = levels(runEdge(fromLevels(in, in, in), p), 0);
    EXPECT_EQ(got.v, cleanedReference(raw, static_cast<int>(small)).v);
    EXPECT_EQ(got.at(0, 2), 0);
    EXPECT_EQ(got.at(w - 1, 2), 0);
    EXPECT_EQ(got.at(5, 2), 16) << "the ramp's plateau is large enough to stay";
  }
}

// The fattening against a brute-force max-plus dilation with the mask of
// creatGaussianMorph_32s and the radius the layer states.
TEST_F(EdgeLayer, FatteningIsTheGaussianMaxPlusDilation) {
  const int w = 30, h = 20;
  Plane8 in = constant(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in.at(x, y) = ((x / 6 + y / 5) % 2) * 180 + (x == 3 && y == 3 ? 70 : 0);
  for (int32_t mode : {1, 3, 0})
    for (float fatten : {0.34f, 2.0f, 3.7f, 12.0f}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " fatten " << fatten);
      Params thin{mode}, fat{mode};
      fat.fatten = fatten;
      const Plane8 base = levels(runEdge(fromLevels(in, in, in), thin), 0);
      const Plane8 got = levels(runEdge(fromLevels(in, in, in), fat), 0);
      EXPECT_EQ(got.v, fattenedReference(base, fatten).v);
    }
  // 0.33 is not above 0.33: no dilation.
  Params thin{1}, almost{1};
  almost.fatten = 0.33f;
  EXPECT_EQ(runEdge(fromLevels(in, in, in), almost).c[0], runEdge(fromLevels(in, in, in), thin).c[0]);
}

Plane8 photoLike(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Plane8 p = constant(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool disc = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 60;
      double v = 120 + 60 * std::sin(x * 0.21 + seed) * std::cos(y * 0.17) + (disc ? 70 : 0);
      v += static_cast<int>(rng() % 21) - 10;
      p.at(x, y) = std::clamp(static_cast<int>(v), 0, 255);
    }
  return p;
}

// The soft types end to end on photo-like channels: the input opened and
// closed at the edge area, the gradient map with its weak level and gain,
// cleaned of small fragments, then fattened, in that order.
TEST_F(EdgeLayer, SoftTypesChainTheirStepsInOrder) {
  const int w = 40, h = 30;
  const Plane8 in[3] = {photoLike(w, h, 4), photoLike(w, h, 5), photoLike(w, h, 6)};
  struct Case {
    int32_t mode;
    float edgeArea, strength;
    int32_t weakLevel;
    float smallArea, fatten;
  } cases[] = {
      {0, 6.5f, 1.0f, 3, 5.0f, 1.2f},
      {1, 3.0f, 2.5f, 10, 9.0f, 2.0f},
      {1, 0.0f, 0.7f, 0, 30.0f, 0.5f},
      {0, 12.0f, 4.0f, 40, 2.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " area " << k.edgeArea << " weak " << k.weakLevel);
    const Params p{k.mode, k.edgeArea, k.strength, k.weakLevel, k.smallArea, k.fatten};
    const Planes out = runEdge(fromLevels(in[0], in[1], in[2]), p);
    const int n = static_cast<int>(k.edgeArea);
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(c);
      const Plane8 filtered = k.edgeArea > 1.0f ? ref::areaClosing(ref::areaOpening(in[c], n), n) : in[c];
      Plane8 want = cleanedReference(softReference(filtered, k.mode == 1, k.strength, k.weakLevel),
                                     static_cast<int>(k.smallArea));
      if (k.fatten > 0.33f) want = fattenedReference(want, k.fatten);
      EXPECT_EQ(levels(out, c).v, want.v);
    }
  }
}

TEST_F(EdgeLayer, SameResultOnOneThreadAndOnEight) {
  const int saved = omp_get_max_threads();
  const Planes in = fromLevels(photoLike(64, 48, 1), photoLike(64, 48, 2), photoLike(64, 48, 3));
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    Params p{mode};
    p.edgeArea = 3.0f;
    p.weakLevel = 3;
    p.smallArea = 4.0f;
    p.fatten = 1.5f;
    omp_set_num_threads(1);
    const Planes one = runEdge(in, p);
    omp_set_num_threads(8);
    const Planes eight = runEdge(in, p);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(one.c[c], eight.c[c]);
  }
  omp_set_num_threads(saved);
}

// ---- failures: each raised as its code on the calling thread ----

struct Failure {
  const char* what;
  int threads;
  long imageFrom, imageCount, heapFrom, heapCount;
  Params p;
  int code;
};

TEST_F(EdgeLayer, WorkerFailuresReachTheCaller) {
  Params soft{1}, fatten{1}, opened{1}, cleaned{1}, lines{3};
  fatten.fatten = 1.0f;
  opened.edgeArea = 3.0f;
  cleaned.smallArea = 3.0f;
  lines.fatten = 1.0f;
  // With one thread the channels run in order; each takes image blocks for
  // A, B, D1, D2 (calls 1-4), then the scratch buffer (5), then the mask (6).
  const Failure cases[] = {
      {"work image, no heap either", 1, 1, -1, 1, -1, soft, kl::KLE_IMAGE_ALLOC},
      {"work image, all threads", 8, 1, -1, 1, -1, soft, kl::KLE_IMAGE_ALLOC},
      {"second channel's image", 1, 6, 1, 1, -1, soft, kl::KLE_IMAGE_ALLOC},
      {"scratch buffer", 1, 5, 1, 0, 0, soft, kl::KLE_KERNEL_ALLOC},
      {"scratch buffer of lines", 1, 5, -1, 0, 0, lines, kl::KLE_KERNEL_ALLOC},
      {"structuring function", 1, 6, 1, 0, 0, fatten, kl::KLE_KERNEL_ALLOC},
      {"dilation memory", 1, 0, 0, 1, -1, fatten, kl::KLE_KERNEL_ALLOC},
      {"input area filter", 1, 0, 0, 1, -1, opened, kl::KLE_AREA_FILTER},
      {"reduce-small area filter", 1, 0, 0, 1, -1, cleaned, kl::KLE_AREA_FILTER},
      {"area filter, all threads", 8, 0, 0, 1, -1, opened, kl::KLE_AREA_FILTER},
  };
  const int saved = omp_get_max_threads();
  const int w = 40, h = 30;
  const Planes in = fromLevels(photoLike(w, h, 1), photoLike(w, h, 2), photoLike(w, h, 3));
  for (const Failure& f : cases) {
    SCOPED_TRACE(f.what);
    omp_set_num_threads(f.threads);
    GIMG<float> q0(w, h), q1(w, h), q2(w, h);
    ref::fill(q0, in.c[0]);
    ref::fill(q1, in.c[1]);
    ref::fill(q2, in.c[2]);
    if (f.imageFrom) prim::fault::failImageAllocations(f.imageFrom, f.imageCount);
    if (f.heapFrom) prim::fault::failHeapAllocations(f.heapFrom, f.heapCount);
    int code = 0;
    try {
      DetailReducer().Edge(&q0, &q1, &q2, f.p.mode, f.p.edgeArea, f.p.strength, f.p.weakLevel, f.p.smallArea,
                           f.p.fatten);
    } catch (const kl::klEngineError& e) {
      code = e.code;
    }
    prim::fault::reset();
    EXPECT_EQ(code, f.code);
  }
  omp_set_num_threads(saved);
}

}  // namespace
