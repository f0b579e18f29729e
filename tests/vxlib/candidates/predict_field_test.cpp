/*
 * Checks the field predictors against the predref reference arithmetic on whole blocks. Each
 * predictor produces an error plane, a second error plane and a prediction for one block, and the
 * pair forms also produce a difference plane. predictFieldPair and predictFieldSame run for 8u and
 * 16s on each vector path. The three-plane 8u forms add a sigma blur or fixed Gaussian of the
 * error, a chroma term and a luma weight. Further tests compare the row kernels' per-pixel helpers
 * with block_arith.h's over every input, then cover the weight rule, refusal of bad geometry and
 * aliasing, and throwing on failed scratch allocation.
 */
#include "candidates/predict_field.h"

// The row kernels' operations, to be compared.
#include "candidates/field_pair_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "candidates/field_pair_kernels.h"
#include "candidates/predict_steps.h"
#include "filters/gauss_blur.h"
#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"
#include "tests/vxlib/prediction_reference.h"

namespace {

using namespace predref;
using vx::Plane3Buf;
using vx::PlaneBuf;
using vx::RoiSize;
using Img3 = Plane3Buf<uint8_t>;
using Plane8 = PlaneBuf<uint8_t>;

// The planes the test passes as `unread` (the first, and those before dS and eS) are empty, yet
// the call must succeed.
template <class T>
using FieldPairFn = int (*)(const PlaneBuf<T>&, const PlaneBuf<T>&, const PlaneBuf<T>&, int32_t, int32_t,
                            const RoiSize*, T, const PlaneBuf<T>&, const PlaneBuf<T>&, int32_t, int32_t,
                            const PlaneBuf<T>&, const PlaneBuf<T>&, int32_t, int32_t, const PlaneBuf<T>&,
                            const PlaneBuf<T>&, int32_t, int32_t, PlaneBuf<T>&, PlaneBuf<T>&, PlaneBuf<T>&,
                            PlaneBuf<T>&);

// The second error of the field pairs: mean(vpair(|dS - refS|), |eS - cS|).
G secondError(const G& dS, const G& refS, const G& eS, const G& cS, Range r) {
  // vpair acts on the first difference alone; its result is then averaged with |eS - cS|.
  return mean(vpair(absd(dS, refS, r), r), absd(eS, cS, r), r);
}

// Runs the kernel once per case and rebuilds E, E2, P and S from the reference operations on
// block-sized reads of each plane at its offset; 8u skips weights outside 0..255, which T(weight)
// would wrap.
template <class T>
void checkFieldPair(FieldPairFn<T> fn, Range range, int top) {
  struct Case { int w, h, weight, spread; };
  // The wide blocks cover the vector lanes and their tails.
  for (const Case& c : {Case{9, 8, 64, 30}, Case{9, 8, 40, 30}, Case{10, 7, 90, top / 2}, Case{4, 4, 64, 20},
                        Case{9, 8, -20, 30}, Case{53, 11, 64, top}, Case{41, 9, 255, top}, Case{38, 6, 201, top / 3},
                        Case{47, 7, -300, top}}) {
    if (std::is_same_v<T, uint8_t> && (c.weight < 0 || c.weight > 255)) continue;
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " weight " << c.weight);
    // Planes are at least w + 9 wide, so the largest x offset, 7, still leaves room for the block.
    const int side = std::max(20, c.w + 9);
    // E is two columns wider and one row taller than the block and is pre-filled with 7, so writes
    // outside the block show.
    PlaneBuf<T> refS(side, 20), aux(side, 20), cRaw(side, 20), cS(side, 20), dS(side, 20), eS(side, 20), unread;
    PlaneBuf<T> E(c.w + 2, c.h + 1), E2(c.w, c.h), P(c.w, c.h), S(c.w, c.h);
    scene(refS, 1, top, c.spread);
    scene(aux, 2, top, c.spread);
    scene(cRaw, 3, top, c.spread);
    scene(cS, 4, top, c.spread);
    scene(dS, 5, top, c.spread);
    scene(eS, 6, top, c.spread);
    vxtest::fill(E, [](int, int) { return 7; });
    const RoiSize roi{c.w, c.h};
    const int rx = 5, ry = 6, cx = 3, cy = 4, dx = 7, dy = 2, ex = 6, ey = 8;
    ASSERT_EQ(fn(unread, refS, aux, rx, ry, &roi, T(c.weight), cRaw, cS, cx, cy, unread, dS, dx, dy, unread, eS, ex, ey,
                 E, E2, P, S),
              1);
    auto rd = [&](const PlaneBuf<T>& p, int x, int y) { return read(p, x, y, c.w, c.h); };
    // E is built from first = |cS - aux|, its saturating sum with |dS - refS|, then box() of that
    // sum with first; weight 64 means no scaling.
    const G first = absd(rd(cS, cx, cy), rd(aux, rx, ry), range);
    const G sum = adds(first, absd(rd(dS, dx, dy), rd(refS, rx, ry), range), range);
    G e = box(sum, first, 2);
    if (c.weight != 64) e = scale(e, c.weight, range);
    G e2 = secondError(rd(dS, dx, dy), rd(refS, rx, ry), rd(eS, ex, ey), rd(cS, cx, cy), range);
    // E2 takes the same weight as E.
    if (c.weight != 64) e2 = scale(e2, c.weight, range);
    // E is larger than the block, so only its top-left w x h is compared.
    EXPECT_EQ(read(E, 0, 0, c.w, c.h), e);
    EXPECT_EQ(readAll(E2), e2);
    EXPECT_EQ(readAll(P), rd(cRaw, cx, cy));
    // S is the plain |eS - cS|, never weighted.
    EXPECT_EQ(readAll(S), absd(rd(eS, ex, ey), rd(cS, cx, cy), range));
    // Outside the block E keeps what it held.
    for (int x = 0; x < c.w + 2; ++x) EXPECT_EQ(E.at(x, c.h), 7);
    // The column just right of the block.
    for (int y = 0; y < c.h; ++y) EXPECT_EQ(E.at(c.w, y), 7);
  }
}

