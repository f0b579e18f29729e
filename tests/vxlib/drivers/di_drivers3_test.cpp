#include "drivers/di_drivers3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour/ycbcr_8u.h"
#include "cores/di_fields3.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;

class DeinterlaceDrivers : public kltest::LeakChecked {};

// Field time in field steps: frame f holds its earlier field at 2f and its
// later one at 2f + 1; line offsets 0 and 2 are the even rows.
int fieldTime(const vx::detail::FieldSource& s, int evenFirst) {
  const bool evenRows = s.lineOffset != 1;
  return 2 * s.frame + (evenRows == (evenFirst != 0) ? 0 : 1);
}

TEST(FieldSources, StepsAndParitiesFollowFromTheFieldTimes) {
  const int steps[9] = {0, -1, -2, -3, -4, 1, 2, 3, 4};
  for (int keepEven : {0, 1}) {
    for (int evenFirst : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "keepEven " << keepEven << " evenFirst " << evenFirst);
      vx::detail::FieldSource s[9];
      vx::detail::fieldSources(keepEven, evenFirst, s);
      EXPECT_EQ(s[0].frame, 2);
      EXPECT_EQ(s[0].lineOffset, keepEven ? 0 : 1);
      for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(fieldTime(s[i], evenFirst) - fieldTime(s[0], evenFirst), steps[i]) << i;
        // Odd steps: the missing rows' line offset (1 below even rows, 2 below odd rows).
        const int want = (steps[i] & 1) ? (keepEven ? 1 : 2) : (keepEven ? 0 : 1);
        EXPECT_EQ(s[i].lineOffset, want) << i;
      }
    }
  }
}

// ARGB frame whose pixel (x, y) has R, G, B equal to a code of (x, y), so
// the luma of a pixel tells where it came from when R = G = B.
std::vector<uint8_t> greyFrame(int w, int h, int rowBytes) {
  std::vector<uint8_t> f(size_t(rowBytes) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &f[size_t(y) * rowBytes + 4 * x];
      p[0] = 7;
      p[1] = p[2] = p[3] = uint8_t(10 * y + x);
    }
  return f;
}
// The luma of a grey pixel (the conversion has its own tests).
int greyLuma(int g) { return vx::detail::studioLuma(uint8_t(g), uint8_t(g), uint8_t(g)); }

TEST_F(DeinterlaceDrivers, LumaFieldBlockRepeatsTheNearestCopiedRowsAndColumns) {
  const int fw = 10, fh = 20, rb = 4 * fw + 8;
  const auto frame = greyFrame(fw, fh, rb);
  struct Case {
    int x0, y0, lo;
    std::vector<int> rows;  // frame row of each block row
    std::vector<int> cols;  // frame column of each block column
  };
  const Case cases[] = {
      {-3, -6, 1, {1, 1, 1, 1, 3, 5}, {0, 0, 0, 0, 1, 2, 3, 4}},
      {5, 11, 0, {11, 13, 15, 17, 19, 19}, {5, 6, 7, 8, 9, 9, 9, 9}},
      {2, 4, 2, {6, 8, 10, 12, 14, 16}, {2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " offset " << c.lo);
    PlaneBuf<uint8_t> dest(8, 6);
    vx::extractLumaFieldARGB_8u(frame.data(), rb, fw, fh, c.x0, c.y0, c.lo, dest);
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 8; ++i) ASSERT_EQ(dest.at(i, j), greyLuma(10 * c.rows[j] + c.cols[i])) << i << "," << j;
  }
}

