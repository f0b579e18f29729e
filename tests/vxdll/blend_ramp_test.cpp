#include "vxdll/blend_ramp.h"

#include <gtest/gtest.h>

#include "tests/vxdll/entry_testing.h"

namespace {

TEST(BlendRamp, ShortOverlapsUseTheFixedTables) {
  EXPECT_TRUE(blendRamp(0).empty());
  EXPECT_TRUE(blendRamp(-3).empty());
  EXPECT_EQ(blendRamp(1), (std::vector<float>{0.5f}));
  // The single-precision decimals, not 1/3 and 2/3.
  EXPECT_EQ(blendRamp(2), (std::vector<float>{0.33333f, 0.66667f}));
  EXPECT_NE(blendRamp(2)[0], 1.0f / 3.0f);
  EXPECT_EQ(blendRamp(3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
}

TEST(BlendRamp, LongerOverlapsFollowTheCumulativeBlackmanWindow) {
  for (int n : {4, 5, 6, 17, 64, 320, 382, 1280}) {
    SCOPED_TRACE(n);
    const std::vector<float> w = blendRamp(n);
    const std::vector<double> ref = entrytest::referenceRamp(n);
    ASSERT_EQ(static_cast<int>(w.size()), n);
    EXPECT_EQ(w.front(), 0.0f);  // the first shared sample keeps the old content
    EXPECT_EQ(w.back(), 1.0f);   // the last takes the new
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(w[k], ref[k], 2e-6) << k;
      if (k > 0) {
        EXPECT_GE(w[k], w[k - 1]) << k;
      }
    }
    // The window is symmetric, so w[k] + w[n - 1 - k] exceeds 1 by exactly
    // the window's own increment at k.
    for (int k = 1; k < n; ++k) EXPECT_NEAR(w[k] + w[n - 1 - k], 1.0 + (ref[k] - ref[k - 1]), 1e-5) << k;
  }
}

}  // namespace