// Both kernel paths: the wide-vector one where the processor has it, and
// the baseline.
TEST(PredictField, PairMatchesReference) {
  vxtest::onEveryVectorPath([] {
    {
      SCOPED_TRACE("8u");
      checkFieldPair<uint8_t>(vx::predictFieldPair_8u, k8, 255);
    }
    {
      SCOPED_TRACE("16s");
      checkFieldPair<int16_t>(vx::predictFieldPair_16s, k16, 32767);
    }
  });
}

// The row kernels' own forms of the per-pixel operations against
// block_arith.h's, over every byte pair and every short against a spread of
// partners and weights.
TEST(PredictField, PairRowOperationsEqualTheBlockArithmetic) {
  using namespace vx::detail;
  // All 65536 byte pairs; for pairScale the second byte serves as the weight.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const uint8_t u = uint8_t(a), v = uint8_t(b);
      ASSERT_EQ(pairAbsDiff(u, v), absDiff1(u, v)) << a << " " << b;
      ASSERT_EQ(pairMean(u, v), mean1(u, v)) << a << " " << b;
      ASSERT_EQ(pairAddSat(u, v), addSat1(u, v)) << a << " " << b;
      ASSERT_EQ(pairScale(u, b), scale8u(u, uint16_t(b))) << a << " " << b;
    }
  // Partners on and beside the 16-bit ends, zero and powers of two.
  const int partners[] = {-32768, -32767, -16385, -300, -65, -64, -33, -32, -31, -2, -1, 0, 1, 2, 31, 32, 33,
                          63, 64, 65, 255, 256, 1000, 16384, 32766, 32767};
  // Every short against each partner, the absolute difference in both argument orders.
  for (int a = -32768; a <= 32767; ++a)
    for (int b : partners) {
      const int16_t u = int16_t(a), v = int16_t(b);
      ASSERT_EQ(pairAbsDiff(u, v), absDiff1(u, v)) << a << " " << b;
      ASSERT_EQ(pairAbsDiff(v, u), absDiff1(v, u)) << a << " " << b;
      ASSERT_EQ(pairMean(u, v), mean1(u, v)) << a << " " << b;
      ASSERT_EQ(pairAddSat(u, v), addSat1(u, v)) << a << " " << b;
      ASSERT_EQ(pairScale(u, b), scale1Narrow(u, b)) << a << " " << b;
    }
  // Division by 25 and by 9 must match nearestQuotient for every sum up to 25 or 9 times the top
  // sample; the 8u forms take a uint16_t.
  for (int sum = 0; sum <= 25 * 255; ++sum)
    ASSERT_EQ(nearestTwentyFifthOf(uint16_t(sum)), nearestQuotient(sum, 25)) << sum;
  for (int sum = 0; sum <= 25 * 32767; ++sum) ASSERT_EQ(nearestTwentyFifthOf(sum), nearestQuotient(sum, 25)) << sum;
  for (int sum = 0; sum <= 9 * 255; ++sum) ASSERT_EQ(nearestNinthOf(uint16_t(sum)), nearestQuotient(sum, 9)) << sum;
  for (int sum = 0; sum <= 9 * 32767; ++sum) ASSERT_EQ(nearestNinthOf(sum), nearestQuotient(sum, 9)) << sum;
}

