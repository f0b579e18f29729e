/*
 * Exercises the predictPair family: single-plane 8u and 16s pairs with their Same forms, and
 * several three-plane variants. These variants add a chroma term, a luma weight, a median, a box
 * or Gaussian smoothing, a field maximum and a no-reference form. Each one is compared with a
 * reference pipeline built from predref helpers on blocks read at fixed offsets from generated
 * scenes. The reference also pins which intermediate result each scratch plane holds after the
 * call. Smaller hand-traced cases fix the rounding, weights, thresholds, small-block behaviour,
 * refusals, and that every failed scratch allocation throws without leaking.
 */
#include "candidates/predict_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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

// ---- single-plane pairs ----

template <class T>
using PairFn = int (*)(const PlaneBuf<T>&, const PlaneBuf<T>&, const PlaneBuf<T>&, T, int32_t, int32_t, int32_t,
                       int32_t, int32_t, int32_t, PlaneBuf<T>&, PlaneBuf<T>&, PlaneBuf<T>&, PlaneBuf<T>&);
// Like PairFn without the second frame: the Same form reads both blocks from one frame.
template <class T>
using SameFn = int (*)(const PlaneBuf<T>&, const PlaneBuf<T>&, T, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t, PlaneBuf<T>&, PlaneBuf<T>&, PlaneBuf<T>&, PlaneBuf<T>&);

// Reference order: mean(mean(|R-A|, |R-B|), |A-B|), then the weight above 64, a 5-point median and
// a box. S1 starts 3 columns wider than E and S2 empty, so the call must resize both to E's size
// before leaving intermediates in them.
template <class T>
void checkPair(PairFn<T> pair, SameFn<T> same, Range range, int top) {
  struct Case { int w, h, weight, spread; bool same; };
  // Sizes from 9x7 down to 1x1 cover blocks with and without median and box interiors. Weights 40
  // and -5 lie below 64, and 65 is the first weighted value. The 200 case uses spread = top to
  // reach saturation.
  const Case cases[] = {{9, 7, 64, 20, false}, {9, 7, 40, 20, false}, {9, 7, 65, 60, false},
                        {8, 6, 200, top, false}, {9, 7, 100, 30, true}, {6, 5, -5, 30, false},
                        {4, 4, 64, 30, false},   {2, 3, 90, 30, true},  {1, 1, 64, 10, false}};
  for (const Case& c : cases) {
    // A uint8_t weight cannot carry -5 or values above 255, so such cases run only for 16s.
    if (std::is_same_v<T, uint8_t> && (c.weight < 0 || c.weight > 255)) continue;
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " weight " << c.weight << (c.same ? " same" : ""));
    PlaneBuf<T> ref(20, 18), fa(20, 18), fb(20, 18), E(c.w, c.h), P(c.w, c.h), S1(c.w + 3, c.h), S2;
    scene(ref, 1, top, c.spread);
    scene(fa, 2, top, c.spread);
    scene(fb, 3, top, c.spread);
    // With blocks of up to 9x7, every offset keeps the block inside the 20x18 scenes.
    const int rx = 5, ry = 4, ax = 6, ay = 3, bx = 4, by = 6;
    const PlaneBuf<T>& second = c.same ? fa : fb;
    const int r = c.same ? same(ref, fa, T(c.weight), rx, ry, ax, ay, bx, by, E, P, S1, S2)
                         : pair(ref, fa, fb, T(c.weight), rx, ry, ax, ay, bx, by, E, P, S1, S2);
    ASSERT_EQ(r, 1);
    const G R = read(ref, rx, ry, c.w, c.h), A = read(fa, ax, ay, c.w, c.h), B = read(second, bx, by, c.w, c.h);
    G e = mean(mean(absd(R, A, range), absd(R, B, range), range), absd(A, B, range), range);
    if (c.weight > 64) e = scale(e, c.weight, range);
    const G beforeMedian = e;
    e = median5(e);
    const G beforeBox = e;
    e = box(beforeBox, e, 2);
    EXPECT_EQ(readAll(E), e);
    EXPECT_EQ(readAll(P), mean(A, B, range));
    // S2 keeps the weighted error before any smoothing, and S1 keeps the median output that feeds
    // the box.
    EXPECT_EQ(readAll(S2), beforeMedian) << "S2 holds E before the median";
    EXPECT_EQ(readAll(S1), beforeBox) << "S1 holds E before the box, at E's size";
  }
}

