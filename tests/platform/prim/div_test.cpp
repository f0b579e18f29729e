/*
 * Checks that div_32f_I divides each destination sample in the region, in place, by the matching
 * source sample, using separate byte steps for source and destination.
 */
#include "platform/prim/div.h"

#include <gtest/gtest.h>

namespace {

TEST(Div, DividesElementByElementInsideTheRegion) {
  float num[2][3] = {{1, 6, 9}, {8, 5, 7}};
  const float den[2][2] = {{2, 3}, {4, 1e-24f}};
  ASSERT_EQ(prim::div_32f_I(&den[0][0], 8, &num[0][0], 12, {2, 2}), prim::kOk);
  EXPECT_EQ(num[0][0], 0.5f);
  EXPECT_EQ(num[0][1], 2.f);
  EXPECT_EQ(num[1][0], 2.f);
  EXPECT_EQ(num[1][1], 5.f / 1e-24f);
  EXPECT_EQ(num[0][2], 9.f);  // outside the region
  EXPECT_EQ(prim::div_32f_I(nullptr, 8, &num[0][0], 12, {2, 2}), prim::kNullPtrErr);
}

}  // namespace
