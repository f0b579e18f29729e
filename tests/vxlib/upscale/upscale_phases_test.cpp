#include "upscale/upscale_phases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"
#include "upscale/polyphase.h"

namespace {

using vx::PhaseParams;
using vx::Plane3Buf;

// ---- A plain reference of the up-scaler, written from its definition ----

template <class T>
constexpr int kTop = std::is_same<T, uint8_t>::value ? 255 : 32767;

int halfEven(int v) {                              // v / 2 rounded to nearest, halves to even (v may be negative)
  const int q = v >= 0 ? v / 2 : -((-v + 1) / 2);  // floor
  const int r = v - 2 * q;
  return (r == 1 && (q & 1)) ? q + 1 : q;
}

template <class T>
struct Image {
  int w, h;
  std::vector<int> px[3];
  Image(const Plane3Buf<T>& p) : w(p.width), h(p.height) {
    for (int k = 0; k < 3; ++k) {
      const std::vector<T> v = vxtest::samples(p, k);
      px[k].assign(v.begin(), v.end());
    }
  }
  int& at(int k, int x, int y) { return px[k][static_cast<size_t>(y) * w + x]; }
  int at(int k, int x, int y) const { return px[k][static_cast<size_t>(y) * w + x]; }
  void storeInto(Plane3Buf<T>& p) const {
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(k, x, y) = static_cast<T>(at(k, x, y));
  }
};

float weightOf(uint8_t, int d, float s) {
  const double q = d / static_cast<double>(s);
  return static_cast<float>(static_cast<int>(254.999 * std::exp(-q * q)));
}
float weightOf(int16_t, int d, float s) {
  const float mult[13] = {0.f, 0.15f, 0.25f, 0.5f, 1.f, 1.25f, 1.5f, 1.75f, 2.f, 2.25f, 3.f, 5.f, 0.f};
  const float values[13] = {1.0f,      0.97775f,  0.93941f,   0.7788f,     0.36788f,    0.20961f, 0.1054f,
                            0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f, 1.0e-30f};
  float levels[13];
  for (int k = 0; k < 12; ++k) levels[k] = mult[k] * s;
  levels[0] = 0.f;
  levels[12] = 1.0e30f;
  const float v = static_cast<float>(d);
  for (int k = 0; k < 12; ++k)
    if (levels[k] <= v && v < levels[k + 1])
      return values[k] + (values[k + 1] - values[k]) * (v - levels[k]) / (levels[k + 1] - levels[k]);
  return v;
}

template <class T>
void referencePass(const Image<T>& S, Image<T>& P, int px, int py, float s, float bw, bool median) {
  const int W = S.w - 12, H = S.h - 12, m = 6;
  const vx::PhaseOffsetList& list = vx::phaseOffsetLists[px + 2 * py];
  std::vector<float> sums[3], ws(static_cast<size_t>(W) * H, bw);
  for (int j = 0; j < 3; ++j) {
    sums[j].resize(ws.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) sums[j][y * W + x] = bw * static_cast<float>(P.at(j, x + m, y + m));
  }
  for (int k = 0; k < list.count; ++k) {
    const int dx = list.dx[k], dy = list.dy[k];
    std::vector<int> d(ws.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int p = P.at(0, x + m, y + m), a = S.at(0, x + m + dx, y + m + dy),
                  b = S.at(0, x + m + px - dx, y + m + py - dy);
        const int t = std::min(std::min(std::abs(p - a), kTop<T>) + std::min(std::abs(p - b), kTop<T>), kTop<T>);
        d[y * W + x] = halfEven(t + std::min(std::abs(a - b), kTop<T>));
      }
    if (median) {
      std::vector<int> med = d;
      for (int y = 2; y < H - 2; ++y)
        for (int x = 2; x < W - 2; ++x) {
          std::vector<int> v;
          for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i) v.push_back(d[(y + j) * W + x + i]);
          std::sort(v.begin(), v.end());
          med[y * W + x] = v[12];
        }
      d = med;
    }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float w = weightOf(T(), d[y * W + x], s);
        ws[y * W + x] += w;
        for (int j = 0; j < 3; ++j) {
          const int mean = halfEven(S.at(j, x + m + dx, y + m + dy) + S.at(j, x + m + px - dx, y + m + py - dy));
          sums[j][y * W + x] += w * static_cast<float>(mean);
        }
      }
  }
  for (int j = 0; j < 3; ++j)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float v = sums[j][y * W + x] * (1.0f / ws[y * W + x]);
        const float r = std::nearbyint(v);
        P.at(j, x + m, y + m) =
            static_cast<int>(std::min<float>(std::max<float>(r, kTop<T> == 255 ? 0 : -32768), kTop<T>));
      }
}

