/*
 * Checks prim's 16-bit signed kernels against a reference computed in double. addAbsScale_16s adds
 * absolute values, divides by 2^shift, rounds halves to even and saturates; mulCScale_16s_I does
 * the same for an in-place multiply by a constant; convertSat_16s8u clamps to 0..255. Steps are in
 * bytes (2 per element) and regions are {width, height}. A shift outside 0..30 gives kBadArgErr, a
 * null pointer gives kNullPtrErr and an empty region gives kSizeErr, and none of these touch the
 * destination.
 */
#include "platform/prim/arith16s.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Independent rounding: the default floating-point mode rounds halves to even.
int16_t expected(double v) { return static_cast<int16_t>(std::fmin(32767, std::fmax(-32768, std::nearbyint(v)))); }

// Traced cases with shift 1: 1 gives 0.5, which rounds to 0; 3 gives 1.5, which rounds to 2; 5
// gives 2.5, which rounds to 2. Also 8176 >> 5 is 255.5, which rounds to 256; -32768 plus -32768
// saturates to 32767; and shift 30 takes 65534 down to 0.
TEST(Arith16s, AddAbsScaleRoundsHalfToEvenAndSaturates) {
  struct Case {
    int16_t a, b;
    int shift;
  } cases[] = {
      {3, -2, 0},      {-20000, 20000, 0}, {-32768, 0, 0}, {-32768, -32768, 0}, {1, 0, 1},   {3, 0, 1},
      {5, 0, 1},       {-7, 0, 1},         {8176, 0, 5},   {12240, 0, 5},       {8144, 0, 5}, {2032, 0, 5},
      {-1020, 0, 2},   {-510, -2, 2},      {24480, 24480, 5}, {-32768, 32767, 1}, {32767, 32767, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " >> " << c.shift);
    int16_t d = 0;
    ASSERT_EQ(prim::addAbsScale_16s(&c.a, 2, &c.b, 2, &d, 2, {1, 1}, c.shift), prim::kOk);
    // The reference takes abs(-32768) as 32767, the largest value an int16_t can hold.
    const double absA = c.a == -32768 ? 32767 : std::abs(c.a), absB = c.b == -32768 ? 32767 : std::abs(c.b);
    EXPECT_EQ(d, expected((absA + absB) / std::ldexp(1.0, c.shift)));
  }
}

// Traced cases: 12240 * 32 / 1024 = 382.5 rounds to 382; -5 / 2 = -2.5 rounds to -2; -32768 * 255
// / 128 = -65280 saturates to -32768; 32767 * 255 saturates to 32767.
TEST(Arith16s, MulCScaleRoundsHalfToEvenAndSaturates) {
  struct Case {
    int16_t x, value;
    int shift;
  } cases[] = {
      {1020, 32, 7}, {12240, 32, 10}, {3, 1, 1},      {5, 1, 1},    {-3, 1, 1}, {-5, 1, 1}, {32767, 255, 0},
      {-32768, 255, 7}, {100, 0, 3},  {32767, 32767, 30}, {255, 255, 8}, {7, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " * " << c.value << " >> " << c.shift);
    int16_t d = c.x;
    ASSERT_EQ(prim::mulCScale_16s_I(c.value, c.shift, &d, 2, {1, 1}), prim::kOk);
    EXPECT_EQ(d, expected(static_cast<double>(c.x) * c.value / std::ldexp(1.0, c.shift)));
  }
}

