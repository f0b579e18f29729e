/*
 * Checks that the border routines overwrite margins in place with the nearest kept pixel, against
 * a brute-force reference, for raw 8-bit, three-channel 8-bit and 32-bit integer buffers and for
 * float images restricted to their region of interest. Worked figures fix the argument orders: raw
 * forms take top, bottom, left, right, image forms left, top, right, bottom. Margins that leave no
 * kept row or column, or reach past the image, must be refused with kSizeErr.
 */
#include "klenhlib/border.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/prim/prim.h"

namespace {

// Brute-force reference: every pixel takes the kept pixel nearest to it,
// which is what rows-then-columns replication gives.
template <class T, int N>
std::vector<T> replicate(const std::vector<T>& src, int w, int h, int top, int bottom, int left, int right) {
  std::vector<T> out(src);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With h 6 and bottom 2 the kept rows are 0 to 3, so row 5 reads row 3; clamping both axes
      // equals padding rows and then columns.
      int sy = std::clamp(y, top, h - bottom - 1), sx = std::clamp(x, left, w - right - 1);
      for (int c = 0; c < N; ++c) out[(y * w + x) * N + c] = src[(sy * w + sx) * N + c];
    }
  return out;
}

template <class T, int N>
std::vector<T> pattern(int w, int h) {
  std::vector<T> v(static_cast<size_t>(w) * h * N);
  // Values stay below 251, so they fit every sample type, and neighbours differ, so a pixel taken
  // from the wrong place shows up.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<T>((i * 37 + 11) % 251);
  return v;
}

struct Margins { int top, bottom, left, right; };
const Margins kMargins[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {0, 2, 0, 1}, {2, 0, 1, 0}, {1, 2, 2, 1}};

TEST(Border, RawFormsMatchReplicateReference) {
  const int w = 7, h = 6;
  for (Margins m : kMargins) {
    SCOPED_TRACE(testing::Message() << m.top << m.bottom << m.left << m.right);
    auto g = pattern<uint8_t, 1>(w, h);
    auto want = replicate<uint8_t, 1>(g, w, h, m.top, m.bottom, m.left, m.right);
    // The stride is in bytes: w for one byte a pixel, 3w for three channels, 4w for int32.
    ASSERT_EQ(padBorder_8u(g.data(), w, w, h, m.top, m.bottom, m.left, m.right), prim::kOk);
    EXPECT_EQ(g, want);

    auto c = pattern<uint8_t, 3>(w, h);
    auto wantC = replicate<uint8_t, 3>(c, w, h, m.top, m.bottom, m.left, m.right);
    ASSERT_EQ(padBorder3_8u(c.data(), 3 * w, w, h, m.top, m.bottom, m.left, m.right), prim::kOk);
    EXPECT_EQ(c, wantC);

    auto s = pattern<int32_t, 1>(w, h);
    auto wantS = replicate<int32_t, 1>(s, w, h, m.top, m.bottom, m.left, m.right);
    ASSERT_EQ(padBorder_32s(s.data(), 4 * w, w, h, m.top, m.bottom, m.left, m.right), prim::kOk);
    EXPECT_EQ(s, wantS);
  }
}

template <class Img, int N>
void fill(Img& img, const std::vector<float>& v) {
  // Copies row by row through rowPtr because a row's stride can be wider than roiWidth samples.
  for (int y = 0; y < img.roiHeight; ++y)
    std::copy_n(v.begin() + static_cast<long>(y) * img.roiWidth * N, img.roiWidth * N, prim::rowPtr(img.roi, img.stride, y));
}
template <class Img, int N>
std::vector<float> read(const Img& img) {
  std::vector<float> v;
  for (int y = 0; y < img.roiHeight; ++y) {
    const float* r = prim::rowPtr(img.roi, img.stride, y);
    v.insert(v.end(), r, r + img.roiWidth * N);
  }
  return v;
}

TEST(Border, ImageFormsWorkOnTheRegionOfInterest) {
  for (Margins m : kMargins) {
    SCOPED_TRACE(testing::Message() << m.top << m.bottom << m.left << m.right);
    GIMG<float> img(9, 8);
    std::fill_n(img.data, 9, -5.f);  // row 0 lies outside the region below
    img.shiftROI(1, 1);
    img.roiWidth -= 1;  // a 7 x 7 region with a frame around it
    auto v = pattern<float, 1>(7, 7);
    fill<GIMG<float>, 1>(img, v);
    // The image form takes left, top, right, bottom, unlike the raw forms above.
    ASSERT_EQ(padBorder_32f(img, m.left, m.top, m.right, m.bottom), prim::kOk);
    const auto want = replicate<float, 1>(v, 7, 7, m.top, m.bottom, m.left, m.right);
    EXPECT_EQ((read<GIMG<float>, 1>(img)), want);
    // Row 0 lies outside the region, so padding must not have touched it.
    EXPECT_EQ(img.data[0], -5.f);

    IMG3<float> rgb(5, 6);
    auto c = pattern<float, 3>(5, 6);
    fill<IMG3<float>, 3>(rgb, c);
    ASSERT_EQ(padBorder3_32f(rgb, m.left, m.top, m.right, m.bottom), prim::kOk);
    const auto wantC = replicate<float, 3>(c, 5, 6, m.top, m.bottom, m.left, m.right);
    EXPECT_EQ((read<IMG3<float>, 3>(rgb)), wantC);
  }
}