template <class T>
void referenceClamp(Image<T>& P, int px, int py, int b, const Image<T>& R) {
  // (x, y), (x+1, y), (x, y+1), (x+1, y+1) for phase (1,1); (x, y) and the
  // neighbour along the half-sample axis otherwise.
  const int n = px && py ? 4 : 2;
  const int ox[4] = {0, 1, 0, 1}, oy[4] = {0, 0, 1, 1};
  const int ox2[2] = {0, px}, oy2[2] = {0, py};
  const int* const X = n == 4 ? ox : ox2;
  const int* const Y = n == 4 ? oy : oy2;
  for (int y = b; y <= P.h - b - 1; ++y)
    for (int x = b; x <= P.w - b - 1; ++x) {
      int v[4];
      for (int k = 0; k < n; ++k) v[k] = R.at(0, x + X[k], y + Y[k]);
      int hi, lo;
      if (n == 2) {
        hi = v[1] >= v[0] ? 1 : 0;
        lo = v[0] <= v[1] ? 0 : 1;
      } else {
        hi = lo = 0;
        for (int k = 1; k < 4; ++k) {
          if (v[k] > v[hi]) hi = k;
          if (v[k] < v[lo]) lo = k;
        }
      }
      const int from = P.at(0, x, y) > v[hi] ? hi : (P.at(0, x, y) < v[lo] ? lo : -1);
      if (from >= 0)
        for (int j = 0; j < 3; ++j) P.at(j, x, y) = R.at(j, x + X[from], y + Y[from]);
    }
}

template <class T>
int interpolate(const Plane3Buf<T>& s, Plane3Buf<T>& d, int px, int py) {
  if constexpr (std::is_same<T, uint8_t>::value)
    return vx::interpolatePhase3_8u(s, d, px, py);
  else
    return vx::interpolatePhase3_16s(s, d, px, py);
}

template <class T>
int upscale(const Plane3Buf<T>& s, Plane3Buf<T>* const* p, const PhaseParams& st, const PhaseParams& bw,
            int clampSecond) {
  if constexpr (std::is_same<T, uint8_t>::value)
    return vx::upscalePhases_8u(s, *p[0], *p[1], *p[2], *p[3], st, bw, clampSecond);
  else
    return vx::upscalePhases_16s(s, *p[0], *p[1], *p[2], *p[3], st, bw, clampSecond);
}

// The whole up-scaler from the reference pieces; phase images start as
// `initial` (the outer rows the call never writes).
template <class T>
std::vector<Image<T>> referenceUpscale(const Plane3Buf<T>& src, const Plane3Buf<T>& initial, const PhaseParams& st,
                                       const PhaseParams& bw, int clampSecond) {
  const Image<T> S(src);
  std::vector<Image<T>> out;
  for (int phase = 0; phase < 4; ++phase) {
    Plane3Buf<T> p(initial.width, initial.height);
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.at(k, x, y) = initial.at(k, x, y);
    interpolate(src, p, phase & 1, phase >> 1);
    Image<T> P(p);
    const float scale = std::is_same<T, uint8_t>::value ? 255.f : 1.f;
    if (st[phase] > 0.1f) {
      referencePass(S, P, phase & 1, phase >> 1, st[phase], bw[phase] * scale, phase > 0);
      if (phase > 0) referenceClamp(P, phase & 1, phase >> 1, 6, out[0]);
      referencePass(S, P, phase & 1, phase >> 1, st[phase] * 0.75f, bw[phase] * scale, phase > 0);
      if (phase > 0 && clampSecond) referenceClamp(P, phase & 1, phase >> 1, 6, out[0]);
    }
    out.push_back(P);
  }
  return out;
}

