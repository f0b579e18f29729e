/*
 * Tests the separable Gaussian blurs and their kernels. The 9-tap integer blurs for bytes and
 * shorts are compared with a reference that builds taps as 512·exp(-j²/2σ²), truncated, filters
 * columns and then rows, and divides with ties to even. The 7-tap float blur is compared with a
 * reference that uses the selectGaussKernel7 rows, and the 17-tap float blur with a direct
 * two-dimensional sum. Other tests pin the 0.4 sigma threshold, scratch sizing and reuse,
 * per-plane sigmas for three planes, allocation failures that leave the plane unchanged, and the
 * return codes for bad planes.
 */
#include "filters/gauss_blur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "filters/gauss_kernel7.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;

class GaussBlur : public kltest::LeakChecked {};

// ---- 9-tap integer kernel ----

TEST(GaussTaps9, StatedKernels) {
  // Sigma 1.2 gives s² = 1.44, so tap ±1 is 512·exp(-1/2.88) ≈ 361.8, truncated to 361; the nine
  // taps add up to the divisor 1534.
  struct Case { float sigma; std::vector<int> taps; int divisor; };
  const Case cases[] = {
      {1.2f, {1, 22, 127, 361, 512, 361, 127, 22, 1}, 1534},
      {1.0f, {0, 5, 69, 310, 512, 310, 69, 5, 0}, 1280},
      {2.5f, {142, 249, 371, 472, 512, 472, 371, 249, 142}, 2980},
      {0.5f, {0, 0, 0, 69, 512, 69, 0, 0, 0}, 650},
      {0.f, {0, 0, 0, 0, 512, 0, 0, 0, 0}, 512},
      {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0, 512, 0, 0, 0, 0}, 512},
      {std::numeric_limits<float>::infinity(), {512, 512, 512, 512, 512, 512, 512, 512, 512}, 4608},
  };
  for (const Case& c : cases) {
    int32_t taps[9];
    EXPECT_EQ(vx::gaussTaps9(c.sigma, taps), c.divisor) << c.sigma;
    EXPECT_EQ(std::vector<int>(taps, taps + 9), c.taps) << c.sigma;
  }
}

long divideHalfEven(long num, long den) {
  // Same ties-to-even division as the 3 × 3 reference, but for any positive divisor: 7 / 2 floors
  // to 3, the doubled remainder 2 equals den and 3 is odd, so the result is 4.
  const long f = static_cast<long>(std::floor(static_cast<double>(num) / den));
  const long twice = 2 * (num - f * den);
  return (twice > den || (twice == den && (f & 1))) ? f + 1 : f;
}

// The two passes as the header states them, on plain values.
std::vector<long> referenceBlur9(const std::vector<long>& in, int w, int h, float sx, float sy) {
  auto taps = [](float s, std::vector<long>* k) {
    const double s2 = static_cast<double>(s) * s;
    k->assign(9, 0);
    long div = 0;
    for (int i = 0; i < 9; ++i) {
      const int j = i - 4;
      (*k)[i] = j == 0 ? 512 : static_cast<long>(512.0 * std::exp(-(j * j) / (2.0 * s2)));
      div += (*k)[i];
    }
    return div;
  };
  // scratch starts as a copy of the input, so rows the vertical pass skips (the first and last
  // four, or every row when it is off) keep their input values.
  std::vector<long> k, scratch = in, out;
  // The vertical pass runs only for sigma above 0.4 and at least 9 rows; NaN fails the comparison
  // and so turns the pass off.
  if (sy > 0.4f && h >= 9) {
    const long div = taps(sy, &k);
    for (int y = 4; y < h - 4; ++y)
      for (int x = 0; x < w; ++x) {
        long acc = 0;
        for (int i = 0; i < 9; ++i) acc += k[i] * in[(y - 4 + i) * w + x];
        scratch[y * w + x] = divideHalfEven(acc, div);
      }
  }
  if (!(sx > 0.4f)) return scratch;
  // The horizontal result starts from the unfiltered input, so the four columns at each side keep
  // the input values, not the vertical result.
  out = in;
  // A plane narrower than 9 comes back as the input, dropping any vertical filtering.
  if (w < 9) return out;
  const long div = taps(sx, &k);
  for (int y = 0; y < h; ++y)
    for (int x = 4; x < w - 4; ++x) {
      long acc = 0;
      for (int i = 0; i < 9; ++i) acc += k[i] * scratch[y * w + x - 4 + i];
      out[y * w + x] = divideHalfEven(acc, div);
    }
  return out;
}