TEST(Border, WorkedFigureRightTwoBottomOne) {
  GIMG<float> img(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) img.row(y)[x] = static_cast<float>(10 * y + x);
  // Left 0, top 0, right 2, bottom 1 on a 4 x 3 image: columns 2 and 3 copy column 1, and row 2
  // copies row 1.
  ASSERT_EQ(padBorder_32f(img, 0, 0, 2, 1), prim::kOk);
  const float want[3][4] = {{0, 1, 1, 1}, {10, 11, 11, 11}, {10, 11, 11, 11}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.row(y)[x], want[y][x]);
}

// Margins that leave no kept row or column: refused, image unchanged, no
// access outside the area (the sanitizers watch the reads).
TEST(Border, MarginsThatDoNotFitLeaveTheImageUnchanged) {
  const Margins bad[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 3, 3}};
  for (Margins m : bad) {
    std::vector<uint8_t> row = {1, 2, 3};  // 3 x 1
    auto before = row;
    int rc = padBorder_8u(row.data(), 3, 3, 1, m.top, m.bottom, m.left, m.right);
    // Only margins that cover every row (height 1) or all three columns are checked; margins such
    // as left 1 on the 3 x 1 row fit and may pad.
    if (m.top + m.bottom >= 1 || m.left + m.right >= 3) {
      EXPECT_EQ(rc, prim::kSizeErr);
      EXPECT_EQ(row, before);
    }
    std::vector<uint8_t> col = {1, 2, 3};  // 1 x 3
    before = col;
    rc = padBorder_8u(col.data(), 1, 1, 3, m.top, m.bottom, m.left, m.right);
    if (m.left + m.right >= 1 || m.top + m.bottom >= 3) {
      EXPECT_EQ(rc, prim::kSizeErr);
      EXPECT_EQ(col, before);
    }
  }
  // One row and one column still pad along the axis that fits.
  std::vector<uint8_t> row = {1, 2, 3, 4};
  EXPECT_EQ(padBorder_8u(row.data(), 4, 4, 1, 0, 0, 1, 1), prim::kOk);
  // Left 1 and right 1 on {1, 2, 3, 4}: the first sample takes 2 and the last takes 3.
  EXPECT_EQ(row, (std::vector<uint8_t>{2, 2, 3, 3}));
}

TEST(Border, PadOutsideRegionAndRefusalAtImageEdge) {
  GIMG<unsigned char> img(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) img.row(y)[x] = static_cast<uint8_t>(10 * y + x);
  img.shiftROI(2, 2);
  img.roiWidth = 2;
  img.roiHeight = 2;  // region is pixels (2..3, 2..3)
  // Left 1, top 2, right 2, bottom 1 fill rows 0 to 4 and columns 1 to 5 from the 2 x 2 region;
  // row 5 and column 0 keep their values.
  ASSERT_EQ(padBorderOut_8u(img, 1, 2, 2, 1), prim::kOk);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inRows = y >= 0 && y <= 4, inCols = x >= 1 && x <= 5;
      const int want = (inRows && inCols) ? 10 * std::clamp(y, 2, 3) + std::clamp(x, 2, 3) : 10 * y + x;
      EXPECT_EQ(img.row(y)[x], want) << x << "," << y;
    }
  // The region starts at column 2, so a left margin of 3 would reach column -1.
  EXPECT_EQ(padBorderOut_8u(img, 3, 0, 0, 0), prim::kSizeErr);
  // A bottom margin of 3 below rows 2 to 3 would reach row 6 of a 6-row image.
  EXPECT_EQ(padBorderOut_8u(img, 0, 0, 0, 3), prim::kSizeErr);
}

TEST(Border, CopyExtendRowsBeforeColumns) {
  GIMG<float> src(2, 2), dst(3, 3);
  src.row(0)[0] = 1, src.row(0)[1] = 2, src.row(1)[0] = 3, src.row(1)[1] = 4;
  // src goes to dst's top-left, and dst's last column and row repeat src's last ones; a 1 x 1
  // destination keeps only the top-left pixel.
  EXPECT_EQ(copyExtend_32f(src, dst), 1);
  const float want[3][3] = {{1, 2, 2}, {3, 4, 4}, {3, 4, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.row(y)[x], want[y][x]);
  GIMG<float> small(1, 1);
  EXPECT_EQ(copyExtend_32f(dst, small), 1);
  EXPECT_EQ(small.row(0)[0], 1.f);
}

}  // namespace
