/*
 * Checks the two three-plane match predictors against a step-by-step reference built from the
 * predref helpers. Each case fills five 20x20 frames with clamped noise and runs one predictor on
 * a 9x8 block. The reference then rebuilds the error plane E, the match difference E2 and the mean
 * prediction P from the same block positions. A hand-traced one-pixel case shows which frames feed
 * the errors and which feed P. A refusal list pins the block positions and output sizes that make
 * the functions return 0.
 */
#include "candidates/predict_match.h"

#include <gtest/gtest.h>

#include "filters/gauss_blur.h"
#include "tests/vxlib/plane_testing.h"
#include "tests/vxlib/prediction_reference.h"

namespace {

using namespace predref;
using Img3 = vx::Plane3Buf<uint8_t>;
using Plane8 = vx::PlaneBuf<uint8_t>;

// Every plane gets a coarse noise value shared by each 2x2 cell, plus a second noise term reduced
// modulo 2*spread+1 and shifted down by spread, clamped to 0..255. Only the second term depends on
// salt, so the frames differ by at most about spread around a common picture.
void frame(Img3& f, int salt, int spread) {
  vxtest::fill(f, [&](int k, int x, int y) {
    return std::min(255, std::max(0, noise(x / 2, y / 2, k) + noise(x, y, salt + 10 * k) % (2 * spread + 1) - spread));
  });
}

// chroma, luma, offset and sigma are passed to the predictor, with offset used only by the Same
// form. spread only shapes the input frames.
struct Case {
  int chroma, luma, offset, spread;
  float sigma;
};
// Chroma 8 and 9 sit on either side of the chroma-term threshold. Luma 64 and 30 get no weight,
// while 100 and 250 do.
const Case kCases[] = {{64, 64, 0, 20, 1.5f}, {8, 100, 0, 60, 1.2f}, {9, 64, 10, 40, 2.f},
                       {120, 30, 200, 100, 0.8f}, {200, 250, 0, 128, 0.5f}};

// E := |R0 - A0| (+) |R0 - B0|, the chroma of sums, the luma weight, the
// blur; E2 := |A0 - B0|; P := means of the prediction frames; the offset
// (Same form only) on both errors.
TEST(PredictMatch, PairAndSameMatchReference) {
  const int w = 9, h = 8, rx = 6, ry = 5, ax = 4, ay = 7, bx = 8, by = 3;
  for (const Case& c : kCases)
    for (int same = 0; same < 2; ++same) {
      SCOPED_TRACE(testing::Message() << "chroma " << c.chroma << " luma " << c.luma << " offset " << c.offset
                                      << (same ? " same" : ""));
      Img3 ref(20, 20), ma(20, 20), mb(20, 20), pa(20, 20), pb(20, 20), P(w, h);
      Plane8 E(w, h), E2(w, h);
      frame(ref, 1, c.spread);
      frame(ma, 2, c.spread);
      frame(mb, 3, c.spread);
      frame(pa, 4, c.spread);
      frame(pb, 5, c.spread);
      // In the Same form the second match block and the second prediction block both come from
      // frame A, so the reference reads them from ma and pa.
      const Img3& matchB = same ? ma : mb;
      const Img3& predB = same ? pa : pb;
      const int r = same ? vx::predictMatchPairSame3_8u(ref, ma, pa, c.sigma, uint8_t(c.chroma), uint8_t(c.luma),
                                                        uint8_t(c.offset), rx, ry, ax, ay, bx, by, E, P, E2)
                         : vx::predictMatchPair3_8u(ref, ma, mb, pa, pb, c.sigma, uint8_t(c.chroma), uint8_t(c.luma), rx,
                                                    ry, ax, ay, bx, by, E, P, E2);
      ASSERT_EQ(r, 1);
      auto rd = [&](const Img3& f, int k, int x, int y) { return read(f, k, x, y, w, h); };
      G e = adds(absd(rd(ref, 0, rx, ry), rd(ma, 0, ax, ay), k8), absd(rd(ref, 0, rx, ry), rd(matchB, 0, bx, by), k8), k8);
      // The chroma term is added only for weights strictly above 8.
      if (c.chroma > 8) {
        G ck[3];
        for (int k = 1; k <= 2; ++k)
          ck[k] = adds(absd(rd(ref, k, rx, ry), rd(ma, k, ax, ay), k8), absd(rd(ref, k, rx, ry), rd(matchB, k, bx, by), k8), k8);
        G t = mean(ck[2], ck[1], k8);
        e = withChroma(e, t, c.chroma);
      }
      // The luma weight applies only strictly above 64. 64 and 30 leave the error unchanged.
      if (c.luma > 64) e = scale(e, c.luma, k8);
      e = blurred(e, c.sigma);
      G e2 = absd(rd(ma, 0, ax, ay), rd(matchB, 0, bx, by), k8);
      // The offset is added after the blur, so it is not smoothed. It is added to E and E2 alike,
      // and only in the Same form.
      if (same && c.offset != 0) {
        e = addc(e, c.offset, k8);
        e2 = addc(e2, c.offset, k8);
      }
      EXPECT_EQ(readAll(E), e);
      EXPECT_EQ(readAll(E2), e2);
      // P is exactly w x h, so the block at its origin covers all of it.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(read(P, k, 0, 0, w, h), mean(rd(pa, k, ax, ay), rd(predB, k, bx, by), k8));
    }
}

// Errors from the match frames, predictions from the prediction frames.
TEST(PredictMatch, ErrorsAndPredictionsComeFromTheirOwnFrames) {
  Img3 ref(1, 1), ma(1, 1), mb(1, 1), pa(1, 1), pb(1, 1), P(1, 1);
  Plane8 E(1, 1), E2(1, 1);
  vxtest::fill(ref, [](int, int, int) { return 100; });
  vxtest::fill(ma, [](int, int, int) { return 110; });
  vxtest::fill(mb, [](int, int, int) { return 80; });
  vxtest::fill(pa, [](int k, int, int) { return 10 + k; });
  vxtest::fill(pb, [](int k, int, int) { return 21 + k; });
  // With chroma 8, luma 64, sigma 0 and a single pixel, E is expected to be the plain saturating
  // sum of the two luma differences.
  ASSERT_EQ(vx::predictMatchPair3_8u(ref, ma, mb, pa, pb, 0.f, 8, 64, 0, 0, 0, 0, 0, 0, E, P, E2), 1);
  EXPECT_EQ(E.at(0, 0), 30);   // 10 (+) 20
  EXPECT_EQ(E2.at(0, 0), 30);  // |110 - 80|
  EXPECT_EQ(P.at(0, 0, 0), 16);  // mean(10, 21) = 15.5 -> 16
  EXPECT_EQ(P.at(1, 0, 0), 16);  // mean(11, 22) = 16.5 -> 16
  EXPECT_EQ(P.at(2, 0, 0), 18);  // mean(12, 23) = 17.5 -> 18
}

// The inputs are 10x10 and the outputs 5x5. A block at offset 5 ends exactly on the frame edge (5
// + 5 = 10), and any larger offset overruns it.
TEST(PredictMatch, Refusals) {
  Img3 ref(10, 10), m(10, 10), small(6, 6), P(5, 5), smallP(5, 4);
  Plane8 E(5, 5), E2(5, 5), smallE2(4, 5);
  EXPECT_EQ(vx::predictMatchPairSame3_8u(ref, m, m, 1.f, 64, 64, 0, 5, 5, 0, 0, 5, 5, E, P, E2), 1);
  // rx = 6 needs reference columns up to 10 in a 10-wide frame.
  EXPECT_EQ(vx::predictMatchPairSame3_8u(ref, m, m, 1.f, 64, 64, 0, 6, 5, 0, 0, 5, 5, E, P, E2), 0);
  // The prediction frame is 6x6, so a 5x5 block at (5, 5) would reach column and row 9.
  EXPECT_EQ(vx::predictMatchPairSame3_8u(ref, m, small, 1.f, 64, 64, 0, 0, 0, 0, 0, 5, 5, E, P, E2), 0);
  EXPECT_EQ(vx::predictMatchPairSame3_8u(ref, m, m, 1.f, 64, 64, 0, 0, 0, 0, 0, 5, 5, E, smallP, E2), 0);
  EXPECT_EQ(vx::predictMatchPairSame3_8u(ref, m, m, 1.f, 64, 64, 0, 0, 0, 0, 0, 5, 5, E, P, smallE2), 0);
  // The same plane passed as both E and E2 is refused.
  EXPECT_EQ(vx::predictMatchPairSame3_8u(ref, m, m, 1.f, 64, 64, 0, 0, 0, 0, 0, 5, 5, E, P, E), 0);
  // Prediction B is 6x6 with its block at (3, 3), which needs up to index 7.
  EXPECT_EQ(vx::predictMatchPair3_8u(ref, m, m, m, small, 1.f, 64, 64, 0, 0, 0, 0, 3, 3, E, P, E2), 0);
}

}  // namespace