TEST_F(DeinterlaceDrivers, ArgbWeaveWritesBothFieldsWithinTheRowLimits) {
  const int fw = 12, fh = 14, rb = 4 * fw;
  for (int parity : {0, 1}) {
    SCOPED_TRACE(parity);
    std::vector<uint8_t> out(size_t(rb) * fh, 200);
    Plane3Buf<uint8_t> kept(10, 8), missing(10, 8), scratch;
    vxtest::fill(kept, [](int k, int x, int y) { return 10 + 30 * k + x + 2 * y; });
    vxtest::fill(missing, [](int k, int x, int y) { return 110 + 30 * k + x + 2 * y; });
    // Block (3, 4, 6 x 10) from window (1, 2): rowsK = 5, cut to (14 - 4 - p - 3)/2 + 1.
    vx::weaveFieldsARGB3_8u(kept, missing, 1, 2, out.data(), rb, fw, fh, 3, 4, 6, 10, parity, 0, scratch);
    int rowsK = 5;
    if (4 + 2 * rowsK + parity - 1 > fh - 2) rowsK = (fh - 4 - parity - 3) / 2 + 1;
    int rowsM = rowsK;
    if (4 + 2 * rowsK + parity > fh - 2) rowsM = (fh - 4 - parity - 3) / 2 + 1;
    for (int y = 0; y < fh; ++y) {
      for (int x = 0; x < fw; ++x) {
        const uint8_t* p = &out[size_t(y) * rb + 4 * x];
        EXPECT_EQ(p[0], 200);
        const int r = y - 4 - parity;
        const bool col = x >= 3 && x < 9;
        for (int c = 0; c < 3; ++c) {
          int want = 200;
          if (col && r >= 0 && r % 2 == 0 && r / 2 < rowsK) want = 10 + 30 * c + (x - 3 + 1) + 2 * (r / 2 + 2);
          if (col && r >= 1 && r % 2 == 1 && r / 2 < rowsM) want = 110 + 30 * c + (x - 3 + 1) + 2 * (r / 2 + 2);
          ASSERT_EQ(p[1 + c], want) << x << "," << y << " sample " << c;
        }
      }
    }
    EXPECT_EQ(out[size_t(fh - 1) * rb + 4 * 4 + 1], 200) << "the last row is never written";
  }
}

TEST_F(DeinterlaceDrivers, RgbFieldsRoundTripThroughExtractAndWeave) {
  const int w = 9, h = 7;  // odd height: three field rows, the last frame row untouched for parity 0
  std::vector<uint8_t> frame(3 * w * h);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t((i * 29 + 5) % 256);
  Plane3Buf<uint8_t> even(w, h / 2), odd(w, h / 2), below(w, h / 2), scratch;
  vx::extractFieldRGB3_8u(frame.data(), w, h, 0, even, scratch);
  vx::extractFieldRGB3_8u(frame.data(), w, h, 1, odd, scratch);
  vx::extractFieldRGB3_8u(frame.data(), w, h, 2, below, scratch);
  std::vector<uint8_t> out(frame.size(), 0);
  vx::weaveFieldsRGB3_8u(even, odd, out.data(), w, h, 0, 1, scratch);
  for (int y = 0; y + 1 < h; ++y)
    for (int i = 0; i < 3 * w; ++i)
      ASSERT_LE(std::abs(int(out[3 * w * y + i]) - int(frame[3 * w * y + i])), 3) << y << ":" << i;
  for (int i = 0; i < 3 * w; ++i) EXPECT_EQ(out[3 * w * (h - 1) + i], 0);
  // Line offset 2 is the even rows one field row down: rows 2, 4, 6.
  for (int k = 0; k < 2; ++k)
    for (int c = 0; c < 3; ++c)
      for (int x = 0; x < w; ++x) EXPECT_EQ(below.at(c, x, k), even.at(c, x, k + 1));
  // With an even height its last row lies below the frame and repeats the row above.
  Plane3Buf<uint8_t> belowEven(w, 3);
  vx::extractFieldRGB3_8u(frame.data(), w, 6, 2, belowEven, scratch);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(belowEven.at(c, x, 1), below.at(c, x, 1));
      EXPECT_EQ(belowEven.at(c, x, 2), below.at(c, x, 1));
    }
}

// A still picture whose rows are all alike: the kept rows come back, and so
// do the missing rows inside the core's working area (32 field rows and
// columns in from the field's edges), up to the colour conversion's
// rounding.
int stillSample(int x, int c) { return 30 + (x * (23 + 11 * c) + 40 * c) % 190; }