// Luma with edges and texture, chroma loosely tied to it.
template <class T>
void fillSource(Plane3Buf<T>& s, unsigned seed, int range) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-range / 16, range / 16);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const int edge = (x + y / 2) % 9 < 4 ? range / 5 : 4 * range / 5;
      s.at(0, x, y) = static_cast<T>(std::min(std::max(edge + noise(rng), 0), range));
      s.at(1, x, y) = static_cast<T>(std::min(std::max(range / 2 + (edge - range / 2) / 3 + noise(rng), 0), range));
      s.at(2, x, y) = static_cast<T>(std::min(std::max(range / 2 - (edge - range / 2) / 4 + noise(rng), 0), range));
    }
}

class UpscalePhases : public kltest::LeakChecked {
 protected:
  template <class T>
  void compareWithReference(int range, const PhaseParams& st, const PhaseParams& bw, int clampSecond, unsigned seed) {
    Plane3Buf<T> src(21, 18), initial(23, 19);
    fillSource(src, seed, range);
    vxtest::fill(initial, [](int k, int x, int y) { return 7 + k + (x * 3 + y) % 5; });
    Plane3Buf<T> p[4];
    for (Plane3Buf<T>& q : p) {
      q.resize(initial.width, initial.height);
      vxtest::fill(q, [&](int k, int x, int y) { return initial.at(k, x, y); });
    }
    Plane3Buf<T>* ptr[4] = {&p[0], &p[1], &p[2], &p[3]};
    ASSERT_EQ(upscale(src, ptr, st, bw, clampSecond), 1);
    const std::vector<Image<T>> want = referenceUpscale(src, initial, st, bw, clampSecond);
    for (int phase = 0; phase < 4; ++phase)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(Image<T>(p[phase]).px[k], want[phase].px[k])
            << "phase " << phase << " plane " << k << " clampSecond " << clampSecond;
  }
};

TEST_F(UpscalePhases, EightBitMatchesTheReference) {
  const PhaseParams st{{12.f, 9.f, 20.f, 6.f}}, bw{{0.3f, 0.5f, 0.2f, 1.0f}};
  for (int clampSecond : {0, 1}) compareWithReference<uint8_t>(255, st, bw, clampSecond, 11 + clampSecond);
  // Phases left out by their strength keep the interpolation.
  compareWithReference<uint8_t>(255, PhaseParams{{0.1f, 30.f, 0.f, 3.f}}, bw, 1, 5);
}

TEST_F(UpscalePhases, SixteenBitMatchesTheReference) {
  const PhaseParams st{{1500.f, 900.f, 2500.f, 400.f}}, bw{{0.2f, 0.05f, 0.5f, 0.01f}};
  for (int clampSecond : {0, 1}) compareWithReference<int16_t>(32767, st, bw, clampSecond, 21 + clampSecond);
  compareWithReference<int16_t>(32767, PhaseParams{{0.f, 0.1f, 800.f, -1.f}}, bw, 0, 8);
}

// Strengths of 0.1 give exactly the four polyphase interpolations, and the
// outer 3 rows and columns keep what the images held.
TEST_F(UpscalePhases, LowStrengthsGiveThePlainInterpolations) {
  Plane3Buf<uint8_t> src(16, 14), p[4], want[4];
  fillSource(src, 4, 255);
  for (int i = 0; i < 4; ++i) {
    p[i].resize(16, 14);
    want[i].resize(16, 14);
    vxtest::fill(p[i], [](int, int, int) { return 77; });
    vxtest::fill(want[i], [](int, int, int) { return 77; });
    vx::interpolatePhase3_8u(src, want[i], i & 1, i >> 1);
  }
  const PhaseParams st{{0.1f, 0.1f, 0.1f, 0.1f}}, bw{{0.5f, 0.5f, 0.5f, 0.5f}};
  ASSERT_EQ(vx::upscalePhases_8u(src, p[0], p[1], p[2], p[3], st, bw, 1), 1);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(vxtest::samples(p[i], k), vxtest::samples(want[i], k)) << i;
      EXPECT_EQ(p[i].at(k, 2, 5), 77);
      EXPECT_EQ(p[i].at(k, 13, 11), 77);
    }
}

