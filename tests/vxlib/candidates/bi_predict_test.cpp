/*
 * Tests the bi-prediction functions against predref reference arithmetic. Each function takes a
 * reference frame and two frames a and b read at their own displacements around block origin (kX,
 * kY). It writes one or two 8-bit error planes and, for the three-plane variants, a prediction P,
 * returning 1 on success and 0 on refusal. MembersMatchReference rebuilds every output from the
 * same kW x kH windows with absd, adds and mean. The other two tests check a one-row block by hand
 * and check that out-of-frame windows and undersized outputs are refused.
 */
#include "candidates/bi_predict.h"

#include <gtest/gtest.h>

#include "tests/vxlib/plane_testing.h"
#include "tests/vxlib/prediction_reference.h"

namespace {

using namespace predref;
using Img3 = vx::Plane3Buf<uint8_t>;
using Plane8 = vx::PlaneBuf<uint8_t>;

// Three three-plane frames and three single planes, each filled by scene with its own seed so no
// two windows coincide; spread is passed through to scene and is the only thing the test varies.
struct Frames {
  Img3 ref{16, 14}, a{16, 14}, b{16, 14};
  Plane8 ref1{16, 14}, ma{16, 14}, mb{16, 14};
  explicit Frames(int spread) {
    scene3(ref, 1, spread);
    scene3(a, 2, spread);
    scene3(b, 3, spread);
    scene(ref1, 4, 255, spread);
    scene(ma, 5, 255, spread);
    scene(mb, 6, 255, spread);
  }
};
// a's window starts at (3, 7) and b's at (8, 3); with a 7 x 6 block both stay inside the 16 x 14
// frames.
const int kX = 5, kY = 4, kAdx = -2, kAdy = 3, kBdx = 3, kBdy = -1, kW = 7, kH = 6;

// Every plane of P, written from its own origin, must be the mean of a's and b's windows of that
// plane, so chroma is predicted exactly as luma is.
void expectMeans(const Img3& P, const Frames& f) {
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(read(P, k, 0, 0, kW, kH),
              mean(read(f.a, k, kX + kAdx, kY + kAdy, kW, kH), read(f.b, k, kX + kBdx, kY + kBdy, kW, kH), k8));
}

TEST(BiPredict, MembersMatchReference) {
  for (int spread : {10, 80, 255}) {
    SCOPED_TRACE(spread);
    const Frames f(spread);
    // Only plane 0 of each frame is read for the error planes; every expectation below is built
    // from these three luma windows.
    const G R = read(f.ref, 0, kX, kY, kW, kH), A = read(f.a, 0, kX + kAdx, kY + kAdy, kW, kH),
            B = read(f.b, 0, kX + kBdx, kY + kBdy, kW, kH);
    {
      Plane8 E(kW, kH);
      Img3 P(kW, kH);
      ASSERT_EQ(vx::biPredict3_8u(f.ref, f.a, f.b, kX, kY, kAdx, kAdy, kBdx, kBdy, E, P), 1);
      // The error is the sum, as adds forms it, of the two absolute differences against the
      // reference.
      EXPECT_EQ(readAll(E), adds(absd(B, R, k8), absd(A, R, k8), k8));
      expectMeans(P, f);
    }
    {
      Plane8 E(kW, kH), S(kW, kH);
      ASSERT_EQ(vx::biPredictError_8u(f.ref, f.a, f.b, kX, kY, kAdx, kAdy, kBdx, kBdy, E, S), 1);
      const G sum = adds(absd(B, R, k8), absd(A, R, k8), k8);
      // Each row except the last is averaged with the row below (sum, then round-shift by 1); the
      // last row has no neighbour and keeps its plain sum.
      G e = sum;
      for (int y = 0; y + 1 < kH; ++y)
        for (int x = 0; x < kW; ++x) e.at(x, y) = sat(roundShift(sum.at(x, y) + sum.at(x, y + 1), 1), k8);
      EXPECT_EQ(readAll(E), e);
      EXPECT_EQ(readAll(S), absd(A, R, k8));
    }
    {
      Plane8 E(kW, kH), bias(kW, kH);
      Img3 P(kW, kH);
      // E is an input here as well as an output: its prior contents enter the new error, so it is
      // filled before the call.
      scene(E, 7, 255, spread);
      scene(bias, 8, 60, 30);
      const G base = readAll(E), bs = readAll(bias);
      ASSERT_EQ(vx::biPredictError3_8u(f.ref, f.a, f.b, kX, kY, kAdx, kAdy, kBdx, kBdy, E, bias, P), 1);
      // The mean reference difference minus the bias, never below 0: a bias of 200 against a mean
      // of 20 adds nothing.
      const G toRef = map2(mean(absd(B, R, k8), absd(A, R, k8), k8), bs, [](int v, int b) { return std::max(0, v - b); });
      // The new error is the mean of |B - A| and the old E plus that excess.
      EXPECT_EQ(readAll(E), mean(absd(B, A, k8), adds(base, toRef, k8), k8));
      expectMeans(P, f);
    }
    {
      Plane8 D(kW, kH), E(kW, kH);
      Img3 P(kW, kH);
      ASSERT_EQ(vx::biPredictDiff3_8u(f.ref, f.a, f.b, kX, kY, kAdx, kAdy, kBdx, kBdy, D, E, P), 1);
      EXPECT_EQ(readAll(E), mean(absd(B, R, k8), absd(A, R, k8), k8));
      EXPECT_EQ(readAll(D), absd(B, A, k8));
      expectMeans(P, f);
    }
    {
      Plane8 D(kW, kH), E(kW, kH);
      Img3 P(kW, kH);
      // The match planes have displacements of their own, separate from the ones used to read a
      // and b.
      const int madx = 1, mady = -2, mbdx = -3, mbdy = 2;
      ASSERT_EQ(vx::biPredictMatchShift3_8u(f.a, f.b, f.ref, f.ma, f.mb, kX, kY, kAdx, kAdy, kBdx, kBdy, madx, mady, mbdx,
                                            mbdy, D, E, P),
                1);
      // E compares the shifted match planes with the luma reference, while D still compares the
      // frames a and b.
      const G MA = read(f.ma, kX + madx, kY + mady, kW, kH), MB = read(f.mb, kX + mbdx, kY + mbdy, kW, kH);
      EXPECT_EQ(readAll(E), mean(absd(MB, R, k8), absd(MA, R, k8), k8));
      EXPECT_EQ(readAll(D), absd(B, A, k8));
      expectMeans(P, f);
    }
    {
      Plane8 D(kW, kH), E(kW, kH);
      Img3 P(kW, kH);
      // This variant reads the match planes at a's and b's displacements and compares them with
      // the single-plane ref1.
      ASSERT_EQ(vx::biPredictMatch3_8u(f.a, f.b, f.ref1, f.ma, f.mb, kX, kY, kAdx, kAdy, kBdx, kBdy, D, E, P), 1);
      const G R1 = read(f.ref1, kX, kY, kW, kH), MA = read(f.ma, kX + kAdx, kY + kAdy, kW, kH),
              MB = read(f.mb, kX + kBdx, kY + kBdy, kW, kH);
      EXPECT_EQ(readAll(E), mean(absd(MB, R1, k8), absd(MA, R1, k8), k8));
      EXPECT_EQ(readAll(D), absd(B, A, k8));
      expectMeans(P, f);
    }
  }
}

// One row: nothing to average with, so E = |B - R| (+) |A - R|; a bias
// above the mean reference difference contributes 0, never a negative.
TEST(BiPredict, HandCheckedEdgeCases) {
  Img3 ref(3, 1), a(3, 1), b(3, 1), P(3, 1);
  vxtest::fill(ref, [](int, int x, int) { return 100 + x; });
  vxtest::fill(a, [](int, int x, int) { return 130 + x; });
  vxtest::fill(b, [](int, int x, int) { return 90 + 3 * x; });
  Plane8 E(3, 1), S(3, 1);
  // All displacements are 0 and the origin is 0, so all three windows are the same three pixels.
  ASSERT_EQ(vx::biPredictError_8u(ref, a, b, 0, 0, 0, 0, 0, 0, E, S), 1);
  EXPECT_EQ(vxtest::samples(E), (std::vector<uint8_t>{40, 38, 36}));  // |B - R| = 10, 8, 6 plus 30
  vx::PlaneBuf<uint8_t> bias(3, 1);
  vxtest::fill(bias, [](int x, int) { return 200 + x; });
  vxtest::fill(E, [](int x, int) { return 50 + x; });
  // With bias 200..202 above the mean reference differences 20, 19 and 18, the excess is 0. The
  // means are (40 + 50) / 2 = 45, (38 + 51) / 2 = 44.5 stored as 44, and (36 + 52) / 2 = 44.
  ASSERT_EQ(vx::biPredictError3_8u(ref, a, b, 0, 0, 0, 0, 0, 0, E, bias, P), 1);
  // mean(|B - A|, E + 0): |B - A| = 40, 38, 36.
  EXPECT_EQ(vxtest::samples(E), (std::vector<uint8_t>{45, 44, 44}));
}

TEST(BiPredict, Refusals) {
  const Frames f(20);
  Plane8 E(kW, kH), D(kW, kH), S(kW, kH), small(kW - 1, kH);
  Img3 P(kW, kH), smallP(kW, kH - 1);
  // P is one row short of kH.
  EXPECT_EQ(vx::biPredict3_8u(f.ref, f.a, f.b, kX, kY, kAdx, kAdy, kBdx, kBdy, E, smallP), 0);
  // kX - 6 = -1, so a's window starts left of the frame.
  EXPECT_EQ(vx::biPredict3_8u(f.ref, f.a, f.b, kX, kY, -6, 0, 0, 0, E, P), 0);
  // b's window covers columns 9..15 of 16, touching the last column, and is accepted.
  EXPECT_EQ(vx::biPredict3_8u(f.ref, f.a, f.b, kX, kY, 0, 0, 4, 0, E, P), 1);
  // b's window covers rows 9..14, and row 14 lies past the last row of 14.
  EXPECT_EQ(vx::biPredict3_8u(f.ref, f.a, f.b, kX, kY, 0, 0, 4, 5, E, P), 0);
  // kX plus this offset exceeds the range of int, and the call must still refuse.
  EXPECT_EQ(vx::biPredict3_8u(f.ref, f.a, f.b, kX, kY, 0, 0, 2147483647, 0, E, P), 0);
  EXPECT_EQ(vx::biPredictError_8u(f.ref, f.a, f.b, kX, kY, 0, 0, 0, 0, E, small), 0);
  EXPECT_EQ(vx::biPredictError3_8u(f.ref, f.a, f.b, kX, kY, 0, 0, 0, 0, E, small, P), 0);
  EXPECT_EQ(vx::biPredictDiff3_8u(f.ref, f.a, f.b, kX, kY, 0, 0, 0, 0, D, small, P), 0);
  // kY - 5 = -1 puts the first match window above the frame.
  EXPECT_EQ(vx::biPredictMatchShift3_8u(f.a, f.b, f.ref, f.ma, f.mb, kX, kY, 0, 0, 0, 0, 0, -5, 0, 0, D, E, P), 0);
  EXPECT_EQ(vx::biPredictMatch3_8u(f.a, f.b, f.ref1, f.ma, small, kX, kY, 0, 0, 0, 0, D, E, P), 0);
}

}  // namespace