// Same-field signature; the test passes the last plane as `unread`, and the call must still
// succeed.
template <class T>
using FieldSameFn = int (*)(const PlaneBuf<T>&, const PlaneBuf<T>&, const PlaneBuf<T>&, const RoiSize*, T, T, int32_t,
                            int32_t, int32_t, int32_t, int32_t, int32_t, PlaneBuf<T>&, PlaneBuf<T>&, PlaneBuf<T>&,
                            PlaneBuf<T>&);

// E is the mean of the two |refS - fs| differences, box() with the second, plus |raw1 - raw2| with
// saturation; E2 is that raw difference alone. A weight other than 64 scales both and a non-zero
// offset adds to both; P is the mean of the two raw blocks. 8u skips negative weights and offsets.
template <class T>
void checkFieldSame(FieldSameFn<T> fn, Range range, int top) {
  struct Case { int w, h, weight, offset, spread; };
  // The wide blocks cover the vector lanes and their tails.
  for (const Case& c : {Case{9, 8, 64, 0, 30}, Case{9, 8, 40, 0, 30}, Case{9, 8, 100, 12, top / 3},
                        Case{5, 5, 64, 250, 30}, Case{9, 8, 70, -30, 30}, Case{45, 9, 64, 0, top},
                        Case{38, 7, 201, 3, top}, Case{51, 6, 255, 0, top / 2}, Case{41, 8, -90, -7, top}}) {
    if (std::is_same_v<T, uint8_t> && (c.offset < 0 || c.weight < 0)) continue;
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " weight " << c.weight << " offset " << c.offset);
    // At least w + 10 wide, so x1 = 6 plus the block still fits.
    const int side = std::max(20, c.w + 10);
    PlaneBuf<T> raw(side, 20), fs(side, 20), refS(side, 20), E(c.w, c.h), E2(c.w, c.h), P(c.w, c.h), unread;
    scene(raw, 1, top, c.spread);
    scene(fs, 2, top, c.spread);
    scene(refS, 3, top, c.spread);
    const RoiSize roi{c.w, c.h};
    const int rx = 4, ry = 5, x1 = 6, y1 = 3, x2 = 5, y2 = 9;
    ASSERT_EQ(fn(raw, fs, refS, &roi, T(c.weight), T(c.offset), rx, ry, x1, y1, x2, y2, E, E2, P, unread), 1);
    auto rd = [&](const PlaneBuf<T>& p, int x, int y) { return read(p, x, y, c.w, c.h); };
    const G m = mean(absd(rd(refS, rx, ry), rd(fs, x1, y1), range), absd(rd(refS, rx, ry), rd(fs, x2, y2), range), range);
    G e = box(m, absd(rd(refS, rx, ry), rd(fs, x2, y2), range), 1);
    G e2 = absd(rd(raw, x1, y1), rd(raw, x2, y2), range);
    // The raw difference is added before weighting, so E carries both terms.
    e = adds(e, e2, range);
    if (c.weight != 64) {
      e = scale(e, c.weight, range);
      e2 = scale(e2, c.weight, range);
    }
    if (c.offset != 0) {
      e = addc(e, c.offset, range);
      e2 = addc(e2, c.offset, range);
    }
    EXPECT_EQ(readAll(E), e);
    EXPECT_EQ(readAll(E2), e2);
    EXPECT_EQ(readAll(P), mean(rd(raw, x1, y1), rd(raw, x2, y2), range));
  }
}

