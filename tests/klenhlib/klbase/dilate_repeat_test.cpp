/*
 * Checks dilate3x3Repeat_8u against a reference step repeated count times on sparse random images,
 * and checks the cases it refuses or leaves alone. Each step takes the 3 x 3 maximum over the
 * interior from the values before the step, then rebuilds the one-pixel frame from the new
 * interior. A return of 1 means the image was processed or there was nothing to do; 0 means
 * refused. The region of interest must be whole on entry and must stay whole afterwards.
 */
#include "klenhlib/klbase/dilate_repeat.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/klenhlib/dravel_reference.h"

namespace {

using ref::Plane8;
using DilateRepeat = kltest::LeakChecked;

// One step: the interior takes the 3 x 3 maximum of the values before the
// step, then the frame copies its inner neighbours (rows first, then columns).
Plane8 step(const Plane8& p) {
  // Starting from a copy keeps every frame cell at its old value until the frame passes overwrite
  // it.
  Plane8 out = p;
  for (int y = 1; y < p.h - 1; ++y)
    for (int x = 1; x < p.w - 1; ++x) {
      // 0 is a valid floor for the maximum because 8-bit levels are never negative.
      int m = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) m = std::max(m, p.at(x + i, y + j));
      out.at(x, y) = m;
    }
  // Rows go first, so the column pass then copies corners from cells the row pass already set: (0,
  // 0) ends up equal to interior (1, 1).
  for (int x = 0; x < p.w; ++x) {
    out.at(x, 0) = out.at(x, 1);
    out.at(x, p.h - 1) = out.at(x, p.h - 2);
  }
  for (int y = 0; y < p.h; ++y) {
    out.at(0, y) = out.at(1, y);
    out.at(p.w - 1, y) = out.at(p.w - 2, y);
  }
  return out;
}

TEST_F(DilateRepeat, RepeatsTheStepCountTimes) {
  std::mt19937 rng(8);
  const int sizes[][2] = {{3, 3}, {3, 8}, {10, 7}};
  for (auto& s : sizes)
    for (int count : {1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " count " << count);
      Plane8 in{s[0], s[1], std::vector<int>(s[0] * s[1])};
      // About one pixel in five is non-zero, so the growth of maxima over several steps stays
      // visible.
      for (int& v : in.v) v = rng() % 5 == 0 ? static_cast<int>(rng() % 256) : 0;
      GIMG<unsigned char> img(s[0], s[1]);
      ref::fill8(img, in);
      EXPECT_EQ(dilate3x3Repeat_8u(img, count), 1);
      Plane8 want = in;
      for (int k = 0; k < count; ++k) want = step(want);
      EXPECT_EQ(ref::read8(img).v, want.v);
      EXPECT_EQ(img.roi, img.data);
      EXPECT_EQ(img.roiWidth, img.width);
      EXPECT_EQ(img.roiHeight, img.height);
    }
}

TEST_F(DilateRepeat, NothingToDoOrRefused) {
  const Plane8 in{4, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  GIMG<unsigned char> img(4, 4);
  ref::fill8(img, in);
  EXPECT_EQ(dilate3x3Repeat_8u(img, 0), 1);
  EXPECT_EQ(dilate3x3Repeat_8u(img, -2), 1);
  img.shiftROI(1, 1);
  EXPECT_EQ(dilate3x3Repeat_8u(img, 1), 0) << "region of interest not whole";
  img.resetROI();
  EXPECT_EQ(ref::read8(img).v, in.v);
  // No interior to dilate.
  for (auto [w, h] : {std::pair<int, int>{2, 5}, {5, 2}, {1, 1}}) {
    // A side shorter than 3 leaves no interior pixel, so the call returns 0 and the uniform 7s
    // stay as they were.
    GIMG<unsigned char> thin(w, h);
    ref::fill8(thin, Plane8{w, h, std::vector<int>(w * h, 7)});
    EXPECT_EQ(dilate3x3Repeat_8u(thin, 3), 0);
    EXPECT_EQ(ref::read8(thin).v, std::vector<int>(w * h, 7));
  }
}

}  // namespace