TEST(PredictPair, MatchesStepByStepReference) {
  {
    SCOPED_TRACE("8u");
    // Both sample types run the same cases, each with its own saturation range and scene maximum.
    checkPair<uint8_t>(vx::predictPair_8u, vx::predictPairSame_8u, k8, 255);
  }
  {
    SCOPED_TRACE("16s");
    checkPair<int16_t>(vx::predictPair_16s, vx::predictPairSame_16s, k16, 32767);
  }
}

// R = 0 and blocks of one pixel (no median, no box): the error is
// mean(mean(|A|, |B|), |A - B|) and the prediction mean(A, B), ties to even.
TEST(PredictPair, MeansRoundTiesToEven) {
  struct Case { int a, b, error, prediction; };
  // With R = 0, a = 3 and b = 4: mean(3, 4) = 3.5 rounds to 4, |A-B| = 1, and mean(4, 1) = 2.5
  // rounds to 2. For 0 and 255: mean 127.5 gives 128, and mean(128, 255) = 191.5 gives 192.
  for (const Case& c : {Case{1, 2, 2, 2}, Case{3, 4, 2, 4}, Case{2, 3, 2, 2}, Case{7, 8, 4, 8}, Case{5, 6, 4, 6},
                        Case{0, 255, 192, 128}}) {
    Plane8 ref(1, 1), fa(1, 1), fb(1, 1), E(1, 1), P(1, 1), S1, S2;
    vx::setPlane_8u(0, ref);
    vx::setPlane_8u(uint8_t(c.a), fa);
    vx::setPlane_8u(uint8_t(c.b), fb);
    // All offsets are 0 and weight 64 is neutral, so only the two means shape E and P.
    ASSERT_EQ(vx::predictPair_8u(ref, fa, fb, 64, 0, 0, 0, 0, 0, 0, E, P, S1, S2), 1);
    EXPECT_EQ(E.at(0, 0), c.error) << c.a << "," << c.b;
    EXPECT_EQ(P.at(0, 0), c.prediction) << c.a << "," << c.b;
  }
}

// Weight 64 is the same as no weight; below 64 the error is not shrunk;
// above, it grows and saturates.
TEST(PredictPair, WeightOnlyGrowsTheError) {
  // ref 100, A 140, B 180 gives |R-A| = 40, |R-B| = 80, their mean 60, and |A-B| = 40. The result
  // is therefore the 50 below before any weight.
  auto run = [](int weight) {
    Plane8 ref(1, 1), fa(1, 1), fb(1, 1), E(1, 1), P(1, 1), S1, S2;
    vx::setPlane_8u(100, ref);
    vx::setPlane_8u(140, fa);
    vx::setPlane_8u(180, fb);
    vx::predictPair_8u(ref, fa, fb, uint8_t(weight), 0, 0, 0, 0, 0, 0, E, P, S1, S2);
    return int(E.at(0, 0));
  };
  const int plain = 50;  // mean(mean(40, 80), 40)
  EXPECT_EQ(run(64), plain);
  EXPECT_EQ(run(0), plain);
  EXPECT_EQ(run(63), plain);
  EXPECT_EQ(run(65), 51);   // 50 * 65 / 64 = 50.78
  // 50 * 128 / 64 = 100 exactly.
  EXPECT_EQ(run(128), 100);
  EXPECT_EQ(run(255), 199);  // 199.2
  // R = 0, A = 30000, B = 0 gives mean(mean(30000, 0), 30000) = mean(15000, 30000) = 22500 before
  // the weight.
  vx::PlaneBuf<int16_t> r16(1, 1), a16(1, 1), b16(1, 1), e16(1, 1), p16(1, 1), s1, s2;
  vx::setPlane_16s(0, r16);
  vx::setPlane_16s(30000, a16);
  vx::setPlane_16s(0, b16);
  ASSERT_EQ(vx::predictPair_16s(r16, a16, b16, 200, 0, 0, 0, 0, 0, 0, e16, p16, s1, s2), 1);
  EXPECT_EQ(e16.at(0, 0), 32767);  // 22500 * 200 / 64 saturates
  ASSERT_EQ(vx::predictPair_16s(r16, a16, b16, -100, 0, 0, 0, 0, 0, 0, e16, p16, s1, s2), 1);
  EXPECT_EQ(e16.at(0, 0), 22500);  // a negative weight is not above 64
}