TEST(PredictField, SameMatchesReference) {
  vxtest::onEveryVectorPath([] {
    {
      SCOPED_TRACE("8u");
      checkFieldSame<uint8_t>(vx::predictFieldSame_8u, k8, 255);
    }
    {
      SCOPED_TRACE("16s");
      checkFieldSame<int16_t>(vx::predictFieldSame_16s, k16, 32767);
    }
  });
}

// The fixed separable Gaussians: columns over rows r .. h-1-r, then rows over
// columns q .. w-1-q of those rows, single-precision sums in tap order,
// rounded half to even.
G fixedGaussRef(G e, G s, const std::vector<float>& v, const std::vector<float>& hk) {
  // Both passes sum in float in tap order and round with nearbyint, which in the default mode
  // takes halves to even, then saturate to bytes. Only rows r..h-1-r are filtered, and the
  // horizontal pass covers only columns q..w-1-q of them; all else keeps e's input. Example: kG5
  // by kG9 on a 5x5 block gives r = 2, q = 4, so no column qualifies and e comes back unchanged.
  const int r = int(v.size()) / 2, q = int(hk.size()) / 2;
  for (int y = r; y < e.h - r; ++y)
    for (int x = 0; x < e.w; ++x) {
      float acc = 0.f;
      for (size_t i = 0; i < v.size(); ++i) acc += v[i] * float(e.at(x, y - r + int(i)));
      // The vertical pass fills every column of the filtered rows, so the horizontal pass reads
      // only written values.
      s.at(x, y) = sat((long long)std::nearbyint(acc), k8);
    }
  for (int y = r; y < e.h - r; ++y)
    for (int x = q; x < e.w - q; ++x) {
      float acc = 0.f;
      for (size_t i = 0; i < hk.size(); ++i) acc += hk[i] * float(s.at(x - q + int(i), y));
      e.at(x, y) = sat((long long)std::nearbyint(acc), k8);
    }
  return e;
}
// Symmetric odd-length taps; the centre sits at index size / 2, which gives r and q.
const std::vector<float> kG3 = {0.274069f, 0.451863f, 0.274069f};
const std::vector<float> kG5 = {0.152469f, 0.221841f, 0.251379f, 0.221841f, 0.152469f};
const std::vector<float> kG9 = {0.081674f, 0.101645f, 0.118836f, 0.130515f, 0.134658f,
                                0.130515f, 0.118836f, 0.101645f, 0.081674f};

struct Field3Case {
  int w, h, chroma, luma, offset, spread;
  float sigma;
};
// Chroma 8 and 9 fall on either side of the above-8 test, luma 40 below 64 and 100, 250 above; 5x5
// is the smallest block.
const Field3Case kField3Cases[] = {{12, 11, 64, 64, 0, 30, 1.5f}, {12, 11, 8, 100, 5, 40, 1.2f},
                                   {12, 11, 9, 40, 0, 60, 2.f},   {11, 10, 200, 250, 250, 120, 0.8f},
                                   {5, 5, 64, 64, 0, 20, 0.5f}};