TEST_F(DeinterlaceDrivers, FramesDriverGivesBackAStillPicture) {
  const int w = 72, h = 150;
  const float sigmas[2] = {0.f, 1.f};
  for (int keepEven : {0, 1}) {
    std::vector<std::vector<uint8_t>> frames(5, std::vector<uint8_t>(3 * w * h));
    for (auto& f : frames)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) f[3 * (w * y + x) + c] = uint8_t(stillSample(x, c));
    uint8_t* ptrs[5];
    for (int i = 0; i < 5; ++i) ptrs[i] = frames[i].data();
    ASSERT_EQ(vx::deinterlaceFramesRGB3_8u(ptrs, w, h, keepEven, 1, 6.f, 0.f, 1.f, 3, 0.5f, sigmas, 0), 1);
    const int p = keepEven ? 0 : 1, fh = h / 2;
    for (int y = 0; y < h; ++y) {
      const bool keptRow = y >= p && (y - p) % 2 == 0 && (y - p) / 2 < fh;
      const int k = (y - p - 1) / 2;
      const bool refined = !keptRow && y > p && k >= 32 && k < fh - 32;
      for (int x = 0; x < w; ++x) {
        if (!keptRow && !(refined && x >= 32 && x < w - 32)) continue;
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs(int(frames[2][3 * (w * y + x) + c]) - stillSample(x, c)), 3)
              << keepEven << " " << x << "," << y << ":" << c;
      }
    }
  }
}

TEST_F(DeinterlaceDrivers, BlockDriverGivesBackAStillPictureInsideTheBlock) {
  const int fw = 40, fh = 48, rb = 4 * fw + 4;
  std::vector<std::vector<uint8_t>> frames(5, std::vector<uint8_t>(size_t(rb) * fh, 9));
  for (auto& f : frames)
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x)
        for (int c = 0; c < 3; ++c) f[size_t(y) * rb + 4 * x + 1 + c] = uint8_t(stillSample(x, c));
  const uint8_t* ptrs[5];
  const int32_t rowBytes[5] = {rb, rb, rb, rb, rb};
  for (int i = 0; i < 5; ++i) ptrs[i] = frames[i].data();
  std::vector<uint8_t> out(size_t(rb) * fh, 0);
  ASSERT_EQ(vx::deinterlaceBlockARGB_8u(ptrs, rowBytes, 0, out.data(), rb, fw, fh, 8, 6, 20, 16, 1, 1, 6.f, 0.5f, 3,
                                        0.5f, 0),
            1);
  for (int y = 0; y < fh; ++y) {
    for (int x = 0; x < fw; ++x) {
      const uint8_t* p = &out[size_t(y) * rb + 4 * x];
      EXPECT_EQ(p[0], 0);
      const bool inside = x >= 8 && x < 28 && y >= 6 && y < 22;
      for (int c = 0; c < 3; ++c) {
        if (inside) {
          ASSERT_LE(std::abs(int(p[1 + c]) - stillSample(x, c)), 3) << x << "," << y << ":" << c;
        } else {
          ASSERT_EQ(p[1 + c], 0) << x << "," << y << ":" << c;
        }
      }
    }
  }
  // Refusals write nothing.
  std::vector<uint8_t> untouched(out.size(), 0);
  EXPECT_EQ(vx::deinterlaceBlockARGB_8u(ptrs, rowBytes, 0, untouched.data(), rb, fw, fh, fw, 0, 8, 8, 1, 1, 6.f,
                                        0.5f, 3, 0.5f, 0),
            0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(out.size(), 0));
}

TEST_F(DeinterlaceDrivers, AllocationFailuresThrowAndLeaveNothingBehind) {
  const int w = 70, h = 140;
  std::vector<std::vector<uint8_t>> frames(5, std::vector<uint8_t>(3 * w * h));
  for (auto& f : frames)
    for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t((i * 13) % 251);
  uint8_t* ptrs[5];
  for (int i = 0; i < 5; ++i) ptrs[i] = frames[i].data();
  const float sigmas[2] = {0.f, 1.f};
  EXPECT_GT(vxtest::expectEachAllocationFailureThrows(
                [&] { vx::deinterlaceFramesRGB3_8u(ptrs, w, h, 1, 1, 4.f, 0.5f, 1.f, 2, 0.5f, sigmas, 0); }),
            12);
}

}  // namespace
