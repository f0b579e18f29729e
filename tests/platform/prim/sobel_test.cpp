/*
 * Checks the 8-bit to 16-bit Sobel primitive, in its 3 x 3 and 5 x 5 forms, against the shared
 * brute-force reference and against hand-built expectations. runSobel asks sobelBufferSize for the
 * scratch size before each call, since sobel_8u16s takes a buffer of that size. It also prefills
 * both outputs with 7777 so unwritten pixels stand out. The tests cover the impulse response, a
 * hand-computed column image, random images of many shapes including single pixels and strips, and
 * argument refusals.
 */
#include "platform/prim/sobel.h"

#include "tests/platform/prim/sobel_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Derivs {
  std::vector<int16_t> dx, dy;
};

// The source step is w bytes and each output step is w * 2 bytes, so rows are packed.
Derivs runSobel(const std::vector<uint8_t>& img, int w, int h, prim::SobelMask mask) {
  int64_t bytes = 0;
  EXPECT_EQ(prim::sobelBufferSize({w, h}, mask, &bytes), prim::kOk);
  std::vector<unsigned char> buffer(static_cast<size_t>(bytes));
  Derivs d{std::vector<int16_t>(w * h, 7777), std::vector<int16_t>(w * h, 7777)};
  EXPECT_EQ(prim::sobel_8u16s(img.data(), w, d.dx.data(), w * 2, d.dy.data(), w * 2, {w, h}, mask, buffer.data()),
            prim::kOk);
  return d;
}

// Widening to int lets the results compare directly with the reference's int vectors.
std::vector<int> widen(const std::vector<int16_t>& v) { return std::vector<int>(v.begin(), v.end()); }

// A single lit pixel shows the taps themselves: dx at (c - i, c - j) is
// difference[i] * smoothing[j], dy there is smoothing[i] * -difference[j].
TEST(Sobel, ImpulseResponseIsTheTaps) {
  for (int a : {1, 2}) {
    SCOPED_TRACE(a);
    const int w = 9, c = 4;
    std::vector<uint8_t> img(w * w, 0);
    img[c * w + c] = 1;
    const Derivs d = runSobel(img, w, w, a == 1 ? prim::SobelMask::k3x3 : prim::SobelMask::k5x5);
    const auto& dif = ref::sobelTaps(a).difference;
    const auto& smo = ref::sobelTaps(a).smoothing;
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x) {
        // Output x sums A(x + i), so the lone pixel at c is reached through tap i = c - x.
        const int i = c - x, j = c - y;
        const bool inside = std::abs(i) <= a && std::abs(j) <= a;
        EXPECT_EQ(d.dx[y * w + x], inside ? dif[i + a] * smo[j + a] : 0) << x << "," << y;
        EXPECT_EQ(d.dy[y * w + x], inside ? smo[i + a] * -dif[j + a] : 0) << x << "," << y;
      }
  }
}

// Hand-checked: a column image 0 | 0 | 128 | 255 | 255, constant down the
// rows, so dy is 0 and dx is the row difference times the smoothing sum.
TEST(Sobel, ColumnFixtureByHand) {
  const int w = 5, h = 4;
  const uint8_t row[w] = {0, 0, 128, 255, 255};
  std::vector<uint8_t> img;
  for (int y = 0; y < h; ++y) img.insert(img.end(), row, row + w);
  const Derivs d3 = runSobel(img, w, h, prim::SobelMask::k3x3);
  // 4 * (A(x - 1) - A(x + 1)), A(-1) = A(0), A(5) = A(4).
  const int16_t e3[w] = {0, -512, -1020, -508, 0};
  const Derivs d5 = runSobel(img, w, h, prim::SobelMask::k5x5);
  // 16 * (A(x - 2) + 2 A(x - 1) - 2 A(x + 1) - A(x + 2)).
  const int16_t e5[w] = {16 * (0 + 2 * 0 - 2 * 0 - 128), 16 * (0 + 2 * 0 - 2 * 128 - 255),
                         16 * (0 + 2 * 0 - 2 * 255 - 255), 16 * (0 + 2 * 128 - 2 * 255 - 255),
                         16 * (128 + 2 * 255 - 2 * 255 - 255)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(d3.dx[y * w + x], e3[x]);
      EXPECT_EQ(d5.dx[y * w + x], e5[x]);
      EXPECT_EQ(d3.dy[y * w + x], 0);
      EXPECT_EQ(d5.dy[y * w + x], 0);
    }
}

TEST(Sobel, MatchesDirectSumWithReplicatedBorder) {
  std::mt19937 rng(7);
  // Sizes of 1 and 2 put the 5 x 5 taps past both edges at once, so border replication is
  // exercised from both sides.
  const int sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 3}, {3, 2}, {7, 5}, {33, 17}};
  for (auto& s : sizes)
    for (int a : {1, 2}) {
      const int w = s[0], h = s[1];
      SCOPED_TRACE(testing::Message() << w << "x" << h << " a=" << a);
      std::vector<uint8_t> img(w * h);
      for (auto& v : img) v = static_cast<uint8_t>(rng() % 256);
      const Derivs got = runSobel(img, w, h, a == 1 ? prim::SobelMask::k3x3 : prim::SobelMask::k5x5);
      const ref::Derivatives want = ref::sobelReference(std::vector<int>(img.begin(), img.end()), w, h, a);
      EXPECT_EQ(widen(got.dx), want.dx);
      EXPECT_EQ(widen(got.dy), want.dy);
    }
}

TEST(Sobel, RefusesBadArguments) {
  std::vector<uint8_t> img(16);
  std::vector<int16_t> dx(16), dy(16);
  std::vector<unsigned char> buffer(1024);
  int64_t bytes = 0;
  EXPECT_EQ(prim::sobelBufferSize({0, 4}, prim::SobelMask::k3x3, &bytes), prim::kSizeErr);
  // 4 and 7 are not mask values, and the tests expect kBadArgErr for them.
  EXPECT_EQ(prim::sobelBufferSize({4, 4}, static_cast<prim::SobelMask>(4), &bytes), prim::kBadArgErr);
  EXPECT_EQ(prim::sobelBufferSize({4, 4}, prim::SobelMask::k3x3, nullptr), prim::kNullPtrErr);
  EXPECT_EQ(prim::sobel_8u16s(img.data(), 4, dx.data(), 8, dy.data(), 8, {4, 4}, prim::SobelMask::k3x3, nullptr),
            prim::kNullPtrErr);
  EXPECT_EQ(prim::sobel_8u16s(img.data(), 4, dx.data(), 8, dy.data(), 8, {4, 4}, static_cast<prim::SobelMask>(7),
                              buffer.data()),
            prim::kBadArgErr);
  EXPECT_EQ(prim::sobel_8u16s(img.data(), 4, nullptr, 8, dy.data(), 8, {4, 4}, prim::SobelMask::k3x3, buffer.data()),
            prim::kNullPtrErr);
  EXPECT_EQ(prim::sobel_8u16s(img.data(), 4, dx.data(), 8, dy.data(), 8, {4, -1}, prim::SobelMask::k3x3,
                              buffer.data()),
            prim::kSizeErr);
  EXPECT_EQ(std::count(dx.begin(), dx.end(), 0), 16) << "nothing written on refusal";
}

}  // namespace