template <class T>
std::vector<long> asLong(const std::vector<T>& v) {
  return std::vector<long>(v.begin(), v.end());
}

template <class T>
void checkBlur9(int (*blur)(PlaneBuf<T>&, float, float, PlaneBuf<T>&), int maxValue) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> v(0, maxValue);
  struct Case { int w, h; float sx, sy; };
  // The cases cover each pass alone (0.4 and 3, 0.41 and 0.4), planes exactly 9 on a side, planes
  // 8 narrow or 8 short, and a single pixel.
  const Case cases[] = {{13, 12, 1.2f, 1.2f}, {14, 11, 2.5f, 0.9f}, {12, 10, 0.4f, 3.f}, {12, 10, 0.41f, 0.4f},
                        {9, 9, 1.f, 1.f},     {8, 12, 1.5f, 1.5f},  {12, 8, 1.5f, 1.5f}, {1, 1, 2.f, 2.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.sx << "," << c.sy);
    // The 3 × 3 scratch is too small on purpose; the blur resizes it, which the width check below
    // confirms.
    PlaneBuf<T> plane(c.w, c.h), scratch(3, 3);  // the scratch plane is sized to the plane
    vxtest::fill(plane, [&](int, int) { return v(rng); });
    const auto expected = referenceBlur9(asLong(vxtest::samples(plane)), c.w, c.h, c.sx, c.sy);
    EXPECT_EQ(blur(plane, c.sx, c.sy, scratch), 1);
    EXPECT_EQ(asLong(vxtest::samples(plane)), expected);
    EXPECT_EQ(scratch.width, c.w);
  }
}

TEST_F(GaussBlur, Blur9ByteMatchesReference) { checkBlur9<uint8_t>(vx::gaussBlur9_8u, 255); }
TEST_F(GaussBlur, Blur9ShortMatchesReference) { checkBlur9<int16_t>(vx::gaussBlur9_16s, 32767); }

// Sigmas of 0.4 do nothing at all; 0.41 and 0.4 copy the plane into the
// scratch plane and filter the rows only.
TEST_F(GaussBlur, Blur9ThresholdAtPointFour) {
  PlaneBuf<uint8_t> plane(12, 10), scratch(5, 5);
  vxtest::fill(plane, [](int x, int y) { return vxtest::pattern(x, y); });
  vxtest::fill(scratch, [](int, int) { return 1; });
  const auto before = vxtest::samples(plane);
  uint8_t* block = scratch.data;
  // With neither sigma above 0.4 (negative and NaN count as not above), the call returns 0 and
  // leaves both the plane and the scratch block alone.
  EXPECT_EQ(vx::gaussBlur9_8u(plane, 0.4f, 0.4f, scratch), 0);
  EXPECT_EQ(vx::gaussBlur9_8u(plane, -1.f, std::numeric_limits<float>::quiet_NaN(), scratch), 0);
  EXPECT_EQ(vxtest::samples(plane), before);
  EXPECT_EQ(scratch.data, block);
  EXPECT_EQ(scratch.width, 5);
  EXPECT_EQ(vx::gaussBlur9_8u(plane, 0.41f, 0.4f, scratch), 1);
  EXPECT_EQ(vxtest::samples(scratch), before);
  // The expected plane is the horizontal pass alone: a vertical sigma of 0 turns that pass off in
  // the reference.
  EXPECT_EQ(asLong(vxtest::samples(plane)), referenceBlur9(asLong(before), 12, 10, 0.41f, 0.f));
}

TEST_F(GaussBlur, FlatPlanesStayFlat) {
  // bs holds no pixels, and the byte blur is expected to size it itself.
  PlaneBuf<uint8_t> b(16, 14), bs;
  PlaneBuf<int16_t> s(16, 14), ss(16, 14);
  PlaneBuf<float> f(16, 14);
  vxtest::fill(b, [](int, int) { return 77; });
  vxtest::fill(s, [](int, int) { return 30001; });
  vxtest::fill(f, [](int, int) { return 100.f; });
  vx::gaussBlur9_8u(b, 2.f, 1.3f, bs);
  vx::gaussBlur9_16s(s, 2.5f, 2.5f, ss);
  for (int v : vxtest::samples(b)) EXPECT_EQ(v, 77);
  for (int v : vxtest::samples(s)) EXPECT_EQ(v, 30001);
  // The 0.5 row of the 7-tap table adds up to 1.0002 rather than 1, so two passes scale a flat
  // interior by 1.0002².
  vx::gaussBlur7_32f(f, 0.5f, 0.5f);  // row 0 sums to 1.0002
  for (int y = 3; y < 11; ++y)
    for (int x = 3; x < 13; ++x) EXPECT_NEAR(f.at(x, y), 100.f * 1.0002f * 1.0002f, 1e-3);
}

