/*
 * Tests prim's image arithmetic. Covered: shiftRoundHalfEven, saturating 8-bit operations with
 * constants and images, scaled 8-bit multiplies checked exhaustively against double rounding,
 * additive alpha composition, float arithmetic with min and max, comparison masks and masked
 * copies, and argument checks. Regions are {width, height} and steps are in bytes. Most tests
 * leave padding past the region width to show it is not written, and for the 8-bit min and max,
 * not read.
 */
#include "platform/prim/arith.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using prim::RoiSize;

TEST(ShiftRoundHalfEven, RoundsHalvesToEven) {
  struct Case {
    int64_t v;
    int shift;
    int64_t want;
  };
  const Case cases[] = {
      {24, 4, 2},   // 1.5 -> 2
      {40, 4, 2},   // 2.5 -> 2
      {41, 4, 3},   // 2.5625 -> 3
      {39, 4, 2},   // 2.4375 -> 2
      {-24, 4, -2}, // -1.5 -> -2
      {-40, 4, -2}, // -2.5 -> -2
      {-41, 4, -3},
      {7, 0, 7},
      {255 * 255, 8, 254},  // 254.00390625
      {128, 8, 0},          // 0.5 -> 0
      {384, 8, 2},          // 1.5 -> 2
  };
  // shiftRoundHalfEven divides by 2^shift with halves going to the even neighbour; for example -41
  // >> 4 is -2.5625, which rounds away from zero to -3.
  for (const Case& c : cases) EXPECT_EQ(prim::shiftRoundHalfEven(c.v, c.shift), c.want) << c.v << " >> " << c.shift;
}

TEST(Arith8u, SaturatingConstantsAndImages) {
  // Two rows of three pixels with a padded step of 4 bytes: the padding must
  // never be touched.
  std::vector<uint8_t> a = {10, 200, 255, 99, 0, 128, 5, 99};
  // With three pixels per 4-byte row, bytes 3 and 7 are padding and must keep their value of 99.
  const RoiSize roi{3, 2};
  // 200 + 60 and 255 + 60 clamp to 255, while 0 + 60 gives 60.
  ASSERT_EQ(prim::addC_8u_I(60, a.data(), 4, roi), prim::kOk);
  EXPECT_EQ(a, (std::vector<uint8_t>{70, 255, 255, 99, 60, 188, 65, 99}));
  // 60 - 65 clamps to 0 instead of wrapping round to 251.
  ASSERT_EQ(prim::subC_8u_I(65, a.data(), 4, roi), prim::kOk);
  EXPECT_EQ(a, (std::vector<uint8_t>{5, 190, 190, 99, 0, 123, 0, 99}));
  // subCRev computes the constant minus the pixel: 150 - 5 = 145, 150 - 190 clamps to 0, and 150 -
  // 123 = 27.
  ASSERT_EQ(prim::subCRev_8u_I(150, a.data(), 4, roi), prim::kOk);
  EXPECT_EQ(a, (std::vector<uint8_t>{145, 0, 0, 99, 150, 27, 150, 99}));

  std::vector<uint8_t> b = {100, 1, 0, 7, 200, 20, 150, 7};
  // In place, the first image is taken from the second: 145 - 100 = 45, 27 - 20 = 7, and 150 - 200
  // clamps to 0.
  ASSERT_EQ(prim::sub_8u_I(b.data(), 4, a.data(), 4, roi), prim::kOk);  // a - b
  EXPECT_EQ(a, (std::vector<uint8_t>{45, 0, 0, 99, 0, 7, 0, 99}));
  std::vector<uint8_t> d(8, 42);
  // In the three-image form the result is the first operand minus the second, for example 20 - 7 =
  // 13. The padding bytes of d keep their value of 42.
  ASSERT_EQ(prim::sub_8u(b.data(), 4, a.data(), 4, d.data(), 4, roi), prim::kOk);  // b - a
  EXPECT_EQ(d, (std::vector<uint8_t>{55, 1, 0, 42, 200, 13, 150, 42}));

  uint8_t mn = 0, mx = 0;
  // The region of b holds 100, 1, 0, 200, 20 and 150, so the minimum is 0 and the maximum is 200.
  ASSERT_EQ(prim::min_8u(b.data(), 4, roi, &mn), prim::kOk);
  ASSERT_EQ(prim::max_8u(b.data(), 4, roi, &mx), prim::kOk);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 200);  // the padding byte 7 is not part of the region either way
}

