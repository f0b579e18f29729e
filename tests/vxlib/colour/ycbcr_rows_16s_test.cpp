/*
 * Checks argbRowToYCbCr_16s, which turns one interleaved row of signed 16-bit ARGB samples into
 * three planar YCbCr rows. It must match rgbToYCbCr_32f with span 0..32767 followed by
 * convert_32f16s, sample for sample.
 */
#include "colour/ycbcr_rows_16s.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colour/colour_convert.h"
#include "platform/prim/convert.h"

namespace {

// The one-pass rows against the plane-by-plane float conversion and the
// primitive rounding, over samples spread across the whole short range
// (negative ones included) and the extremes.
TEST(YCbCrRows16s, EqualThePlaneByPlaneConversion) {
  constexpr int32_t w = 203, h = 7;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::vector<int16_t> argb(size_t(4) * w * h);
  for (auto& v : argb) v = int16_t(any(rng));
  const int16_t extremes[] = {-32768, -1, 0, 1, 32766, 32767};
  // The first 216 pixels take every combination of the six extremes over R, G and B. They fit
  // within the 203 * 7 pixels.
  for (int i = 0; i < 6 * 6 * 6; ++i) {
    argb[4 * i + 1] = extremes[i % 6];
    argb[4 * i + 2] = extremes[(i / 6) % 6];
    argb[4 * i + 3] = extremes[i / 36];
  }
  vx::Plane3Buf<float> planes(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int k = 0; k < 3; ++k)
      for (int32_t x = 0; x < w; ++x) planes.row(k, y)[x] = float(argb[(size_t(y) * w + x) * 4 + 1 + k]);
  ASSERT_EQ(vx::rgbToYCbCr_32f(planes, 0.f, 32767.f), 1);
  std::vector<int16_t> rows[3], expected(w);
  for (auto& r : rows) r.resize(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    vx::argbRowToYCbCr_16s(argb.data() + size_t(y) * w * 4, rows[0].data() + y * w, rows[1].data() + y * w,
                           rows[2].data() + y * w, w);
    for (int k = 0; k < 3; ++k) {
      // Each float row goes through the primitive conversion. w * 2 is the byte length of a row of
      // int16_t.
      prim::convert_32f16s(planes.row(k, y), planes.step, expected.data(), w * 2, prim::RoiSize{w, 1});
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(rows[k][size_t(y) * w + x], expected[x]) << k << " " << x << "," << y;
    }
  }
}

}  // namespace