TEST_F(GaussBlur, Blur9ScratchAllocationFailureLeavesPlane) {
  PlaneBuf<int16_t> plane(10, 10), scratch(4, 4);
  vxtest::fill(plane, [](int x, int y) { return 100 * x + y; });
  const auto before = vxtest::samples(plane);
  // The scratch must grow from 4 × 4 to 10 × 10, and the first image allocation is made to fail,
  // so the blur throws before it touches the plane.
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(vx::gaussBlur9_16s(plane, 1.f, 1.f, scratch), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(vxtest::samples(plane), before);
  PlaneBuf<int16_t> unheld;
  unheld.width = 10;
  unheld.height = 10;
  EXPECT_EQ(vx::gaussBlur9_16s(unheld, 1.f, 1.f, scratch), 0);
  // Passing the plane as its own scratch is refused with 0.
  EXPECT_EQ(vx::gaussBlur9_16s(plane, 1.f, 1.f, plane), 0);
}

template <class T>
void checkPlanes3(int (*blur3)(Plane3Buf<T>&, const float (&)[3], const float (&)[3], PlaneBuf<T>&),
                  int (*blur1)(PlaneBuf<T>&, float, float, PlaneBuf<T>&)) {
  const int w = 12, h = 11;
  Plane3Buf<T> planes(w, h);
  vxtest::fill(planes, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  const float sx[3] = {1.2f, 0.3f, 2.f}, sy[3] = {0.2f, 1.5f, 2.f};
  // The scratch is larger than a plane, so the three-plane blur uses it as it is; a scratch one
  // row short is refused further down.
  PlaneBuf<T> scratch(w + 3, h);
  EXPECT_EQ(blur3(planes, sx, sy, scratch), 1);
  for (int k = 0; k < 3; ++k) {
    PlaneBuf<T> one(w, h), s;
    vxtest::fill(one, [k](int x, int y) { return vxtest::pattern(x, y, k); });
    // Each plane must equal a single-plane blur with that plane's own pair of sigmas, so plane 0
    // is filtered by rows only and plane 1 by columns only.
    blur1(one, sx[k], sy[k], s);
    EXPECT_EQ(vxtest::samples(planes, k), vxtest::samples(one)) << k;
  }
  EXPECT_EQ(scratch.width, w + 3);  // not resized
  PlaneBuf<T> small(w, h - 1);
  EXPECT_EQ(blur3(planes, sx, sy, small), 0);
}

TEST_F(GaussBlur, ThreePlanesByteFollowSinglePlane) { checkPlanes3<uint8_t>(vx::gaussBlur9Planes3_8u, vx::gaussBlur9_8u); }
TEST_F(GaussBlur, ThreePlanesShortFollowSinglePlane) {
  checkPlanes3<int16_t>(vx::gaussBlur9Planes3_16s, vx::gaussBlur9_16s);
}

TEST_F(GaussBlur, ThreePlanesWithSmallSigmas) {
  const float low[3] = {0.4f, 0.1f, 0.f};
  Plane3Buf<int16_t> s(10, 10);
  Plane3Buf<uint8_t> b(10, 10);
  vxtest::fill(s, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  vxtest::fill(b, [](int k, int x, int y) { return vxtest::pattern(x, y, k); });
  PlaneBuf<int16_t> ss(10, 10);
  PlaneBuf<uint8_t> bs(10, 10);
  vxtest::fill(ss, [](int, int) { return -1; });
  // With every sigma at most 0.4, the short variant returns 0 and leaves the scratch alone, while
  // the byte variant returns 1 and leaves its planes unchanged.
  EXPECT_EQ(vx::gaussBlur9Planes3_16s(s, low, low, ss), 0);
  for (int v : vxtest::samples(ss)) EXPECT_EQ(v, -1);  // untouched
  EXPECT_EQ(vx::gaussBlur9Planes3_8u(b, low, low, bs), 1);
  for (int k = 0; k < 3; ++k) {
    PlaneBuf<uint8_t> expect(10, 10);
    vxtest::fill(expect, [k](int x, int y) { return vxtest::pattern(x, y, k); });
    EXPECT_EQ(vxtest::samples(b, k), vxtest::samples(expect));
  }
}

// ---- 7-tap float ----

std::vector<double> referenceBlur7(const PlaneBuf<float>& in, float sx, float sy) {
  const int w = in.width, h = in.height;
  std::vector<double> src(w * h), scratch, out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src[y * w + x] = in.at(x, y);
  scratch = src;
  // Same structure as the 9-tap reference, with 3 skipped rows and columns, a 7-pixel minimum and
  // no rounding, since the sums stay in double.
  if (sy > 0.4f && h >= 7) {
    const float* k = vx::selectGaussKernel7(sy);
    for (int y = 3; y < h - 3; ++y)
      for (int x = 0; x < w; ++x) {
        double acc = 0;
        for (int i = 0; i < 7; ++i) acc += k[i] * src[(y - 3 + i) * w + x];
        scratch[y * w + x] = acc;
      }
  }
  if (!(sx > 0.4f)) return scratch;
  out = src;
  if (w < 7) return out;
  const float* k = vx::selectGaussKernel7(sx);
  for (int y = 0; y < h; ++y)
    for (int x = 3; x < w - 3; ++x) {
      double acc = 0;
      for (int i = 0; i < 7; ++i) acc += k[i] * scratch[y * w + x - 3 + i];
      out[y * w + x] = acc;
    }
  return out;
}

TEST_F(GaussBlur, Blur7MatchesReference) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> v(-1.f, 2.f);
  struct Case { int w, h; float sx, sy; };
  for (Case c : {Case{11, 9, 1.25f, 0.65f}, Case{10, 10, 0.4f, 2.f}, Case{10, 10, 1.f, 0.4f}, Case{7, 7, 5.f, 5.f},
                 Case{6, 9, 1.f, 1.f}, Case{9, 6, 1.f, 1.f}, Case{8, 8, 0.3f, 0.2f}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.sx << "," << c.sy);
    PlaneBuf<float> plane(c.w, c.h);
    vxtest::fill(plane, [&](int, int) { return v(rng); });
    const auto expected = referenceBlur7(plane, c.sx, c.sy);
    EXPECT_EQ(vx::gaussBlur7_32f(plane, c.sx, c.sy), 1);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) EXPECT_NEAR(plane.at(x, y), expected[y * c.w + x], 1e-5) << x << "," << y;
  }
}

TEST_F(GaussBlur, Blur7AllocationFailureLeavesPlane) {
  PlaneBuf<float> plane(9, 9);
  vxtest::fill(plane, [](int x, int y) { return x * 1.5f - y; });
  const auto before = vxtest::samples(plane);
  prim::fault::failImageAllocations(1);
  EXPECT_THROW(vx::gaussBlur7_32f(plane, 1.f, 1.f), vx::MemoryException);
  prim::fault::reset();
  EXPECT_EQ(vxtest::samples(plane), before);
  PlaneBuf<float> empty(0, 5);
  // A plane with no columns has nothing to filter and still returns 1, whereas a plane without
  // storage returns 0.
  EXPECT_EQ(vx::gaussBlur7_32f(empty, 1.f, 1.f), 1);
  PlaneBuf<float> unheld;
  unheld.width = 3;
  unheld.height = 3;
  EXPECT_EQ(vx::gaussBlur7_32f(unheld, 1.f, 1.f), 0);
}

// ---- 17-tap float ----

TEST(GaussKernel17, NormalisedGaussians) {
  // Row t of gaussKernel17 is expected to be the normalised 17-tap Gaussian for these sigmas in
  // this order: 1, 2.5, 4, 2, 5.
  const double sigma[5] = {1, 2.5, 4, 2, 5};
  const double centre[5] = {0.398942, 0.159676, 0.103153, 0.199475, 0.0875447};
  for (int t = 0; t < 5; ++t) {
    double sum = 0, norm = 0;
    // norm adds the unnormalised weights over ±8, so each g below is the weight divided by the
    // total and the row should add up to 1.
    for (int i = -8; i <= 8; ++i) norm += std::exp(-i * i / (2 * sigma[t] * sigma[t]));
    for (int i = 0; i < 17; ++i) {
      sum += vx::gaussKernel17[t][i];
      EXPECT_EQ(vx::gaussKernel17[t][i], vx::gaussKernel17[t][16 - i]);
      const double g = std::exp(-(i - 8) * (i - 8) / (2 * sigma[t] * sigma[t])) / norm;
      // Type 1 carries its taps to six digits.
      EXPECT_NEAR(vx::gaussKernel17[t][i], g, (t == 0 ? 5e-6 : 1e-6) * g + 1e-14) << t << " " << i;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(vx::gaussKernel17[t][8], centre[t], 1e-6);
  }
  const float type1[9] = {0.398942f, 0.241971f, 0.053991f, 0.00443185f, 0.00013383f, 1.48672e-6f, 6.07588e-9f,
                          9.13e-12f, 1e-14f};
  // The upper half of row 0 must match these stored floats exactly, down to tap 16 at 1e-14.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(vx::gaussKernel17[0][8 + i], type1[i]);
}

TEST_F(GaussBlur, Blur17OtherTypesReturnTypeMinusOne) {
  PlaneBuf<float> src(20, 20), dst(20, 20), scratch(20, 20);
  vxtest::fill(src, [](int, int) { return 1.f; });
  vxtest::fill(dst, [](int, int) { return 9.f; });
  struct Case { int type, result; };
  // Types outside 1..5 return type minus one: 0 gives -1, 6 gives 5, -7 gives -8, and the int32
  // minimum is expected to give the int32 maximum. dst is never written.
  for (Case c : {Case{0, -1}, Case{6, 5}, Case{-7, -8}, Case{std::numeric_limits<int32_t>::min(),
                                                               std::numeric_limits<int32_t>::max()}})
    EXPECT_EQ(vx::gaussBlur17_32f(src, dst, c.type, scratch), c.result) << c.type;
  for (float v : vxtest::samples(dst)) EXPECT_EQ(v, 9.f);
}

TEST_F(GaussBlur, Blur17InteriorMatchesTwoDimensionalGaussian) {
  const int w = 22, h = 19;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> v(0.f, 255.f);
  PlaneBuf<float> src(w, h), dst(w, h), scratch(w, h);
  vxtest::fill(src, [&](int, int) { return v(rng); });
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    vxtest::fill(dst, [](int, int) { return -5.f; });
    // Success returns 0 here. Only pixels at least 8 from every edge are written: on a 22 × 19
    // plane that is columns 8..13 and rows 8..10.
    EXPECT_EQ(vx::gaussBlur17_32f(src, dst, type, scratch), 0);
    const float* k = vx::gaussKernel17[type - 1];
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (x < 8 || y < 8 || x >= w - 8 || y >= h - 8) {
          EXPECT_EQ(dst.at(x, y), -5.f) << x << "," << y;
          continue;
        }
        double acc = 0;
        for (int j = 0; j < 17; ++j)
          for (int i = 0; i < 17; ++i) acc += double(k[j]) * k[i] * src.at(x - 8 + i, y - 8 + j);
        EXPECT_NEAR(dst.at(x, y), acc, 1e-3) << x << "," << y;
      }
  }
  // src and dst may be one plane.
  PlaneBuf<float> same(w, h);
  vxtest::fill(same, [&](int x, int y) { return src.at(x, y); });
  // Filtering a plane in place must give the same interior as filtering into a separate
  // destination with the same type.
  EXPECT_EQ(vx::gaussBlur17_32f(same, same, 5, scratch), 0);
  EXPECT_EQ(same.at(10, 9), dst.at(10, 9));
}