TEST(Arith8u, ScaledMultipliesRoundHalfToEven) {
  // x * 31 / 16: 1 -> 1.9375 -> 2; 8 -> 15.5 -> 16; 24 -> 46.5 -> 46; 200 -> 387.5 -> 255.
  std::vector<uint8_t> a = {1, 8, 24, 200};
  ASSERT_EQ(prim::mulCScale_8u_I(31, 4, a.data(), 4, RoiSize{4, 1}), prim::kOk);
  EXPECT_EQ(a, (std::vector<uint8_t>{2, 16, 46, 255}));
  // A full line of 255 times a mask of 255 over 256 gives 254.
  std::vector<uint8_t> x = {255, 255, 128, 1}, m = {255, 0, 255, 128};
  ASSERT_EQ(prim::mulScale_8u_I(m.data(), 4, x.data(), 4, 8, RoiSize{4, 1}), prim::kOk);
  EXPECT_EQ(x, (std::vector<uint8_t>{254, 0, 128, 0}));  // 127.5 -> 128, 0.5 -> 0
  // A negative shift is refused.
  EXPECT_EQ(prim::mulCScale_8u_I(2, -1, a.data(), 4, RoiSize{4, 1}), prim::kBadArgErr);
}

// Every pair of 8-bit operands at every accepted shift, against rounding
// done in double (exact here; the default mode rounds halves to even).
TEST(Arith8u, ScaledMultipliesRoundEveryInputExactly) {
  const int n = 256;
  // Both operands are non-negative and the product is at most 65025, so the value in double is
  // exact and only the upper clamp to 255 is needed.
  auto want = [](int product, int shift) {
    return static_cast<int>(std::fmin(255.0, std::nearbyint(std::ldexp(static_cast<double>(product), -shift))));
  };
  // Image form: row y of the region multiplied by the source row of y's.
  std::vector<uint8_t> levels(n * n), rows(n * n);
  // Each row of levels runs 0..255 and row y of rows is all y, so pixel (x, y) of the product must
  // be want(x * y).
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      levels[y * n + x] = static_cast<uint8_t>(x);
      rows[y * n + x] = static_cast<uint8_t>(y);
    }
  // Shifts 0 through 30 are the whole accepted range; 31 is checked below as refused.
  for (int shift = 0; shift <= 30; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<uint8_t> d = levels;
    ASSERT_EQ(prim::mulScale_8u_I(rows.data(), n, d.data(), n, shift, RoiSize{n, n}), prim::kOk);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) ASSERT_EQ(d[y * n + x], want(x * y, shift)) << x << " * " << y;
    // Constant form: every constant against every level.
    for (int v = 0; v < n; ++v) {
      // A single row holding the levels 0..255.
      std::vector<uint8_t> c(levels.begin(), levels.begin() + n);
      ASSERT_EQ(prim::mulCScale_8u_I(static_cast<uint8_t>(v), shift, c.data(), n, RoiSize{n, 1}), prim::kOk);
      for (int x = 0; x < n; ++x) ASSERT_EQ(c[x], want(x * v, shift)) << x << " * " << v;
    }
  }
  // Odd widths in padded rows: the pixels past the region stay as they are.
  for (int shift : {0, 5, 8, 13}) {
    SCOPED_TRACE(shift);
    std::vector<uint8_t> d = levels, c = levels;
    // The region is 253 by 7, so columns 253 to 255 and rows 7 onward must keep their level x.
    ASSERT_EQ(prim::mulScale_8u_I(rows.data(), n, d.data(), n, shift, RoiSize{n - 3, 7}), prim::kOk);
    ASSERT_EQ(prim::mulCScale_8u_I(201, shift, c.data(), n, RoiSize{n - 3, 7}), prim::kOk);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const bool inside = x < n - 3 && y < 7;
        ASSERT_EQ(d[y * n + x], inside ? want(x * y, shift) : x) << x << "," << y;
        ASSERT_EQ(c[y * n + x], inside ? want(x * 201, shift) : x) << x << "," << y;
      }
  }
  std::vector<uint8_t> d = levels;
  EXPECT_EQ(prim::mulScale_8u_I(rows.data(), n, d.data(), n, 31, RoiSize{n, n}), prim::kBadArgErr);
  EXPECT_EQ(prim::mulCScale_8u_I(3, 31, d.data(), n, RoiSize{n, n}), prim::kBadArgErr);
  // The refused calls left every pixel untouched.
  EXPECT_EQ(d, levels);
}