// E is |aux - cS| (+) |refS - dS|, blurred with sigma or, for the Gauss forms, run through the
// fixed 5-row by 9-column taps whatever sigma is. E2 is the pair second error, mixed with the mean
// chroma difference of ref3 and d3 when chroma is above 8. Luma scales both only above 64, so luma
// 40 leaves them unscaled.
TEST(PredictField3, PairBlurAndGaussMatchReference) {
  for (const Field3Case& c : kField3Cases)
    for (int gauss = 0; gauss < 2; ++gauss) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chroma " << c.chroma << " luma " << c.luma
                                      << (gauss ? " gauss" : " blur"));
      // The three-plane input before eS is passed empty.
      Img3 ref3(24, 24), c3(24, 24), d3(24, 24), unread, P(c.w, c.h);
      Plane8 refS(24, 24), aux(24, 24), cS(24, 24), dS(24, 24), eS(24, 24), E(c.w, c.h), E2(c.w, c.h), S(c.w, c.h);
      scene3(ref3, 1, c.spread);
      scene3(c3, 2, c.spread);
      scene3(d3, 3, c.spread);
      scene(refS, 4, 255, c.spread);
      scene(aux, 5, 255, c.spread);
      scene(cS, 6, 255, c.spread);
      scene(dS, 7, 255, c.spread);
      scene(eS, 8, 255, c.spread);
      const RoiSize roi{c.w, c.h};
      const int rx = 5, ry = 6, cx = 3, cy = 4, dx = 7, dy = 2, ex = 6, ey = 8;
      auto fn = gauss ? vx::predictFieldPairGauss3_8u : vx::predictFieldPair3_8u;
      ASSERT_EQ(fn(ref3, refS, aux, rx, ry, &roi, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), c3, cS, cx, cy, d3, dS, dx,
                   dy, unread, eS, ex, ey, E, E2, P, S),
                1);
      auto rd = [&](const Plane8& p, int x, int y) { return read(p, x, y, c.w, c.h); };
      auto rd3 = [&](const Img3& p, int k, int x, int y) { return read(p, k, x, y, c.w, c.h); };
      G e = adds(absd(rd(aux, rx, ry), rd(cS, cx, cy), k8), absd(rd(refS, rx, ry), rd(dS, dx, dy), k8), k8);
      e = gauss ? fixedGaussRef(e, G(c.w, c.h), kG5, kG9) : blurred(e, c.sigma);
      G e2 = secondError(rd(dS, dx, dy), rd(refS, rx, ry), rd(eS, ex, ey), rd(cS, cx, cy), k8);
      if (c.chroma > 8) {
        G t = mean(absd(rd3(ref3, 1, rx, ry), rd3(d3, 1, dx, dy), k8), absd(rd3(ref3, 2, rx, ry), rd3(d3, 2, dx, dy), k8), k8);
        e2 = withChroma(e2, t, c.chroma);
      }
      if (c.luma > 64) {
        e = scale(e, c.luma, k8);
        e2 = scale(e2, c.luma, k8);
      }
      EXPECT_EQ(readAll(E), e);
      EXPECT_EQ(readAll(E2), e2);
      // P holds all three planes of c3's block.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(read(P, k, 0, 0, c.w, c.h), rd3(c3, k, cx, cy));
    }
}