// ---- three-plane pairs ----

struct Pair3Case {
  // The chroma and luma weights and sigma are passed to the call, while spread only shapes the
  // scenes. w and h set the block size.
  int w, h, chroma, luma, spread;
  float sigma;
};
// Chroma 8 and 9 straddle the chroma threshold, luma 64 and 65 straddle the weight threshold, and
// 4x3 has a median interior but no box interior. Sigmas 0.79 and 0.8 fall on or below the
// no-reference form's blur threshold.
const Pair3Case kPair3Cases[] = {
    {9, 8, 64, 64, 20, 1.5f}, {9, 8, 8, 100, 40, 1.2f},  {9, 8, 9, 64, 40, 2.0f},   {10, 9, 100, 30, 90, 0.8f},
    {9, 8, 200, 250, 120, 3.f}, {9, 8, 40, 65, 30, 0.79f}, {4, 3, 64, 64, 30, 1.5f},
};

// Luma error of predictPair, (+) chroma when chromaWeight > 8, then the
// luma weight above 64.
G pair3ErrorRef(const Img3& ref, const Img3& fa, const Img3& fb, int rx, int ry, int ax, int ay, int bx, int by,
                int w, int h, int chroma, int luma) {
  // Reads plane k of the w x h block whose top-left corner is (x, y).
  auto rd = [&](const Img3& f, int k, int x, int y) { return read(f, k, x, y, w, h); };
  const G R = rd(ref, 0, rx, ry), A = rd(fa, 0, ax, ay), B = rd(fb, 0, bx, by);
  G e = mean(mean(absd(R, A, k8), absd(R, B, k8), k8), absd(A, B, k8), k8);
  if (chroma > 8) {
    G c[3];
    for (int k = 1; k <= 2; ++k) {
      const G Rk = rd(ref, k, rx, ry), Ak = rd(fa, k, ax, ay), Bk = rd(fb, k, bx, by);
      // Each chroma plane uses only the two differences against the reference, with no |A-B| term
      // as in luma.
      c[k] = mean(absd(Rk, Ak, k8), absd(Rk, Bk, k8), k8);
    }
    e = withChroma(e, mean(c[2], c[1], k8), chroma);
  }
  if (luma > 64) e = scale(e, luma, k8);
  return e;
}

// Every three-plane variant writes P as the per-plane rounded mean of the two blocks, each at its
// own offset.
void expectMeanPlanes(const Img3& P, const Img3& fa, int ax, int ay, const Img3& fb, int bx, int by, int w, int h) {
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(read(P, k, 0, 0, w, h), mean(read(fa, k, ax, ay, w, h), read(fb, k, bx, by, w, h), k8)) << "plane " << k;
}

TEST(PredictPair3, BoxAndBlurMembersMatchReference) {
  for (const Pair3Case& c : kPair3Cases)
    for (int same = 0; same < 2; ++same)
      for (int blurForm = 0; blurForm < 2; ++blurForm) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chroma " << c.chroma << " luma " << c.luma
                                        << " sigma " << c.sigma << (same ? " same" : "") << (blurForm ? " blur" : ""));
        Img3 ref(22, 20), fa(22, 20), fb(22, 20), P(c.w, c.h);
        // S1 starts empty and S2 at 2x2, so both must be sized by the call.
        Plane8 E(c.w, c.h), S1, S2(2, 2);
        scene3(ref, 1, c.spread);
        scene3(fa, 2, c.spread);
        scene3(fb, 3, c.spread);
        const int rx = 6, ry = 5, ax = 7, ay = 4, bx = 5, by = 7;
        const Img3& second = same ? fa : fb;
        int r = 0;
        if (!blurForm && !same) r = vx::predictPair3_8u(ref, fa, fb, uint8_t(c.chroma), uint8_t(c.luma), rx, ry, ax, ay, bx, by, E, P, S1, S2);
        if (!blurForm && same) r = vx::predictPairSame3_8u(ref, fa, uint8_t(c.chroma), uint8_t(c.luma), rx, ry, ax, ay, bx, by, E, P, S1, S2);
        if (blurForm && !same) r = vx::predictPairBlur3_8u(ref, fa, fb, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), rx, ry, ax, ay, bx, by, E, P, S1, S2);
        if (blurForm && same) r = vx::predictPairSameBlur3_8u(ref, fa, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), rx, ry, ax, ay, bx, by, E, P, S1, S2);
        ASSERT_EQ(r, 1);
        G e = pair3ErrorRef(ref, fa, second, rx, ry, ax, ay, bx, by, c.w, c.h, c.chroma, c.luma);
        e = median5(e);
        // The box forms take no sigma: S1 holds the median output and E the box result. The blur
        // forms smooth the same median output with sigma.
        if (!blurForm) {
          EXPECT_EQ(readAll(S1), e);
          e = box(e, e, 2);
        } else {
          EXPECT_EQ(readAll(S1), e) << "S1 holds E after the median";
          e = blurred(e, c.sigma);
        }
        EXPECT_EQ(readAll(E), e);
        expectMeanPlanes(P, fa, ax, ay, second, bx, by, c.w, c.h);
      }
}