// Only rows and columns 6 .. size - 7 are refined: 3 .. 5 from each edge
// keep the interpolation.
TEST_F(UpscalePhases, RefinementStaysInsideItsRegion) {
  Plane3Buf<int16_t> src(19, 17), p[4], interp[4];
  fillSource(src, 9, 32767);
  for (int i = 0; i < 4; ++i) {
    p[i].resize(19, 17);
    interp[i].resize(19, 17);
    vxtest::fill(p[i], [](int, int, int) { return -5; });
    vxtest::fill(interp[i], [](int, int, int) { return -5; });
    vx::interpolatePhase3_16s(src, interp[i], i & 1, i >> 1);
  }
  const PhaseParams st{{2000.f, 2000.f, 2000.f, 2000.f}}, bw{{0.1f, 0.1f, 0.1f, 0.1f}};
  ASSERT_EQ(vx::upscalePhases_16s(src, p[0], p[1], p[2], p[3], st, bw, 1), 1);
  int changed = 0;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 19; ++x) {
          const bool refined = x >= 6 && x <= 12 && y >= 6 && y <= 10;
          if (refined) {
            changed += p[i].at(k, x, y) != interp[i].at(k, x, y);
            continue;
          }
          EXPECT_EQ(p[i].at(k, x, y), interp[i].at(k, x, y)) << i << " " << k << " " << x << "," << y;
        }
  EXPECT_GT(changed, 0);
}

// Constant luma: every pair weighs 254, so one pass gives each chroma sample
// (bw * estimate + 254 * sum of pair means) / (bw + 254 n).
TEST_F(UpscalePhases, ConstantLumaAveragesThePairMeans) {
  Plane3Buf<uint8_t> src(20, 19), P(20, 19);
  vxtest::fill(src, [](int k, int x, int y) { return k == 0 ? 90 : vxtest::pattern(x, y, k) / 2 + 40; });
  vxtest::fill(P, [](int k, int x, int y) { return k == 0 ? 90 : vxtest::pattern(x, y, k + 5); });
  const Plane3Buf<uint8_t>& S = src;
  vx::PhaseRefiner<uint8_t> refiner(8, 7, 6, 6);
  const float bw = 0.4f * 255.f;
  refiner.setPass(10.f, bw, 3);
  const std::vector<uint8_t> before1 = vxtest::samples(P, 1), before2 = vxtest::samples(P, 2);
  ASSERT_EQ(refiner.refine(src, P, 1, 1), 1);
  const vx::PhaseOffsetList& l = vx::phaseOffsetLists[3];
  for (int j = 1; j < 3; ++j)
    for (int y = 6; y < 13; ++y)
      for (int x = 6; x < 14; ++x) {
        double means = 0;
        for (int k = 0; k < l.count; ++k)
          means += halfEven(S.at(j, x + l.dx[k], y + l.dy[k]) + S.at(j, x + 1 - l.dx[k], y + 1 - l.dy[k]));
        const double est = (j == 1 ? before1 : before2)[static_cast<size_t>(y) * 20 + x];
        const double want = (bw * est + 254.0 * means) / (bw + 254.0 * l.count);
        EXPECT_NEAR(P.at(j, x, y), want, 0.5 + 1e-3) << j << " " << x << "," << y;
      }
  EXPECT_EQ(P.at(0, 9, 9), 90);
}

TEST(PhaseWeightCurves, BytesAndShorts) {
  vx::WeightCurve<uint8_t> bytes;
  bytes.set(10.f);
  EXPECT_EQ(bytes.table[0], 254);
  EXPECT_EQ(bytes.table[10], 93);
  EXPECT_GT(bytes.table[23], 0);
  EXPECT_EQ(bytes.table[24], 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(bytes.table[i], weightOf(uint8_t(), i, 10.f)) << i;

  vx::WeightCurve<int16_t> shorts;
  shorts.set(100.f);  // levels 0, 15, 25, 50, 100, ... 500, 1e30
  EXPECT_EQ(shorts.levelCount, 13);
  // The levels are the multiples of the strength, formed in float.
  const float s = 100.f;
  const float levels[13] = {0.f,       0.15f * s, 0.25f * s, 0.5f * s, s,       1.25f * s, 1.5f * s,
                            1.75f * s, 2.f * s,   2.25f * s, 3.f * s,  5.f * s, 1e30f};
  const float values[13] = {1.0f,      0.97775f,  0.93941f,   0.7788f,     0.36788f,    0.20961f, 0.1054f,
                            0.046771f, 0.018316f, 0.0063297f, 0.00012341f, 1.3888e-11f, 1.0e-30f};
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(shorts.levels[k], levels[k]) << k;
    EXPECT_EQ(shorts.values[k], values[k]) << k;
    // The values are exp(-x^2) at the multiples of the strength.
    if (k < 12) {
      EXPECT_NEAR(values[k], std::exp(-(levels[k] / 100.0) * (levels[k] / 100.0)), 2e-5) << k;
    }
  }
}

