/*
 * Tests addRandGauss_8u and addRandGauss_16s, which add seeded Gaussian noise to a range of
 * channels of interleaved images and saturate the result. The seed is passed by pointer and
 * advanced by each successful call. Equal seeds therefore repeat the noise, and successive calls
 * continue the sequence. The tests cover reproducibility, sample statistics, half-to-even rounding
 * at zero deviation, saturation, and refusals that leave both the image and the seed unchanged.
 */
#include "platform/prim/gauss_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A 32 x 24 image of four interleaved channels, with no padding between rows.
constexpr int kW = 32, kH = 24, kCh = 4;

template <class T>
std::vector<T> image(T v) {
  return std::vector<T>(kW * kH * kCh, v);
}

// The defaults add noise to channels 1 to 3 (first 1, count 3) and leave channel 0 alone. The step
// is in bytes, hence the factor 2 in the 16-bit overload.
prim::Status noise(std::vector<uint8_t>& img, float mean, float sd, uint32_t* seed, int first = 1, int count = 3) {
  return prim::addRandGauss_8u(img.data(), kW * kCh, {kW, kH}, kCh, first, count, mean, sd, seed);
}
prim::Status noise(std::vector<int16_t>& img, float mean, float sd, uint32_t* seed, int first = 1, int count = 3) {
  return prim::addRandGauss_16s(img.data(), kW * kCh * 2, {kW, kH}, kCh, first, count, mean, sd, seed);
}

TEST(GaussNoise, SameSeedSameNoiseAndTheSeedAdvances) {
  auto a = image<uint8_t>(128), b = a, c = a;
  uint32_t sa = 41, sb = 41, sc = 42;
  ASSERT_EQ(noise(a, 0, 12, &sa), prim::kOk);
  ASSERT_EQ(noise(b, 0, 12, &sb), prim::kOk);
  ASSERT_EQ(noise(c, 0, 12, &sc), prim::kOk);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(sa, sb);
  // A successful call must move the seed on.
  EXPECT_NE(sa, 41u);
  // The advanced seed continues with other values.
  auto again = image<uint8_t>(128), next = again;
  uint32_t s1 = 41;
  ASSERT_EQ(noise(again, 0, 12, &s1), prim::kOk);
  // s1 was advanced by the first call, so the same starting image must receive different noise.
  ASSERT_EQ(noise(next, 0, 12, &s1), prim::kOk);
  EXPECT_NE(again, next);
}

// Mean and deviation of the noisy channels of a flat image (fixed seed, so
// the figures are the same on every run); the untouched channel keeps its
// value.
template <class T>
void checkStatistics(T base, float sd) {
  auto img = image<T>(base);
  uint32_t seed = 7;
  ASSERT_EQ(noise(img, 0, sd, &seed), prim::kOk);
  double sum = 0, sq = 0;
  int n = 0;
  for (int p = 0; p < kW * kH; ++p) {
    EXPECT_EQ(img[p * kCh], base);
    for (int c = 1; c < 4; ++c) {
      const double d = double(img[p * kCh + c]) - base;
      sum += d;
      sq += d * d;
      ++n;
    }
  }
  // The population deviation is sqrt(E[d^2] - mean^2) over n = 32*24*3 = 2304 noisy samples.
  const double mean = sum / n, dev = std::sqrt(sq / n - mean * mean);
  // This allows four standard errors: for sd 10 that is 4*10/48, about 0.83.
  EXPECT_NEAR(mean, 0.0, 4 * sd / std::sqrt(double(n)));
  EXPECT_NEAR(dev, sd, 0.05 * sd + 0.3);  // +0.3: the rounding to integers
}

TEST(GaussNoise, EightBitStatistics) { checkStatistics<uint8_t>(128, 10.f); }
TEST(GaussNoise, SixteenBitStatistics) { checkStatistics<int16_t>(16000, 900.f); }

TEST(GaussNoise, MeanOnlyRoundsHalfToEven) {
  auto img = image<uint8_t>(10);
  uint32_t seed = 1;
  ASSERT_EQ(noise(img, 2.5f, 0.f, &seed), prim::kOk);  // 12.5 -> 12
  EXPECT_EQ(img[1], 12);
  ASSERT_EQ(noise(img, 1.5f, 0.f, &seed), prim::kOk);  // 13.5 -> 14
  EXPECT_EQ(img[2], 14);
  // Channel 0 lies outside the noisy range and keeps 10 through both calls.
  EXPECT_EQ(img[0], 10);
}

TEST(GaussNoise, ResultsSaturate) {
  auto hi8 = image<uint8_t>(250);
  auto hi16 = image<int16_t>(32700), lo16 = image<int16_t>(-32700);
  uint32_t s = 3;
  ASSERT_EQ(noise(hi8, 0, 60, &s), prim::kOk);
  ASSERT_EQ(noise(hi16, 0, 3000, &s), prim::kOk);
  ASSERT_EQ(noise(lo16, 0, 3000, &s), prim::kOk);
  int at255 = 0, atMax = 0, atMin = 0;
  for (int p = 0; p < kW * kH; ++p)
    for (int c = 1; c < 4; ++c) {
      const int i = p * kCh + c;
      at255 += hi8[i] == 255;
      atMax += hi16[i] == std::numeric_limits<int16_t>::max();
      atMin += lo16[i] == std::numeric_limits<int16_t>::min();
    }
  // With base 250 and sd 60, or ±32700 and sd 3000, well over 100 of the 2304 noisy samples must
  // reach the limit.
  EXPECT_GT(at255, 100);
  EXPECT_GT(atMax, 100);
  EXPECT_GT(atMin, 100);
}

TEST(GaussNoise, RefusalsChangeNothing) {
  auto img = image<uint8_t>(50);
  const auto before = img;
  uint32_t seed = 9;
  // Channels 1 to 4 run past the four channels, and a negative first channel, a zero count, a NaN
  // deviation, a null seed and a zero width are refused too.
  EXPECT_EQ(noise(img, 0, 5, &seed, 1, 4), prim::kBadArgErr);
  EXPECT_EQ(noise(img, 0, 5, &seed, -1, 2), prim::kBadArgErr);
  EXPECT_EQ(noise(img, 0, 5, &seed, 0, 0), prim::kBadArgErr);
  EXPECT_EQ(noise(img, 0, std::nanf(""), &seed), prim::kBadArgErr);
  EXPECT_EQ(noise(img, 0, 5, nullptr), prim::kNullPtrErr);
  EXPECT_EQ(prim::addRandGauss_8u(img.data(), 128, {0, 3}, 4, 1, 3, 0, 5, &seed), prim::kSizeErr);
  EXPECT_EQ(img, before);
  // Even refused calls must not advance the seed.
  EXPECT_EQ(seed, 9u);
}

}  // namespace