// chromaWeight 8 gives the luma-only error, 9 adds the chroma term; an error
// near 255 saturates when the term or a weight is applied.
TEST(PredictPair3, ChromaTermThresholdAndSaturation) {
  // The reference is 0. Both frames share luma lumaDiff, and their chroma is 40 in A and 60 in B.
  auto run = [](int chroma, int luma, int lumaDiff) {
    Img3 ref(1, 1), fa(1, 1), fb(1, 1), P(1, 1);
    Plane8 E(1, 1), S1, S2;
    vxtest::fill(ref, [](int, int, int) { return 0; });
    vxtest::fill(fa, [&](int k, int, int) { return k == 0 ? lumaDiff : 40; });
    vxtest::fill(fb, [&](int k, int, int) { return k == 0 ? lumaDiff : 60; });
    vx::predictPair3_8u(ref, fa, fb, uint8_t(chroma), uint8_t(luma), 0, 0, 0, 0, 0, 0, E, P, S1, S2);
    return int(E.at(0, 0));
  };
  // Luma: mean(mean(d, d), 0) = d / 2; chroma: mean(mean(40, 60), same) = 50.
  EXPECT_EQ(run(8, 64, 100), 50);
  EXPECT_EQ(run(9, 64, 100), 50 + 7);   // 50 * 9 / 64 = 7.03
  // chroma 64 adds the chroma term at full weight: 50 + 50.
  EXPECT_EQ(run(64, 64, 100), 100);
  // 250 / 2 = 125 from luma, plus 50 from chroma.
  EXPECT_EQ(run(64, 64, 250), 175);
  EXPECT_EQ(run(255, 64, 250), 255);  // 125 + 199 saturates
  EXPECT_EQ(run(8, 255, 250), 255);  // 125 * 255 / 64 saturates
}

TEST(PredictPair3, MeanBlurMatchesReference) {
  for (const Pair3Case& c : kPair3Cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chroma " << c.chroma << " luma " << c.luma);
    Img3 ref(22, 20), fa(22, 20), fb(22, 20), P(c.w, c.h);
    Plane8 E(c.w, c.h), S(c.w, c.h);
    scene3(ref, 4, c.spread);
    scene3(fa, 5, c.spread);
    scene3(fb, 6, c.spread);
    const RoiSize roi{c.w, c.h};
    const int rx = 6, ry = 5, ax = 8, ay = 6, bx = 4, by = 3;
    // This signature takes frame B with its offsets before frame A, and the region size through a
    // pointer.
    ASSERT_EQ(vx::predictPairMeanBlur3_8u(ref, &roi, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), rx, ry, fb, bx, by, fa,
                                          ax, ay, E, P, S),
              1);
    auto rd = [&](const Img3& f, int k, int x, int y) { return read(f, k, x, y, c.w, c.h); };
    // Unlike the pair forms, the luma error is only the mean of the two reference differences,
    // with no |A-B| term.
    G e = mean(absd(rd(ref, 0, rx, ry), rd(fa, 0, ax, ay), k8), absd(rd(ref, 0, rx, ry), rd(fb, 0, bx, by), k8), k8);
    if (c.chroma > 8) {
      G ck[3];
      for (int k = 1; k <= 2; ++k)
        ck[k] = mean(absd(rd(ref, k, rx, ry), rd(fa, k, ax, ay), k8), absd(rd(ref, k, rx, ry), rd(fb, k, bx, by), k8), k8);
      G t = mean(ck[2], ck[1], k8);
      e = withChroma(e, t, c.chroma);
    }
    e = median5(e);
    e = blurred(e, c.sigma);
    if (c.luma > 64) e = scale(e, c.luma, k8);  // the weight comes after the smoothing here
    EXPECT_EQ(readAll(E), e);
    expectMeanPlanes(P, fa, ax, ay, fb, bx, by, c.w, c.h);
  }
}

