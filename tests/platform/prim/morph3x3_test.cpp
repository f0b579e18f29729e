/*
 * Checks the 3 x 3 dilation and erosion for 8-bit and float data on the 3 x 2 interior of a small
 * fixed plane. Each region pixel is compared with the brute-force maximum or minimum of its
 * neighbourhood, and each outside pixel with the untouched fill.
 */
#include "platform/prim/morph3x3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A 5 x 4 source; the region is its 3 x 2 interior.
const std::vector<uint8_t> kSrc = {
    1, 2, 3, 4, 5,  //
    6, 90, 8, 9, 10,  //
    11, 12, 13, 14, 15,  //
    16, 17, 18, 0, 20,  //
};

// Folds pick over the full 3 x 3 neighbourhood without clamping. It is therefore only valid for
// interior pixels, which is all the tests ask of it.
template <class Pick>
uint8_t brute(int x, int y, Pick pick) {
  uint8_t best = kSrc[y * 5 + x];
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) best = pick(best, kSrc[(y + j) * 5 + x + i]);
  return best;
}

TEST(Morph3x3, InteriorMatchesNeighbourhoodExtremes) {
  std::vector<uint8_t> dil(5 * 4, 0), ero(5 * 4, 0);
  const prim::RoiSize roi{3, 2};
  // Offset 6 is (1, 1) in a 5-wide plane, and the step is 5 bytes.
  ASSERT_EQ(prim::dilate3x3_8u(kSrc.data() + 6, 5, dil.data() + 6, 5, roi), prim::kOk);
  ASSERT_EQ(prim::erode3x3_8u(kSrc.data() + 6, 5, ero.data() + 6, 5, roi), prim::kOk);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
      EXPECT_EQ(dil[y * 5 + x], inside ? brute(x, y, [](uint8_t a, uint8_t b) { return std::max(a, b); }) : 0);
      EXPECT_EQ(ero[y * 5 + x], inside ? brute(x, y, [](uint8_t a, uint8_t b) { return std::min(a, b); }) : 0);
    }
  // The centre neighbourhood spans rows 1 to 3 and columns 1 to 3, so it holds 90 at (1, 1) and 0
  // at (3, 3).
  EXPECT_EQ(dil[2 * 5 + 2], 90);  // reaches the bright pixel diagonally
  EXPECT_EQ(ero[2 * 5 + 2], 0);   // and the dark one diagonally
}

}  // namespace

namespace {

// The float forms against the same brute-force extremes, on a 5 x 4 plane
// with negative values and a region of its 3 x 2 interior.
TEST(Morph3x3, FloatInteriorMatchesNeighbourhoodExtremes) {
  float src[4][5], dil[4][5], ero[4][5];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // Subtracting 10.5 makes some samples negative while keeping their order, so the 8-bit
      // extremes, shifted by the same amount, stay the expected values.
      src[y][x] = static_cast<float>(kSrc[y * 5 + x]) - 10.5f;
      dil[y][x] = ero[y][x] = 99.f;
    }
  // A step of 20 bytes is one row of 5 floats.
  ASSERT_EQ(prim::dilate3x3_32f(&src[1][1], 20, &dil[1][1], 20, {3, 2}), prim::kOk);
  ASSERT_EQ(prim::erode3x3_32f(&src[1][1], 20, &ero[1][1], 20, {3, 2}), prim::kOk);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
      if (!inside) {
        EXPECT_EQ(dil[y][x], 99.f);
        EXPECT_EQ(ero[y][x], 99.f);
        continue;
      }
      EXPECT_EQ(dil[y][x], brute(x, y, [](uint8_t a, uint8_t b) { return std::max(a, b); }) - 10.5f);
      EXPECT_EQ(ero[y][x], brute(x, y, [](uint8_t a, uint8_t b) { return std::min(a, b); }) - 10.5f);
    }
  EXPECT_EQ(prim::dilate3x3_32f(nullptr, 20, &dil[1][1], 20, {3, 2}), prim::kNullPtrErr);
}

}  // namespace