TEST(Arith8u, AdditiveAlphaComposition) {
  // div(x) = (x + (x >> 8) + 1) >> 8, worked out by hand.
  auto div = [](int x) { return (x + (x >> 8) + 1) >> 8; };
  std::vector<uint8_t> t = {255, 100, 0, 200}, u = {255, 50, 255, 255}, d(4, 0);
  const uint8_t a = 76;
  // The source weights 179 and 76 add up to 255.
  ASSERT_EQ(prim::alphaCompCPlus_8u(t.data(), 4, 255 - a, u.data(), 4, a, d.data(), 4, RoiSize{4, 1}), prim::kOk);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i], std::min(255, div(t[i] * (255 - a)) + div(u[i] * a))) << i;
  // Full-intensity inputs give 179 + 76 = 255 exactly, with no need for the clamp.
  EXPECT_EQ(d[0], 255);
}

TEST(Arith32f, ConstantsAndImages) {
  std::vector<float> p = {0.5f, -2.0f, 3.0f, 9.0f};
  // A step of 16 bytes holds four floats, but the region is three wide, so 9.0 lies outside it.
  const RoiSize roi{3, 1};
  ASSERT_EQ(prim::mulC_32f_I(2.0f, p.data(), 16, roi), prim::kOk);
  EXPECT_EQ(p, (std::vector<float>{1.0f, -4.0f, 6.0f, 9.0f}));
  ASSERT_EQ(prim::addC_32f_I(1.0f, p.data(), 16, roi), prim::kOk);
  ASSERT_EQ(prim::subC_32f_I(0.5f, p.data(), 16, roi), prim::kOk);
  EXPECT_EQ(p, (std::vector<float>{1.5f, -3.5f, 6.5f, 9.0f}));
  // subCRev computes 1 - p: 1 - 1.5 = -0.5, 1 + 3.5 = 4.5 and 1 - 6.5 = -5.5.
  ASSERT_EQ(prim::subCRev_32f_I(1.0f, p.data(), 16, roi), prim::kOk);
  EXPECT_EQ(p, (std::vector<float>{-0.5f, 4.5f, -5.5f, 9.0f}));
  ASSERT_EQ(prim::abs_32f_I(p.data(), 16, roi), prim::kOk);
  EXPECT_EQ(p, (std::vector<float>{0.5f, 4.5f, 5.5f, 9.0f}));

  std::vector<float> q = {2.0f, 0.5f, -1.0f, 100.0f};
  // 0.5 * 2 = 1, 4.5 * 0.5 = 2.25 and 5.5 * -1 = -5.5.
  ASSERT_EQ(prim::mul_32f_I(q.data(), 16, p.data(), 16, roi), prim::kOk);
  EXPECT_EQ(p, (std::vector<float>{1.0f, 2.25f, -5.5f, 9.0f}));
  ASSERT_EQ(prim::add_32f_I(q.data(), 16, p.data(), 16, roi), prim::kOk);
  // Adding q and then taking it away restores p exactly, since every intermediate value is exactly
  // representable in float.
  ASSERT_EQ(prim::sub_32f_I(q.data(), 16, p.data(), 16, roi), prim::kOk);
  EXPECT_EQ(p, (std::vector<float>{1.0f, 2.25f, -5.5f, 9.0f}));

  float mn = 0, mx = 0;
  ASSERT_EQ(prim::min_32f(p.data(), 16, roi, &mn), prim::kOk);
  ASSERT_EQ(prim::max_32f(p.data(), 16, roi, &mx), prim::kOk);
  EXPECT_EQ(mn, -5.5f);
  EXPECT_EQ(mx, 2.25f);  // 9.0 lies outside the region
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> n = {nan, 3.0f, nan, -1.0f};
  // The NaN elements are passed over, so the maximum is 3.0 rather than NaN.
  ASSERT_EQ(prim::max_32f(n.data(), 16, RoiSize{4, 1}, &mx), prim::kOk);
  EXPECT_EQ(mx, 3.0f);
}

