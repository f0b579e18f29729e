/*
 * Checks 8-bit and 16-bit resizing by block averaging (Super) and by a Lanczos kernel against a
 * double-precision brute force built from the weight definitions. run first queries resizeWorkSize
 * and passes a float buffer of that size, so that query must come before resize_8u or resize_16u.
 * Other tests cover exact block averages, copying at equal size, flat images, saturation of
 * ringing, and refusals that leave the destination untouched.
 */
#include "platform/prim/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using prim::ResizeKind;

// Sizes are in samples, the step in bytes.
template <class T>
struct Image {
  int w, h;
  std::vector<T> px;
  Image(int w_, int h_, T fill = 0) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  T& at(int x, int y) { return px[size_t(y) * w + x]; }
  int step() const { return w * int(sizeof(T)); }
};

template <class T>
prim::Status run(Image<T>& s, Image<T>& d, ResizeKind kind) {
  prim::RoiSize ws{};
  // Any nonzero status from the size query is returned without resizing.
  if (prim::Status st = prim::resizeWorkSize({s.w, s.h}, {d.w, d.h}, kind, &ws)) return st;
  // The work step in bytes is four times the width in floats.
  std::vector<float> work(size_t(ws.width) * ws.height);
  if constexpr (sizeof(T) == 1)
    return prim::resize_8u(s.px.data(), s.step(), {s.w, s.h}, d.px.data(), d.step(), {d.w, d.h}, kind, work.data(),
                           ws.width * 4);
  else
    return prim::resize_16u(s.px.data(), s.step(), {s.w, s.h}, d.px.data(), d.step(), {d.w, d.h}, kind, work.data(),
                            ws.width * 4);
}

// The weight of source position t for destination pixel i of one axis, from
// the definitions (not normalised).
double rawWeight(ResizeKind kind, int src, int dst, int i, int t) {
  const double r = double(src) / dst;
  if (kind == ResizeKind::Super) {
    // The weight is the overlap of destination pixel i's span [i r, (i + 1) r) with source cell
    // [t, t + 1). For 9 -> 4, r = 2.25 and i = 1 covers 2.25..4.5, giving cells 2, 3 and 4 the
    // weights 0.75, 1 and 0.5.
    const double lo = std::max(i * r, double(t)), hi = std::min((i + 1) * r, t + 1.0);
    return hi > lo ? hi - lo : 0.0;
  }
  // (i + 0.5) r - 0.5 maps the destination pixel centre into source coordinates. When shrinking,
  // the kernel is widened by r, and only |u| < 3 falls inside the sinc(u) sinc(u / 3) window.
  const double stretch = std::max(1.0, r), u = (t - ((i + 0.5) * r - 0.5)) / stretch;
  if (std::fabs(u) >= 3) return 0.0;
  auto sinc = [](double v) { return v == 0 ? 1.0 : std::sin(M_PI * v) / (M_PI * v); };
  return sinc(u) * sinc(u / 3);
}

// Brute force: every source position that any tap could reach (edges
// clamped), both axes at once, in double.
template <class T>
Image<T> reference(Image<T>& s, int dw, int dh, ResizeKind kind, double maxValue) {
  Image<T> out(dw, dh);
  // The reach is generous for the cases below. For 13 -> 1 it is 4 * (13 + 2) = 60 positions on
  // either side, while the widened Lanczos kernel needs fewer than 39.
  const int reachX = 4 * (s.w / dw + 2), reachY = 4 * (s.h / dh + 2);
  for (int j = 0; j < dh; ++j)
    for (int i = 0; i < dw; ++i) {
      double sum = 0, norm = 0;
      for (int ty = -reachY; ty < s.h + reachY; ++ty) {
        const double wy = rawWeight(kind, s.h, dh, j, ty);
        if (wy == 0) continue;
        for (int tx = -reachX; tx < s.w + reachX; ++tx) {
          const double wx = rawWeight(kind, s.w, dw, i, tx);
          if (wx == 0) continue;
          // Positions beyond the edges read the clamped edge sample and still add their weight.
          sum += wx * wy * s.at(std::clamp(tx, 0, s.w - 1), std::clamp(ty, 0, s.h - 1));
          norm += wx * wy;
        }
      }
      // Dividing by the weight sum normalises. nearbyint rounds halves to even under the default
      // rounding mode.
      out.at(i, j) = static_cast<T>(std::nearbyint(std::clamp(sum / norm, 0.0, maxValue)));
    }
  return out;
}

struct Case {
  int sw, sh, dw, dh;
  ResizeKind kind;
};
// The cases mix shrinking and enlarging, one axis each way, a 1 x 1 source and a 1 x 1
// destination.
const Case kCases[] = {
    {9, 7, 4, 3, ResizeKind::Super},      {10, 10, 4, 4, ResizeKind::Super},  {13, 3, 1, 1, ResizeKind::Super},
    {10, 10, 4, 10, ResizeKind::Lanczos}, {5, 4, 11, 9, ResizeKind::Lanczos}, {13, 3, 1, 1, ResizeKind::Lanczos},
    {1, 1, 3, 2, ResizeKind::Lanczos},    {6, 8, 17, 3, ResizeKind::Lanczos}, {4, 4, 9, 9, ResizeKind::Super},
};

template <class T>
void checkAgainstReference(int maxValue) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(0, maxValue);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " kind " << int(c.kind));
    Image<T> s(c.sw, c.sh), d(c.dw, c.dh);
    for (T& v : s.px) v = static_cast<T>(pick(rng));
    ASSERT_EQ(run(s, d, c.kind), prim::kOk);
    Image<T> want = reference(s, c.dw, c.dh, c.kind, maxValue);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) EXPECT_NEAR(d.at(x, y), want.at(x, y), 1) << x << "," << y;
  }
}