TEST(PredictPair3, FieldMaxMatchesReference) {
  for (const Pair3Case& c : kPair3Cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chroma " << c.chroma << " luma " << c.luma);
    Img3 field(22, 20), fa(22, 20), fb(22, 20), fg(22, 20), fh(22, 20), P(c.w, c.h);
    Plane8 E(c.w, c.h), S1, S2;
    scene3(field, 7, c.spread);
    scene3(fa, 8, c.spread);
    scene3(fb, 9, c.spread);
    scene3(fg, 10, c.spread);
    scene3(fh, 11, c.spread);
    const RoiSize roi{c.w, c.h};
    const int ax = 3, ay = 4, bx = 5, by = 2, fx1 = 6, fy1 = 6, gx = 7, gy = 3, fx2 = 2, fy2 = 8, hx = 4, hy = 5;
    // The outputs come in the order E, S1, P, S2, unlike the other variants.
    ASSERT_EQ(vx::predictPairFieldMax3_8u(field, &roi, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), fa, ax, ay, fb, bx,
                                          by, fx1, fy1, fg, gx, gy, fx2, fy2, fh, hx, hy, E, S1, P, S2),
              1);
    auto rd = [&](const Img3& f, int k, int x, int y) { return read(f, k, x, y, c.w, c.h); };
    // M averages two field-to-frame luma differences, each at its own pair of offsets.
    const G M = mean(absd(rd(field, 0, fx1, fy1), rd(fg, 0, gx, gy), k8), absd(rd(field, 0, fx2, fy2), rd(fh, 0, hx, hy), k8), k8);
    G e = maxg(absd(rd(fa, 0, ax, ay), rd(fb, 0, bx, by), k8), M);
    // Each pixel also takes M from the row below. The last row has no row below and keeps
    // max(|A-B|, M) of its own row.
    for (int y = 0; y + 1 < c.h; ++y)
      for (int x = 0; x < c.w; ++x) e.at(x, y) = std::max(e.at(x, y), M.at(x, y + 1));
    if (c.chroma > 8) {
      // The chroma term compares A and B directly, averaged over planes 1 and 2.
      G t = mean(absd(rd(fa, 1, ax, ay), rd(fb, 1, bx, by), k8), absd(rd(fa, 2, ax, ay), rd(fb, 2, bx, by), k8), k8);
      e = withChroma(e, t, c.chroma);
    }
    // The weight comes before the median here, and S1 is expected to hold the median output.
    if (c.luma > 64) e = scale(e, c.luma, k8);
    e = median5(e);
    EXPECT_EQ(readAll(S1), e);
    e = blurred(e, c.sigma);
    EXPECT_EQ(readAll(E), e);
    expectMeanPlanes(P, fa, ax, ay, fb, bx, by, c.w, c.h);
  }
}

TEST(PredictPair3, SameNoRefMatchesReference) {
  for (const Pair3Case& c : kPair3Cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " chroma " << c.chroma << " luma " << c.luma);
    Img3 frame(22, 20), P(c.w, c.h);
    Plane8 E(c.w, c.h), S1, S2;
    scene3(frame, 12, c.spread);
    const RoiSize roi{c.w, c.h};
    const int x1 = 3, y1 = 4, x2 = 6, y2 = 7;
    // There is no reference: both blocks come from one frame, at (x1, y1) and (x2, y2).
    ASSERT_EQ(vx::predictPairSameNoRef3_8u(frame, &roi, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), x1, y1, x2, y2, E, S1,
                                           P, S2),
              1);
    auto rd = [&](int k, int x, int y) { return read(frame, k, x, y, c.w, c.h); };
    G e = absd(rd(0, x1, y1), rd(0, x2, y2), k8);
    if (c.chroma > 8) {
      G t = mean(absd(rd(1, x1, y1), rd(1, x2, y2), k8), absd(rd(2, x1, y1), rd(2, x2, y2), k8), k8);
      e = withChroma(e, t, c.chroma);
    }
    if (c.luma != 64) e = scale(e, c.luma, k8);  // shrinks too
    e = median5(e);
    EXPECT_EQ(readAll(S1), e);
    // Blurring happens only for sigma strictly above 0.8f, so the 0.8 and 0.79 cases keep the
    // median output in E.
    if (c.sigma > 0.8f) e = blurred(e, c.sigma);
    EXPECT_EQ(readAll(E), e);
    expectMeanPlanes(P, frame, x1, y1, frame, x2, y2, c.w, c.h);
  }
}

