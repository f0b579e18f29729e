/*
 * Checks conversions between float and 8-bit unsigned, 16-bit unsigned and 16-bit signed samples.
 * Float to integer rounds halves to even, saturates at the target range and turns NaN into 0,
 * while integer to float is exact. Every call honours its byte steps, and null pointers, empty or
 * negative sizes and zero steps are refused with nothing written. One table of inputs drives all
 * three float-to-integer functions in a single row.
 */
#include "platform/prim/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One float input and its expected result in each of the three integer types.
struct Case {
  float in;
  int expected8u;
  int expected16u;
  int expected16s;
};

// Exact halves round to even; out-of-range values saturate; NaN becomes 0.
const Case kCases[] = {
    {0.5f, 0, 0, 0},        {1.5f, 2, 2, 2},       {2.5f, 2, 2, 2},          {3.5f, 4, 4, 4},
    {-0.5f, 0, 0, 0},       {-1.5f, 0, 0, -2},     {-2.5f, 0, 0, -2},        {254.5f, 254, 254, 254},
    {255.49f, 255, 255, 255}, {255.5f, 255, 256, 256}, {300.f, 255, 300, 300}, {-7.f, 0, 0, -7},
    {65535.5f, 255, 65535, 32767}, {1e30f, 255, 65535, 32767}, {-1e30f, 0, 0, -32768},
    {32767.5f, 255, 32768, 32767}, {-32768.5f, 0, 0, -32768}, {0.49999997f, 0, 0, 0},
};

// For example, 255.5 rounds to the even 256, which the 16-bit types keep but 8 bits saturates to
// 255. Likewise -1.5 rounds to -2, which only the signed type can hold.
TEST(Convert, FloatToIntegerRoundsHalfToEvenAndSaturates) {
  std::vector<float> src;
  for (const Case& c : kCases) src.push_back(c.in);
  // NaN and +infinity are appended after the table, so they sit at indices nan and nan + 1 below.
  src.push_back(std::numeric_limits<float>::quiet_NaN());
  src.push_back(std::numeric_limits<float>::infinity());
  const int n = static_cast<int>(src.size());
  std::vector<uint8_t> d8(n);
  std::vector<uint16_t> d16u(n);
  std::vector<int16_t> d16s(n);
  const prim::RoiSize roi{n, 1};
  // The data is a single row of n samples, so each step is n times the sample size in bytes.
  ASSERT_EQ(prim::convert_32f8u(src.data(), n * 4, d8.data(), n, roi), prim::kOk);
  ASSERT_EQ(prim::convert_32f16u(src.data(), n * 4, d16u.data(), n * 2, roi), prim::kOk);
  ASSERT_EQ(prim::convert_32f16s(src.data(), n * 4, d16s.data(), n * 2, roi), prim::kOk);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].in);
    EXPECT_EQ(d8[i], kCases[i].expected8u);
    EXPECT_EQ(d16u[i], kCases[i].expected16u);
    EXPECT_EQ(d16s[i], kCases[i].expected16s);
  }
  const size_t nan = std::size(kCases);
  EXPECT_EQ(d8[nan], 0);
  EXPECT_EQ(d16u[nan], 0);
  EXPECT_EQ(d16s[nan], 0);
  // +infinity saturates to the maximum of each type that is checked.
  EXPECT_EQ(d8[nan + 1], 255);
  EXPECT_EQ(d16s[nan + 1], 32767);
}

TEST(Convert, IntegerToFloatIsExactAndHonoursStrides) {
  // Two rows of three samples in rows of 8 bytes; padding must stay untouched.
  uint8_t src8[16] = {0, 1, 255, 9, 9, 9, 9, 9, 7, 128, 254, 9, 9, 9, 9, 9};
  float dst[2][5];
  for (auto& r : dst)
    for (float& v : r) v = -1.f;
  // The source step of 8 bytes skips the five 9s that pad each row. The destination step of 20
  // bytes is five floats, so columns 3 and 4 must keep -1.
  ASSERT_EQ(prim::convert_8u32f(src8, 8, &dst[0][0], 20, {3, 2}), prim::kOk);
  EXPECT_EQ(dst[0][0], 0.f);
  EXPECT_EQ(dst[0][2], 255.f);
  EXPECT_EQ(dst[1][1], 128.f);
  EXPECT_EQ(dst[0][3], -1.f);
  EXPECT_EQ(dst[1][4], -1.f);

  const int16_t s16[2] = {-32768, 32767};
  const uint16_t u16[2] = {0, 65535};
  float f[2];
  // The extremes of each 16-bit type must map exactly, since every 16-bit integer is representable
  // in float.
  ASSERT_EQ(prim::convert_16s32f(s16, 4, f, 8, {2, 1}), prim::kOk);
  EXPECT_EQ(f[0], -32768.f);
  EXPECT_EQ(f[1], 32767.f);
  ASSERT_EQ(prim::convert_16u32f(u16, 4, f, 8, {2, 1}), prim::kOk);
  EXPECT_EQ(f[1], 65535.f);
}

TEST(Convert, BadArgumentsAreRefusedWithoutWriting) {
  float f[4] = {1, 2, 3, 4};
  uint8_t d[4] = {9, 9, 9, 9};
  EXPECT_EQ(prim::convert_32f8u(nullptr, 16, d, 4, {4, 1}), prim::kNullPtrErr);
  EXPECT_EQ(prim::convert_32f8u(f, 16, nullptr, 4, {4, 1}), prim::kNullPtrErr);
  EXPECT_EQ(prim::convert_32f8u(f, 16, d, 4, {0, 1}), prim::kSizeErr);
  EXPECT_EQ(prim::convert_32f8u(f, 16, d, 4, {4, -1}), prim::kSizeErr);
  // A zero source step is a step error, not a size error.
  EXPECT_EQ(prim::convert_32f8u(f, 0, d, 4, {4, 1}), prim::kStepErr);
  for (uint8_t v : d) EXPECT_EQ(v, 9);
}

}  // namespace