TEST(Resize, EightBitAgainstBruteForce) { checkAgainstReference<uint8_t>(255); }
TEST(Resize, SixteenBitAgainstBruteForce) { checkAgainstReference<uint16_t>(65535); }

TEST(Resize, SuperSamplingAveragesBlocks) {
  Image<uint8_t> s(4, 2), d(2, 1);
  s.px = {10, 20, 30, 41, 50, 60, 70, 80};
  ASSERT_EQ(run(s, d, ResizeKind::Super), prim::kOk);
  EXPECT_EQ(d.at(0, 0), 35);  // (10 + 20 + 50 + 60) / 4
  // (30 + 41 + 70 + 80) / 4 = 55.25, rounded to 55.
  EXPECT_EQ(d.at(1, 0), 55);  // 55.25
  s.px = {10, 15, 0, 0, 10, 15, 0, 0};
  ASSERT_EQ(run(s, d, ResizeKind::Super), prim::kOk);
  EXPECT_EQ(d.at(0, 0), 12);  // 12.5 rounds to even
}

TEST(Resize, SameSizeLanczosCopiesAndFlatStaysFlat) {
  std::mt19937 rng(5);
  Image<uint16_t> s(7, 6), d(7, 6);
  for (uint16_t& v : s.px) v = static_cast<uint16_t>(rng() % 65536);
  ASSERT_EQ(run(s, d, ResizeKind::Lanczos), prim::kOk);
  // An exact copy is expected at equal size: u is then a whole number, and there every tap but the
  // centre weighs zero.
  EXPECT_EQ(d.px, s.px);
  // Each case's sizes are run with both kinds, not only its own, and 77 must come out of
  // normalisation exactly.
  for (ResizeKind kind : {ResizeKind::Super, ResizeKind::Lanczos})
    for (const Case& c : kCases) {
      Image<uint8_t> f(c.sw, c.sh, 77), out(c.dw, c.dh);
      ASSERT_EQ(run(f, out, kind), prim::kOk);
      for (uint8_t v : out.px) EXPECT_EQ(v, 77);
    }
}

TEST(Resize, LanczosOvershootSaturates) {
  // A hard step rings on both sides: the overshoot is cut at the type's limits.
  Image<uint8_t> s(8, 1), d(24, 1);
  for (int x = 0; x < 8; ++x) s.at(x, 0) = x < 4 ? 0 : 255;
  // Upscaling by 3 puts samples right beside the 0 | 255 step, where the kernel rings past both
  // limits.
  ASSERT_EQ(run(s, d, ResizeKind::Lanczos), prim::kOk);
  Image<uint8_t> want = reference(s, 24, 1, ResizeKind::Lanczos, 255);
  EXPECT_EQ(d.px, want.px);
  EXPECT_EQ(*std::min_element(d.px.begin(), d.px.end()), 0);
  EXPECT_EQ(*std::max_element(d.px.begin(), d.px.end()), 255);
}

TEST(Resize, RefusalsWriteNothing) {
  Image<uint8_t> s(4, 4, 1), d(2, 2, 9);
  prim::RoiSize ws{-1, -1};
  EXPECT_EQ(prim::resizeWorkSize({0, 4}, {2, 2}, ResizeKind::Super, &ws), prim::kSizeErr);
  // A refused query sets the reported size to zero.
  EXPECT_EQ(ws.width, 0);
  EXPECT_EQ(ws.height, 0);
  EXPECT_EQ(prim::resizeWorkSize({4, 4}, {2, -1}, ResizeKind::Lanczos, &ws), prim::kSizeErr);
  EXPECT_EQ(prim::resizeWorkSize({4, 4}, {2, 2}, ResizeKind::Lanczos, nullptr), prim::kNullPtrErr);
  // Sizes of 1 << 30 are refused as too large.
  EXPECT_EQ(prim::resizeWorkSize({1 << 30, 4}, {1 << 30, 2}, ResizeKind::Lanczos, &ws), prim::kSizeErr);
  ASSERT_EQ(prim::resizeWorkSize({4, 4}, {2, 2}, ResizeKind::Super, &ws), prim::kOk);
  std::vector<float> work(size_t(ws.width) * ws.height);
  const int wstep = ws.width * 4;
  const ResizeKind k = ResizeKind::Super;
  EXPECT_EQ(prim::resize_8u(nullptr, 4, {4, 4}, d.px.data(), 2, {2, 2}, k, work.data(), wstep), prim::kNullPtrErr);
  EXPECT_EQ(prim::resize_8u(s.px.data(), 4, {4, 4}, d.px.data(), 2, {2, 2}, k, nullptr, wstep), prim::kNullPtrErr);
  // Steps smaller than a row of the given width are refused: 3 bytes for a 4-wide source, 1 byte
  // for a 2-wide destination, and one byte short for the work buffer.
  EXPECT_EQ(prim::resize_8u(s.px.data(), 3, {4, 4}, d.px.data(), 2, {2, 2}, k, work.data(), wstep), prim::kStepErr);
  EXPECT_EQ(prim::resize_8u(s.px.data(), 4, {4, 4}, d.px.data(), 1, {2, 2}, k, work.data(), wstep), prim::kStepErr);
  EXPECT_EQ(prim::resize_8u(s.px.data(), 4, {4, 4}, d.px.data(), 2, {2, 2}, k, work.data(), wstep - 1), prim::kStepErr);
  EXPECT_EQ(prim::resize_8u(s.px.data(), 4, {4, 4}, d.px.data(), 2, {2, 0}, k, work.data(), wstep), prim::kSizeErr);
  for (uint8_t v : d.px) EXPECT_EQ(v, 9);
}

}  // namespace