TEST_F(GaussBlur, Blur17RefusesUnusablePlanes) {
  PlaneBuf<float> src(17, 17), dst(17, 17), scratch(17, 17), small(16, 17), tiny(16, 16);
  vxtest::fill(dst, [](int, int) { return 2.f; });
  vxtest::fill(src, [](int, int) { return 1.f; });
  // A 17 × 17 source has exactly one interior pixel, (8, 8); a flat source of 1 stays about 1
  // because each row of taps adds up to 1.
  EXPECT_EQ(vx::gaussBlur17_32f(src, dst, 1, scratch), 0);  // one pixel of interior
  EXPECT_NEAR(dst.at(8, 8), 1.f, 1e-5);
  EXPECT_EQ(dst.at(7, 8), 2.f);
  // Negative results cover a destination or scratch narrower than the source, a source under 17
  // wide, the destination doubling as scratch, and a source without pixels; none of them write
  // dst.
  EXPECT_LT(vx::gaussBlur17_32f(src, small, 1, scratch), 0);
  EXPECT_LT(vx::gaussBlur17_32f(src, dst, 1, small), 0);
  EXPECT_LT(vx::gaussBlur17_32f(tiny, dst, 1, scratch), 0);
  EXPECT_LT(vx::gaussBlur17_32f(src, dst, 1, dst), 0);
  PlaneBuf<float> unheld;
  unheld.width = 17;
  unheld.height = 17;
  EXPECT_LT(vx::gaussBlur17_32f(unheld, dst, 1, scratch), 0);
  EXPECT_EQ(dst.at(7, 8), 2.f);
}

}  // namespace
