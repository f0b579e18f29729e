#include "colour/float_shorts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/prim/convert.h"

namespace {

// Against the image primitive it stands in for: ties, the range's edges,
// NaN and infinities, and a spread of values across and beyond the range,
// in rows long enough for the vector lanes and their tails.
TEST(FloatsToShorts, EqualsThePrimitiveConversion) {
  std::vector<float> values = {0.f,      -0.f,      0.5f,     -0.5f,    1.5f,     2.5f,     -1.5f,    -2.5f,
                               0.49999997f, 32766.5f, 32767.f, 32767.4f, 32767.5f, 32768.f,  40000.f, -32767.5f,
                               -32768.f, -32768.5f, -32769.f, 1e9f,     -1e9f,    1e-40f,   -1e-40f,
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> spread(-40000.f, 40000.f);
  for (int i = 0; i < 5000; ++i) values.push_back(spread(rng));
  for (int i = -40; i <= 40; ++i) values.push_back(float(i) + 0.5f);
  const int32_t w = 37, h = int32_t((values.size() + w - 1) / w);
  values.resize(size_t(w) * h, 3.25f);
  std::vector<int16_t> got(values.size()), expected(values.size());
  const vx::RoiSize roi{w, h};
  vx::floatsToShorts(values.data(), w * 4, got.data(), w * 2, roi);
  ASSERT_EQ(prim::convert_32f16s(values.data(), w * 4, expected.data(), w * 2, roi), prim::kOk);
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(got[i], expected[i]) << values[i];
}

}  // namespace