// E is the mean of the two |refS - fs| differences, blurred or run through the fixed 3-row by
// 5-column taps, plus the plane-0 difference of the two f3 blocks; chroma mixes only into E2,
// since it comes after that sum. Unlike the pair form, any luma other than 64 scales, and the
// offset adds to both.
TEST(PredictField3, SameBlurAndGaussMatchReference) {
  for (const Field3Case& c : kField3Cases)
    for (int gauss = 0; gauss < 2; ++gauss) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chroma " << c.chroma << " luma " << c.luma
                                      << " offset " << c.offset << (gauss ? " gauss" : " blur"));
      Img3 f3(24, 24), P(c.w, c.h);
      Plane8 fs(24, 24), refS(24, 24), E(c.w, c.h), E2(c.w, c.h), S(c.w, c.h);
      scene3(f3, 1, c.spread);
      scene(fs, 2, 255, c.spread);
      scene(refS, 3, 255, c.spread);
      const RoiSize roi{c.w, c.h};
      const int rx = 4, ry = 5, x1 = 6, y1 = 3, x2 = 5, y2 = 9;
      auto fn = gauss ? vx::predictFieldSameGauss3_8u : vx::predictFieldSame3_8u;
      ASSERT_EQ(fn(f3, fs, refS, &roi, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), uint8_t(c.offset), rx, ry, x1, y1, x2,
                   y2, E, E2, P, S),
                1);
      auto rd = [&](const Plane8& p, int x, int y) { return read(p, x, y, c.w, c.h); };
      auto rd3 = [&](int k, int x, int y) { return read(f3, k, x, y, c.w, c.h); };
      G e = mean(absd(rd(refS, rx, ry), rd(fs, x1, y1), k8), absd(rd(refS, rx, ry), rd(fs, x2, y2), k8), k8);
      e = gauss ? fixedGaussRef(e, G(c.w, c.h), kG3, kG5) : blurred(e, c.sigma);
      G e2 = absd(rd3(0, x1, y1), rd3(0, x2, y2), k8);
      e = adds(e, e2, k8);
      if (c.chroma > 8) {
        G t = mean(absd(rd3(1, x1, y1), rd3(1, x2, y2), k8), absd(rd3(2, x1, y1), rd3(2, x2, y2), k8), k8);
        e2 = withChroma(e2, t, c.chroma);
      }
      if (c.luma != 64) {
        e = scale(e, c.luma, k8);
        e2 = scale(e2, c.luma, k8);
      }
      if (c.offset != 0) {
        e = addc(e, c.offset, k8);
        e2 = addc(e2, c.offset, k8);
      }
      EXPECT_EQ(readAll(E), e);
      EXPECT_EQ(readAll(E2), e2);
      // P is the mean of the two blocks in each plane.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(read(P, k, 0, 0, c.w, c.h), mean(rd3(k, x1, y1), rd3(k, x2, y2), k8));
    }
}

// The weight test differs by member: "not 64" shrinks with a weight below
// 64, "above 64" leaves the error alone.
TEST(PredictField, WeightBelowSixtyFourShrinksOnlyWhereTheTestIsNotEqual) {
  // With raw 100, fs 0 and refS 40, mean(|40 - 0|, |40 - 0|) = 40 and |100 - 100| = 0 make E 40
  // before the weight.
  Plane8 raw(1, 1), fs(1, 1), refS(1, 1), E(1, 1), E2(1, 1), P(1, 1), unread;
  vx::setPlane_8u(100, raw);
  vx::setPlane_8u(0, fs);
  vx::setPlane_8u(40, refS);
  const RoiSize roi{1, 1};
  ASSERT_EQ(vx::predictFieldSame_8u(raw, fs, refS, &roi, 32, 0, 0, 0, 0, 0, 0, 0, E, E2, P, unread), 1);
  EXPECT_EQ(E.at(0, 0), 20);  // (40 (+) 0) * 32 / 64
  Img3 f3(1, 1), P3(1, 1);
  vxtest::fill(f3, [](int k, int, int) { return k == 0 ? 100 : 0; });
  Plane8 S(1, 1);
  // The pair call reuses planes: aux is fs (0), while cS, dS and refS are all 40; chroma 8 is not
  // above 8, and sigma is 0 on a single pixel.
  ASSERT_EQ(vx::predictFieldPair3_8u(f3, refS, fs, 0, 0, &roi, 0.f, 8, 32, f3, refS, 0, 0, f3, refS, 0, 0, f3, fs, 0, 0,
                                     E, E2, P3, S),
            1);
  EXPECT_EQ(E.at(0, 0), 40);  // |40 - 0| (+) |40 - 40|, not scaled by 32
}