// A float sigma of 0.8 blurs where the threshold is compared in double and
// does not where it is compared in single precision.
TEST(PredictPair3, SigmaPointEightThreshold) {
  Img3 ref(16, 16), fa(16, 16), P(12, 12);
  Plane8 E(12, 12), S1, S2;
  scene3(ref, 1, 120);
  scene3(fa, 2, 120);
  // The region matches E's 12x12 size exactly.
  const RoiSize roi{12, 12};
  ASSERT_EQ(vx::predictPairSameBlur3_8u(ref, fa, 0.8f, 64, 64, 2, 2, 1, 1, 3, 3, E, P, S1, S2), 1);
  EXPECT_NE(readAll(E), readAll(S1)) << "blurred after the median";
  ASSERT_EQ(vx::predictPairSameNoRef3_8u(fa, &roi, 0.8f, 64, 64, 1, 1, 3, 3, E, S1, P, S2), 1);
  EXPECT_EQ(readAll(E), readAll(S1)) << "not blurred";
}

// Blocks below 5 pixels have no box interior, below 3 no median interior:
// the error is left as the previous step made it.
TEST(PredictPair, SmallBlocksSkipTheSmoothing) {
  // Sizes 3 and 4 get the median but no box, while 1 and 2 get neither.
  for (int size : {1, 2, 3, 4}) {
    Plane8 ref(8, 8), fa(8, 8), fb(8, 8), E(size, size), P(size, size), S1, S2;
    scene(ref, 1, 255, 80);
    scene(fa, 2, 255, 80);
    scene(fb, 3, 255, 80);
    // The blocks start at offsets 1, 2 and 3, so a 4x4 block ends at most at index 6 inside the
    // 8x8 frames.
    ASSERT_EQ(vx::predictPair_8u(ref, fa, fb, 64, 1, 1, 2, 2, 3, 3, E, P, S1, S2), 1);
    const G R = read(ref, 1, 1, size, size), A = read(fa, 2, 2, size, size), B = read(fb, 3, 3, size, size);
    const G raw = mean(mean(absd(R, A, k8), absd(R, B, k8), k8), absd(A, B, k8), k8);
    EXPECT_EQ(readAll(E), size < 3 ? raw : median5(raw)) << size;
  }
}