TEST(Compare, MasksAndMaskedCopies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> a = {1.0f, 2.0f, 3.0f, nan}, b = {2.0f, 2.0f, 2.0f, 0.0f};
  // The mask starts at 7, so the check shows every byte is set to 0 or 255.
  std::vector<uint8_t> m(4, 7);
  // A comparison with NaN is false, so the last mask byte is 0.
  ASSERT_EQ(prim::compare_32f(a.data(), 16, b.data(), 16, m.data(), 4, RoiSize{4, 1}, prim::Cmp::Greater), prim::kOk);
  EXPECT_EQ(m, (std::vector<uint8_t>{0, 0, 255, 0}));
  ASSERT_EQ(prim::compareC_32f(a.data(), 16, 2.0f, m.data(), 4, RoiSize{4, 1}, prim::Cmp::Less), prim::kOk);
  EXPECT_EQ(m, (std::vector<uint8_t>{255, 0, 0, 0}));
  // Only mask byte 0 is set, so a[0] takes b[0] and a[2] keeps 3.
  ASSERT_EQ(prim::copyMasked_32f(b.data(), 16, a.data(), 16, RoiSize{4, 1}, m.data(), 4), prim::kOk);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_EQ(a[2], 3.0f);

  std::vector<uint8_t> x = {5, 9, 1}, y = {5, 3, 2}, mk(3);
  // Only 9 > 3 holds, so only mask byte 1 is 255.
  ASSERT_EQ(prim::compare_8u(x.data(), 3, y.data(), 3, mk.data(), 3, RoiSize{3, 1}, prim::Cmp::Greater), prim::kOk);
  EXPECT_EQ(mk, (std::vector<uint8_t>{0, 255, 0}));
  // x[1] takes y[1] = 3; the other bytes stay as they were.
  ASSERT_EQ(prim::copyMasked_8u(y.data(), 3, x.data(), 3, RoiSize{3, 1}, mk.data(), 3), prim::kOk);
  EXPECT_EQ(x, (std::vector<uint8_t>{5, 3, 1}));
}

TEST(Arith, RefusesBadArguments) {
  uint8_t v = 0;
  float f = 0;
  EXPECT_EQ(prim::addC_8u_I(1, nullptr, 4, RoiSize{1, 1}), prim::kNullPtrErr);
  // A width of 0 gives kSizeErr.
  EXPECT_EQ(prim::addC_8u_I(1, &v, 4, RoiSize{0, 1}), prim::kSizeErr);
  // A step of 0 gives kStepErr.
  EXPECT_EQ(prim::mulC_32f_I(1, &f, 0, RoiSize{1, 1}), prim::kStepErr);
  EXPECT_EQ(prim::min_8u(&v, 4, RoiSize{1, 1}, nullptr), prim::kNullPtrErr);
}

}  // namespace