TEST(PredictField, Refusals) {
  Plane8 a(12, 12), E(5, 5), E2(5, 5), P(5, 5), S(5, 5), smallS(5, 4), none;
  const RoiSize roi{5, 5}, neg{5, -1};
  // a is 12x12 and the block 5x5: the reference at (7, 7) ends exactly at the edge and is
  // accepted, at x = 8 it is not.
  EXPECT_EQ(vx::predictFieldPair_8u(none, a, a, 7, 7, &roi, 64, a, a, 0, 0, none, a, 0, 0, none, a, 0, 0, E, E2, P, S), 1);
  EXPECT_EQ(vx::predictFieldPair_8u(none, a, a, 8, 7, &roi, 64, a, a, 0, 0, none, a, 0, 0, none, a, 0, 0, E, E2, P, S), 0);
  // A negative eS offset.
  EXPECT_EQ(vx::predictFieldPair_8u(none, a, a, 0, 0, &roi, 64, a, a, 0, 0, none, a, 0, 0, none, a, 0, -1, E, E2, P, S), 0);
  // S is one row short.
  EXPECT_EQ(vx::predictFieldPair_8u(none, a, a, 0, 0, &roi, 64, a, a, 0, 0, none, a, 0, 0, none, a, 0, 0, E, E2, P, smallS), 0);
  // A null or a negative-height block is refused.
  EXPECT_EQ(vx::predictFieldPair_8u(none, a, a, 0, 0, nullptr, 64, a, a, 0, 0, none, a, 0, 0, none, a, 0, 0, E, E2, P, S), 0);
  EXPECT_EQ(vx::predictFieldPair_8u(none, a, a, 0, 0, &neg, 64, a, a, 0, 0, none, a, 0, 0, none, a, 0, 0, E, E2, P, S), 0);
  // x1 = 8 puts the first block past the edge.
  EXPECT_EQ(vx::predictFieldSame_8u(a, a, a, &roi, 64, 0, 0, 0, 8, 0, 0, 0, E, E2, P, none), 0);
  Img3 f3(12, 12), P3(5, 5);
  // A second block at (7, 7) fits; at (7, 8) it does not.
  EXPECT_EQ(vx::predictFieldSame3_8u(f3, a, a, &roi, 1.f, 64, 64, 0, 0, 0, 0, 0, 7, 7, E, E2, P3, S), 1);
  EXPECT_EQ(vx::predictFieldSame3_8u(f3, a, a, &roi, 1.f, 64, 64, 0, 0, 0, 0, 0, 7, 8, E, E2, P3, S), 0);
  // The blur may reallocate S: it must not be an input or E.
  EXPECT_EQ(vx::predictFieldSame3_8u(f3, a, a, &roi, 1.f, 64, 64, 0, 0, 0, 0, 0, 7, 7, E, E2, P3, E), 0);
  Plane8 big(12, 12);
  // big is both fs and S.
  EXPECT_EQ(vx::predictFieldSame3_8u(f3, big, a, &roi, 1.f, 64, 64, 0, 0, 0, 0, 0, 7, 7, E, E2, P3, big), 0);
}

class PredictFieldAllocation : public kltest::LeakChecked {};

// S is 10x11 while E is 10x10, so the blur must resize it; the helper makes each allocation inside
// the lambda fail in turn, expects a throw each time, and returns how many there were.
TEST_F(PredictFieldAllocation, BlurScratchReallocationFailureThrows) {
  Img3 f3(16, 16), P3(10, 10);
  Plane8 fs(16, 16), refS(16, 16), E(10, 10), E2(10, 10);
  scene3(f3, 1, 30);
  scene(fs, 2, 255, 30);
  scene(refS, 3, 255, 30);
  const RoiSize roi{10, 10};
  const int n = vxtest::expectEachAllocationFailureThrows([&] {
    Plane8 S(10, 11);  // another size: the blur gives it E's size
    vx::predictFieldSame3_8u(f3, fs, refS, &roi, 1.5f, 64, 64, 0, 0, 0, 1, 1, 2, 2, E, E2, P3, S);
  });
  EXPECT_EQ(n, 2);
}

}  // namespace
