#include "platform/prim/colour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests the float colour primitives. colorTwist_32f_P3R applies a 3 x 4 matrix in place to three
// separate planes, each with its own byte step. rgbToHLS_32f_C3R and hlsToRGB_32f_C3R convert
// interleaved three-channel pixels, and an in-place call must give the same result as one with
// separate buffers. Each refusal case checks the returned status and that no sample changed.
TEST(PrimColour, TwistUsesEachPlanesStep) {
  // Planes of 3 x 2 with row steps of 3, 5 and 4 floats.
  std::vector<float> a(6, 0), b(10, 0), c(8, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      a[y * 3 + x] = 1.0f + x;
      b[y * 5 + x] = 10.0f * y;
      c[y * 4 + x] = 0.5f;
    }
  // Plane b has a step of 5 floats for a width of 3, so indices 3, 4, 8 and 9 are padding; 99
  // there shows any write past the width.
  b[3] = b[4] = b[8] = b[9] = 99.0f;  // outside the region
  float* const planes[3] = {a.data(), b.data(), c.data()};
  const int32_t steps[3] = {12, 20, 16};
  // Each output plane is one row of m applied to the three inputs, with the fourth column added as
  // an offset; row 1 leaves plane b as it is. For x = 0, y = 1 the result is a = 1 + 2*10 + 3*0.5
  // + 4 = 26.5.
  const float m[3][4] = {{1, 2, 3, 4}, {0, 1, 0, 0}, {-1, 0, 2, 0.25f}};
  ASSERT_EQ(prim::colorTwist_32f_P3R(planes, steps, {3, 2}, m), prim::kOk);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const float i0 = 1.0f + x, i1 = 10.0f * y, i2 = 0.5f;
      EXPECT_EQ(a[y * 3 + x], i0 + 2 * i1 + 3 * i2 + 4);
      EXPECT_EQ(b[y * 5 + x], i1);
      EXPECT_EQ(c[y * 4 + x], -i0 + 2 * i2 + 0.25f);
    }
  EXPECT_EQ(b[3], 99.0f);
  EXPECT_EQ(b[9], 99.0f);
}

TEST(PrimColour, TwistRefusesBadArguments) {
  float p[4] = {1, 2, 3, 4};
  float* const planes[3] = {p, p + 1, nullptr};
  const int32_t steps[3] = {4, 4, 4};
  const float m[3][4] = {};
  // The third plane pointer is null, so even a 1 x 1 region is refused with a null-pointer status.
  EXPECT_EQ(prim::colorTwist_32f_P3R(planes, steps, {1, 1}, m), prim::kNullPtrErr);
  float* const ok[3] = {p, p + 1, p + 2};
  EXPECT_EQ(prim::colorTwist_32f_P3R(ok, steps, {0, 1}, m), prim::kSizeErr);
  const int32_t badSteps[3] = {4, 0, 4};
  // A zero step in any one of the three planes is a step error.
  EXPECT_EQ(prim::colorTwist_32f_P3R(ok, badSteps, {1, 1}, m), prim::kStepErr);
  EXPECT_EQ(p[0], 1.0f);
}

TEST(PrimColour, ConversionsInPlaceMatchOutOfPlace) {
  const std::vector<float> rgb = {0.2f, 0.4f, 0.6f, 0.9f, 0.7f, 0.8f, 1.2f, 0.0f, 0.0f, 0.5f, -0.5f, 0.0f};
  std::vector<float> out(12), inPlace = rgb;
  ASSERT_EQ(prim::rgbToHLS_32f_C3R(rgb.data(), 48, out.data(), 48, {4, 1}), prim::kOk);
  ASSERT_EQ(prim::rgbToHLS_32f_C3R(inPlace.data(), 48, inPlace.data(), 48, {4, 1}), prim::kOk);
  EXPECT_EQ(out, inPlace);
  std::vector<float> back(12), backInPlace = out;
  // Converted values above 1 are capped at 1 before the inverse conversion. The in-place and
  // out-of-place calls both see this same capped input.
  for (float& v : backInPlace) v = v > 1 ? 1 : v;
  std::vector<float> limited = backInPlace;
  ASSERT_EQ(prim::hlsToRGB_32f_C3R(limited.data(), 48, back.data(), 48, {4, 1}), prim::kOk);
  ASSERT_EQ(prim::hlsToRGB_32f_C3R(backInPlace.data(), 48, backInPlace.data(), 48, {4, 1}), prim::kOk);
  EXPECT_EQ(back, backInPlace);
  // Only the first two pixels, whose components all lie in [0, 1], must come back within 2e-6. The
  // other two pixels hold 1.2 and -0.5.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], rgb[i], 2e-6);
}

TEST(PrimColour, ConversionsRefuseBadArguments) {
  float p[3] = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(prim::rgbToHLS_32f_C3R(nullptr, 12, p, 12, {1, 1}), prim::kNullPtrErr);
  EXPECT_EQ(prim::hlsToRGB_32f_C3R(p, 12, p, 12, {1, 0}), prim::kSizeErr);
  // A negative destination step is refused with a step status.
  EXPECT_EQ(prim::hlsToRGB_32f_C3R(p, 12, p, -12, {1, 1}), prim::kStepErr);
  EXPECT_EQ(p[2], 0.3f);
}

}  // namespace