// Blocks outside their frames, outputs too small, scratch planes that are
// also inputs or outputs: refused, nothing written.
TEST(PredictPair, RefusesWhatItCannotAddress) {
  // E is prefilled with 9 so that each refused call can be shown to write nothing.
  Plane8 ref(10, 10), fa(10, 10), fb(10, 10), E(5, 5), P(5, 5), S1, S2, smallP(4, 5), none;
  vx::setPlane_8u(9, E);
  struct Case { const char* what; int rx, ax, bx; Plane8* p; Plane8* s1; };
  // rx 6 and bx 6 overrun the 10-wide frames with a 5-wide block, and ax -1 starts outside. The
  // last three cases pass a scratch plane that is also an input or output.
  const Case cases[] = {{"ref", 6, 0, 0, &P, &S1},         {"frame A", 0, -1, 0, &P, &S1},
                        {"frame B", 0, 0, 6, &P, &S1},      {"small P", 0, 0, 0, &smallP, &S1},
                        {"scratch is ref", 0, 0, 0, &P, &ref}, {"scratch is E", 0, 0, 0, &P, &E},
                        {"scratch is P", 0, 0, 0, &P, &P}};
  for (const Case& c : cases) {
    EXPECT_EQ(vx::predictPair_8u(ref, fa, fb, 64, c.rx, 0, c.ax, 0, c.bx, 0, E, *c.p, *c.s1, S2), 0) << c.what;
    EXPECT_EQ(E.at(2, 2), 9) << c.what;
  }
  EXPECT_EQ(vx::predictPair_8u(none, fa, fb, 64, 0, 0, 0, 0, 0, 0, E, P, S1, S2), 0);
  Img3 r3(10, 10), a3(10, 10), P3(5, 5);
  // bad has a negative width, and big exceeds the 5x5 outputs.
  const RoiSize bad{-1, 5}, big{6, 6};
  EXPECT_EQ(vx::predictPairMeanBlur3_8u(r3, nullptr, 1.f, 64, 64, 0, 0, a3, 0, 0, a3, 0, 0, E, P3, S1), 0);
  EXPECT_EQ(vx::predictPairMeanBlur3_8u(r3, &bad, 1.f, 64, 64, 0, 0, a3, 0, 0, a3, 0, 0, E, P3, S1), 0);
  EXPECT_EQ(vx::predictPairMeanBlur3_8u(r3, &big, 1.f, 64, 64, 0, 0, a3, 0, 0, a3, 0, 0, E, P3, S1), 0);
  EXPECT_EQ(vx::predictPairSameNoRef3_8u(r3, &big, 1.f, 64, 64, 0, 0, 0, 0, E, S1, P3, S2), 0);
  // A 5x5 block at (5, 6) needs row 10 of a 10-row frame, while (5, 5) fits.
  EXPECT_EQ(vx::predictPairSame3_8u(r3, a3, 64, 64, 0, 0, 5, 6, 0, 0, E, P3, S1, S2), 0);
  EXPECT_EQ(vx::predictPairSame3_8u(r3, a3, 64, 64, 0, 0, 5, 5, 0, 0, E, P3, S1, S2), 1);
  // A block of no pixels: nothing to do, nothing read.
  Plane8 empty(0, 4);
  // A width of 0 returns 1 even with offsets far outside every frame.
  EXPECT_EQ(vx::predictPair_8u(ref, fa, fb, 64, 50, 50, 50, 50, 50, 50, empty, P, S1, S2), 1);
}

// The fixture checks that nothing allocated during a test is left behind.
class PredictPairAllocation : public kltest::LeakChecked {};

// The scratch planes are reallocated to E's size by the copies: every such
// allocation may fail and must leave nothing behind.
TEST_F(PredictPairAllocation, FailedScratchReallocationsThrow) {
  Plane8 ref(12, 12), fa(12, 12), fb(12, 12), E(7, 6), P(7, 6);
  scene(ref, 1, 255, 30);
  scene(fa, 2, 255, 30);
  scene(fb, 3, 255, 30);
  // Each allocation the call makes is failed in turn, and the returned count is the number of
  // allocations exercised.
  const int n = vxtest::expectEachAllocationFailureThrows([&] {
    // The scratch planes are built inside the lambda so that their own allocations are counted as
    // well.
    Plane8 S1(3, 3), S2(3, 3);
    vx::predictPair_8u(ref, fa, fb, 64, 1, 1, 2, 2, 3, 3, E, P, S1, S2);
  });
  EXPECT_EQ(n, 4);  // S1, S2 themselves and their reallocations
  Img3 r3(14, 14), a3(14, 14), P3(7, 6);
  scene3(r3, 1, 40);
  scene3(a3, 2, 40);
  const int m = vxtest::expectEachAllocationFailureThrows([&] {
    Plane8 S1, S2;
    vx::predictPairSameBlur3_8u(r3, a3, 1.5f, 64, 64, 2, 2, 1, 1, 3, 3, E, P3, S1, S2);
  });
  // Only a lower bound is fixed for the blur form.
  EXPECT_GE(m, 2);
  // With scratch planes of E's size nothing is allocated.
  Plane8 S1(7, 6), S2(7, 6);
  // Allocation failures are armed here, yet the call still succeeds because S1 and S2 already
  // match E's 7x6 size.
  prim::fault::failImageAllocations(1, -1);
  EXPECT_EQ(vx::predictPair_8u(ref, fa, fb, 64, 1, 1, 2, 2, 3, 3, E, P, S1, S2), 1);
  // Disarms the fault injection so that later tests allocate normally.
  prim::fault::reset();
}

}  // namespace