TEST(Arith16s, ScaledResultsMatchIndependentRoundingOverManyValues) {
  // A fixed seed makes any failing value reproducible.
  std::mt19937 rng(17);
  const int n = 4096;
  std::vector<int16_t> a(n), b(n);
  for (int i = 0; i < n; ++i) {
    a[i] = static_cast<int16_t>(rng());
    // The first eight b values are -32768, to exercise the abs edge; the rest stay within
    // -1000..1000.
    b[i] = static_cast<int16_t>(i < 8 ? -32768 : static_cast<int>(rng() % 2001) - 1000);
  }
  for (int shift : {0, 1, 2, 5, 7, 10, 15, 30}) {
    SCOPED_TRACE(shift);
    std::vector<int16_t> d(n);
    // The region is a single row of n elements, so the step is 2 * n bytes.
    ASSERT_EQ(prim::addAbsScale_16s(a.data(), 2 * n, b.data(), 2 * n, d.data(), 2 * n, {n, 1}, shift), prim::kOk);
    for (int value : {-32768, -255, -1, 3, 32, 255, 32767}) {
      // Each constant works on a fresh copy, because the multiply overwrites its input.
      std::vector<int16_t> m = a;
      ASSERT_EQ(prim::mulCScale_16s_I(static_cast<int16_t>(value), shift, m.data(), 2 * n, {n, 1}), prim::kOk);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(m[i], expected(static_cast<double>(a[i]) * value / std::ldexp(1.0, shift))) << a[i] << " * " << value;
    }
    for (int i = 0; i < n; ++i) {
      const double absA = a[i] == -32768 ? 32767 : std::abs(a[i]), absB = b[i] == -32768 ? 32767 : std::abs(b[i]);
      ASSERT_EQ(d[i], expected((absA + absB) / std::ldexp(1.0, shift))) << a[i] << " " << b[i];
    }
  }
}

TEST(Arith16s, ConvertSaturatesToBytes) {
  const std::vector<int16_t> src = {-32768, -1, 0, 1, 254, 255, 256, 32767};
  std::vector<uint8_t> dst(src.size());
  const int n = static_cast<int>(src.size());
  ASSERT_EQ(prim::convertSat_16s8u(src.data(), 2 * n, dst.data(), n, {n, 1}), prim::kOk);
  EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0, 1, 254, 255, 255, 255}));
}

TEST(Arith16s, HonoursStridesAndRefusesBadArguments) {
  // Two rows of two in rows of three elements; the third stays untouched.
  int16_t a[6] = {-4, 6, 99, 10, -12, 99};
  int16_t b[6] = {2, 2, 99, 0, 1, 99};
  int16_t d[6] = {0, 0, 55, 0, 0, 55};
  // The step of 6 bytes is three elements. Row 0 gives (4 + 2) / 2 = 3 and (6 + 2) / 2 = 4; row 1
  // gives (10 + 0) / 2 = 5 and (12 + 1) / 2 = 6.5, which rounds to 6.
  ASSERT_EQ(prim::addAbsScale_16s(a, 6, b, 6, d, 6, {2, 2}, 1), prim::kOk);
  EXPECT_EQ(std::vector<int16_t>(d, d + 6), (std::vector<int16_t>{3, 4, 55, 5, 6, 55}));
  EXPECT_EQ(prim::addAbsScale_16s(a, 6, b, 6, d, 6, {2, 2}, 31), prim::kBadArgErr);
  EXPECT_EQ(prim::addAbsScale_16s(a, 6, b, 6, d, 6, {2, 2}, -1), prim::kBadArgErr);
  EXPECT_EQ(prim::mulCScale_16s_I(2, 31, d, 6, {2, 2}), prim::kBadArgErr);
  EXPECT_EQ(prim::addAbsScale_16s(nullptr, 6, b, 6, d, 6, {2, 2}, 1), prim::kNullPtrErr);
  EXPECT_EQ(prim::convertSat_16s8u(a, 6, nullptr, 3, {2, 2}), prim::kNullPtrErr);
  // A width of 0 is refused with kSizeErr before any pixel is touched.
  EXPECT_EQ(prim::mulCScale_16s_I(2, 1, d, 6, {0, 2}), prim::kSizeErr);
  // None of the refused calls above changed d.
  EXPECT_EQ(std::vector<int16_t>(d, d + 6), (std::vector<int16_t>{3, 4, 55, 5, 6, 55}));
}

}  // namespace