// clampOvershoot3: the stated example, the tie rules and the range.
TEST_F(UpscalePhases, OvershootClampCases) {
  Plane3Buf<uint8_t> P(4, 3), R(4, 3);
  vxtest::fill(R, [](int k, int x, int) { return k == 0 ? (x == 1 ? 120 : (x == 2 ? 150 : 130)) : 10 * x + k; });
  vxtest::fill(P, [](int k, int, int) { return k == 0 ? 0 : 99; });
  P.at(0, 1, 1) = 200;  // between R(1,1) = 120 and R(2,1) = 150
  P.at(0, 1, 0) = 100;
  P.at(0, 1, 2) = 130;  // inside: stays
  vx::clampOvershoot3_8u(P, 1, 0, 1, 0, R);
  EXPECT_EQ(P.at(0, 1, 1), 150);
  EXPECT_EQ(P.at(1, 1, 1), 21);  // chroma of R(2, 1)
  EXPECT_EQ(P.at(2, 1, 1), 22);
  EXPECT_EQ(P.at(0, 1, 0), 120);
  EXPECT_EQ(P.at(1, 1, 0), 11);  // chroma of R(1, 0)
  EXPECT_EQ(P.at(0, 1, 2), 130);
  EXPECT_EQ(P.at(1, 1, 2), 99);
  // Column 2 is clamped up to R(3, y) = 130; column 0 lies outside bx = 1
  // and column 3 would need R(4, y): both skipped.
  EXPECT_EQ(P.at(0, 2, 1), 130);
  EXPECT_EQ(P.at(1, 2, 1), 31);
  EXPECT_EQ(P.at(0, 0, 1), 0);
  EXPECT_EQ(P.at(0, 3, 1), 0);
  EXPECT_EQ(P.at(1, 3, 1), 99);

  // Two equal neighbours: the maximum is taken from the second, the minimum
  // from the first (chroma tells them apart).
  Plane3Buf<int16_t> Q(3, 3), S(3, 3);
  vxtest::fill(S, [](int k, int x, int y) { return k == 0 ? 500 : 100 * k + 10 * x + y; });
  vxtest::fill(Q, [](int k, int, int) { return k == 0 ? 0 : -1; });
  Q.at(0, 0, 0) = 900;  // above both R(0,0) and R(0,1)
  Q.at(0, 1, 0) = 100;  // below both R(1,0) and R(1,1)
  vx::clampOvershoot3_16s(Q, 0, 1, 0, 0, S);
  EXPECT_EQ(Q.at(0, 0, 0), 500);
  EXPECT_EQ(Q.at(1, 0, 0), 101);  // from R(0, 1), the second
  EXPECT_EQ(Q.at(1, 1, 0), 110);  // from R(1, 0), the first
  EXPECT_EQ(Q.at(0, 2, 2), 0);    // row 2 would need R(x, 3): skipped
  // Four neighbours: the first in the order (x,y), (x+1,y), (x,y+1), (x+1,y+1).
  Plane3Buf<int16_t> F(2, 2), G(2, 2);
  vxtest::fill(G, [](int k, int x, int y) { return k == 0 ? 7 : 10 * k + x + 2 * y; });
  vxtest::fill(F, [](int, int, int) { return 50; });
  vx::clampOvershoot3_16s(F, 1, 1, 0, 0, G);
  EXPECT_EQ(F.at(0, 0, 0), 7);
  EXPECT_EQ(F.at(1, 0, 0), 10);  // R(0, 0)
  EXPECT_EQ(F.at(0, 1, 1), 50);  // outside the reference's reach
  // Phase (0,0) and phases other than 0 and 1 do nothing.
  for (int px : {0, 2, -1}) {
    vx::clampOvershoot3_16s(F, px, 0, 0, 0, G);
    EXPECT_EQ(F.at(0, 1, 0), 50);
  }
}

