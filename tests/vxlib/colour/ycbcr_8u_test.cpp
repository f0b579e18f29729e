/*
 * Checks the 8-bit YCbCr conversions on every byte triple in both directions. Each output is
 * compared with the studio-range formulas, evaluated in float one pixel at a time and rounded with
 * the primitive saturating round. Converting into the input planes themselves must give the same
 * bytes as converting into separate ones.
 */
#include "colour/ycbcr_8u.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/prim/convert.h"

namespace {

using vx::detail::ConstPlanes8;
using vx::detail::Planes8;

// Each float result is rounded and saturated to 0..255 by the primitive, as the conversions are
// expected to.
uint8_t round8(float v) { return prim::saturateRound<uint8_t>(v, 0.f, 255.f); }

// Every byte triple in both directions against the formulas evaluated one
// pixel at a time, in rows of 256 (vector lanes and whole rows), also in
// place.
TEST(YCbCr8u, EveryTripleMatchesTheFormulas) {
  constexpr int32_t n = 256;
  std::vector<uint8_t> a(n * n), b(n * n), c(n * n), o0(n * n), o1(n * n), o2(n * n);
  const prim::RoiSize roi{n, n};
  for (int first = 0; first < 256; ++first) {
    for (int i = 0; i < n * n; ++i) {
      a[i] = uint8_t(first);
      // i >> 8 and i & 255 give all 65536 pairs for the second and third bytes. With 256 values of
      // the first byte this covers all 2^24 triples.
      b[i] = uint8_t(i >> 8);
      c[i] = uint8_t(i & 255);
    }
    const ConstPlanes8 in{{a.data(), b.data(), c.data()}, {n, n, n}};
    const Planes8 out{{o0.data(), o1.data(), o2.data()}, {n, n, n}};
    vx::detail::rgbToYCbCr_8u(in, out, roi);
    for (int i = 0; i < n * n; ++i) {
      const float r = a[i], g = b[i], bl = c[i];
      ASSERT_EQ(o0[i], round8(0.257f * r + 0.504f * g + 0.098f * bl + 16.f)) << first << " " << i;
      ASSERT_EQ(o1[i], round8(-0.148f * r - 0.291f * g + 0.439f * bl + 128.f)) << first << " " << i;
      ASSERT_EQ(o2[i], round8(0.439f * r - 0.368f * g - 0.071f * bl + 128.f)) << first << " " << i;
    }
    // The same planes are read again, this time as Y, Cb and Cr.
    vx::detail::ycbcrToRGB_8u(in, out, roi);
    for (int i = 0; i < n * n; ++i) {
      const float fy = float(a[i]) - 16.f, fb = float(b[i]) - 128.f, fr = float(c[i]) - 128.f;
      const float ly = 1.164f * fy;
      ASSERT_EQ(o0[i], round8(ly + 1.596f * fr)) << first << " " << i;
      ASSERT_EQ(o1[i], round8(ly - 0.813f * fr - 0.392f * fb)) << first << " " << i;
      ASSERT_EQ(o2[i], round8(ly + 2.017f * fb)) << first << " " << i;
    }
  }
  // In place gives what the separate outputs gave.
  const ConstPlanes8 in{{a.data(), b.data(), c.data()}, {n, n, n}};
  vx::detail::rgbToYCbCr_8u(in, Planes8{{o0.data(), o1.data(), o2.data()}, {n, n, n}}, roi);
  // After the loop a, b and c hold the last pass's inputs. They are converted once into separate
  // outputs and once onto themselves.
  vx::detail::rgbToYCbCr_8u(in, Planes8{{a.data(), b.data(), c.data()}, {n, n, n}}, roi);
  EXPECT_EQ(a, o0);
  EXPECT_EQ(b, o1);
  EXPECT_EQ(c, o2);
}

}  // namespace