// Phase (1,1) weighs the four reference pixels of its square: one extreme
// neighbour at each position in turn bounds the luma and lends its chroma;
// a value between the extremes stays; equal extremes lend the first
// neighbour's chroma in the order (x,y), (x+1,y), (x,y+1), (x+1,y+1).
template <class T>
void checkSquareClamp() {
  struct Case {
    int extreme;       // neighbour holding `other`, -1 for all equal
    int other, luma;   // its luma and the phase pixel's luma before the clamp
    int want, source;  // luma after, and the neighbour whose chroma it takes (-1: unchanged)
  };
  const Case cases[] = {
      {0, 200, 150, 150, -1}, {1, 200, 150, 150, -1}, {2, 200, 150, 150, -1}, {3, 200, 150, 150, -1},
      {0, 200, 250, 200, 0},  {1, 200, 250, 200, 1},  {2, 200, 250, 200, 2},  {3, 200, 250, 200, 3},
      {0, 50, 20, 50, 0},     {1, 50, 20, 50, 1},     {2, 50, 20, 50, 2},     {3, 50, 20, 50, 3},
      {1, 200, 20, 100, 0},   {0, 200, 20, 100, 1},   {-1, 100, 250, 100, 0}, {-1, 100, 20, 100, 0},
  };
  for (const Case& c : cases) {
    Plane3Buf<T> P(2, 2), R(2, 2);
    vxtest::fill(R, [&](int k, int x, int y) {
      const int at = x + 2 * y;
      return k == 0 ? (at == c.extreme ? c.other : 100) : 10 * k + at;
    });
    vxtest::fill(P, [&](int k, int, int) { return k == 0 ? c.luma : 99; });
    if constexpr (std::is_same<T, uint8_t>::value)
      vx::clampOvershoot3_8u(P, 1, 1, 0, 0, R);
    else
      vx::clampOvershoot3_16s(P, 1, 1, 0, 0, R);
    const std::string what = "extreme " + std::to_string(c.extreme) + " luma " + std::to_string(c.luma);
    EXPECT_EQ(P.at(0, 0, 0), c.want) << what;
    for (int k = 1; k < 3; ++k) EXPECT_EQ(P.at(k, 0, 0), c.source < 0 ? 99 : 10 * k + c.source) << what;
  }
}

TEST_F(UpscalePhases, DiagonalPhaseClampsToItsFourNeighbours) {
  checkSquareClamp<uint8_t>();
  checkSquareClamp<int16_t>();
}

// With clampSecond 1 every clamped phase lies between its (0,0) neighbours
// after the call.
TEST_F(UpscalePhases, SecondClampBoundsTheHalfSamplePhases) {
  Plane3Buf<uint8_t> src(24, 20), p[4];
  fillSource(src, 31, 255);
  for (Plane3Buf<uint8_t>& q : p) q.resize(24, 20);
  const PhaseParams st{{15.f, 25.f, 25.f, 25.f}}, bw{{0.05f, 0.05f, 0.05f, 0.05f}};
  ASSERT_EQ(vx::upscalePhases_8u(src, p[0], p[1], p[2], p[3], st, bw, 1), 1);
  for (int phase = 1; phase < 4; ++phase) {
    const int px = phase & 1, py = phase >> 1;
    for (int y = 6; y <= 13; ++y)
      for (int x = 6; x <= 17; ++x) {
        int lo = 255, hi = 0;
        for (int j = 0; j <= py; ++j)
          for (int i = 0; i <= px; ++i) {
            lo = std::min<int>(lo, p[0].at(0, x + i, y + j));
            hi = std::max<int>(hi, p[0].at(0, x + i, y + j));
          }
        EXPECT_GE(p[phase].at(0, x, y), lo) << phase << " " << x << "," << y;
        EXPECT_LE(p[phase].at(0, x, y), hi) << phase << " " << x << "," << y;
      }
  }
}

TEST_F(UpscalePhases, RefusesWhatItCannotDo) {
  Plane3Buf<uint8_t> small(12, 20), src(14, 14), p[4], tiny(13, 14);
  vxtest::fill(src, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  for (Plane3Buf<uint8_t>& q : p) {
    q.resize(14, 14);
    vxtest::fill(q, [](int, int, int) { return 3; });
  }
  const PhaseParams st{{5.f, 5.f, 5.f, 5.f}}, bw{{0.5f, 0.5f, 0.5f, 0.5f}};
  EXPECT_EQ(vx::upscalePhases_8u(small, p[0], p[1], p[2], p[3], st, bw, 1), 0);  // narrower than 13
  EXPECT_EQ(vx::upscalePhases_8u(src, p[0], p[1], tiny, p[3], st, bw, 1), 0);    // a phase image too small
  EXPECT_EQ(vx::upscalePhases_8u(src, p[0], p[1], p[1], p[3], st, bw, 1), 0);    // one image for two phases
  EXPECT_EQ(vx::upscalePhases_8u(src, p[0], p[1], p[2], src, st, bw, 1), 0);     // the source as a phase image
  for (const Plane3Buf<uint8_t>& q : p) EXPECT_EQ(vxtest::samples(q, 0), std::vector<uint8_t>(14 * 14, 3));

  vx::PhaseRefiner<int16_t> refiner(4, 4, 6, 6);
  Plane3Buf<int16_t> s16(16, 16), q16(16, 16), narrow(13, 16);
  refiner.setPass(100.f, 1.f, 0);
  EXPECT_EQ(refiner.refine(s16, q16, 2, 0), 0);
  EXPECT_EQ(refiner.refine(s16, q16, 0, -1), 0);
  EXPECT_EQ(refiner.refine(narrow, q16, 1, 0), 0);  // the pairs would read column 14
  EXPECT_EQ(refiner.refine(s16, q16, 1, 1), 1);
  vx::PhaseRefiner<int16_t> tight(4, 4, 2, 6);
  EXPECT_EQ(tight.refine(s16, q16, 0, 0), 0);  // a margin of 2 cannot hold the pairs' 3 before
}

// A base weight of 0 with all pair weights 0 leaves nothing to divide by:
// the estimate stays instead of becoming 0.
TEST_F(UpscalePhases, PixelsWithoutWeightKeepTheirEstimate) {
  Plane3Buf<uint8_t> src(17, 17), P(17, 17);
  vxtest::fill(src, [](int k, int x, int) { return k == 0 ? (x % 2) * 250 : 60; });
  vxtest::fill(P, [](int k, int, int) { return k == 0 ? 125 : 33; });
  vx::PhaseRefiner<uint8_t> refiner(5, 5, 6, 6);
  refiner.setPass(0.5f, 0.f, 0);  // differences of 125 and more weigh 0
  ASSERT_EQ(refiner.refine(src, P, 0, 0), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(P.at(k, 8, 8), k == 0 ? 125 : 33);
}

TEST_F(UpscalePhases, AllocationFailuresThrowAndLeaveTheInterpolatedFirstPhase) {
  Plane3Buf<int16_t> src(15, 15), p[4], want(15, 15);
  fillSource(src, 2, 32767);
  for (Plane3Buf<int16_t>& q : p) q.resize(15, 15);
  vxtest::fill(want, [](int, int, int) { return 1; });
  vx::interpolatePhase3_16s(src, want, 0, 0);
  const PhaseParams st{{900.f, 900.f, 900.f, 900.f}}, bw{{0.1f, 0.1f, 0.1f, 0.1f}};
  const int allocations = vxtest::expectEachAllocationFailureThrows([&] {
    for (Plane3Buf<int16_t>& q : p) vxtest::fill(q, [](int, int, int) { return 1; });
    try {
      vx::upscalePhases_16s(src, p[0], p[1], p[2], p[3], st, bw, 0);
    } catch (const vx::MemoryException&) {
      EXPECT_EQ(vxtest::samples(p[0], 1), vxtest::samples(want, 1));
      EXPECT_EQ(vxtest::samples(p[1], 1), std::vector<int16_t>(15 * 15, 1));
      throw;
    }
  });
  EXPECT_EQ(allocations, 6);  // the refiner's planes; the median reuses its scratch
  Plane3Buf<uint8_t> s8(13, 13), q8[4];
  for (Plane3Buf<uint8_t>& q : q8) q.resize(13, 13);
  EXPECT_EQ(vxtest::expectEachAllocationFailureThrows(
                [&] { vx::upscalePhases_8u(s8, q8[0], q8[1], q8[2], q8[3], st, bw, 1); }),
            5);
}

}  // namespace
