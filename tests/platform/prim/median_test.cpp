/*
 * Checks the 8-bit and signed 16-bit median filters, in both the explicit-mask form and the
 * centred square or cross form, against a sort-and-pick reference. Each test builds padded images
 * and points the filter at the interior through overloaded call helpers that pick the type's entry
 * point. It then compares every pixel: those inside the region against the reference, those
 * outside against the fill value. Argument checks expect error statuses and an untouched
 * destination.
 */
#include "platform/prim/median.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using prim::MedianMask;

// An image of w x h samples with a row step of w samples.
template <class T>
struct Image {
  // Sizes are in samples. step() converts the width to bytes, so a 17-wide int16_t image has a
  // step of 34.
  int w, h;
  std::vector<T> px;
  Image(int w_, int h_, T fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  T& at(int x, int y) { return px[size_t(y) * w + x]; }
  int step() const { return w * int(sizeof(T)); }
};

// Plain reference: the mask's samples sorted, the one of rank n / 2 taken.
template <class T>
T referenceMedian(Image<T>& img, int x, int y, const std::vector<uint8_t>& mask, int mw, int mh, int ax, int ay) {
  // Only cells with a nonzero mask entry take part, read relative to the anchor: cell (i, j)
  // covers pixel (x + i - ax, y + j - ay). With an even count, rank n / 2 is the upper of the two
  // middle values, so the 2 cells {3, 8} give 8.
  std::vector<T> v;
  for (int j = 0; j < mh; ++j)
    for (int i = 0; i < mw; ++i)
      if (mask[j * mw + i]) v.push_back(img.at(x + i - ax, y + j - ay));
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Square sets every cell, while Cross sets only the centre row and column, so size 3 gives 5 cells
// and size 7 gives 13.
std::vector<uint8_t> centredMask(int size, MedianMask shape) {
  std::vector<uint8_t> m(size * size);
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) m[j * size + i] = shape == MedianMask::Square || i == size / 2 || j == size / 2;
  return m;
}

// Overloads on the element type let the template reach the 8u or 16s entry point by one name. Both
// pointers start at (x0, y0), so the filter reaches into the surrounding padding.
prim::Status call(Image<uint8_t>& s, Image<uint8_t>& d, int x0, int y0, prim::RoiSize roi, const uint8_t* m, int mw,
                  int mh, int ax, int ay) {
  return prim::filterMedian_8u(&s.at(x0, y0), s.step(), &d.at(x0, y0), d.step(), roi, m, {mw, mh}, ax, ay);
}
prim::Status call(Image<int16_t>& s, Image<int16_t>& d, int x0, int y0, prim::RoiSize roi, const uint8_t* m, int mw,
                  int mh, int ax, int ay) {
  return prim::filterMedian_16s(&s.at(x0, y0), s.step(), &d.at(x0, y0), d.step(), roi, m, {mw, mh}, ax, ay);
}
// The centred form takes its anchor from the size, so only the region origin r is passed, for both
// x and y.
prim::Status callCentred(Image<uint8_t>& s, Image<uint8_t>& d, int r, prim::RoiSize roi, int size, MedianMask shape) {
  return prim::filterMedian_8u(&s.at(r, r), s.step(), &d.at(r, r), d.step(), roi, size, shape);
}
prim::Status callCentred(Image<int16_t>& s, Image<int16_t>& d, int r, prim::RoiSize roi, int size, MedianMask shape) {
  return prim::filterMedian_16s(&s.at(r, r), s.step(), &d.at(r, r), d.step(), roi, size, shape);
}

// Random images with few distinct levels (many ties) and with the full
// range, centred squares and crosses of every odd size up to 7 and a
// lopsided mask with an off-centre anchor, against the sorting reference;
// pixels outside the region stay untouched.
template <class T>
void checkAgainstSorting(int lo, int hi) {
  // A fixed seed keeps any failing pixel reproducible.
  std::mt19937 rng(7);
  // centred chooses the entry point, and size and shape are read only for centred masks. cells, w,
  // h, ax and ay always feed the reference.
  struct Mask {
    std::vector<uint8_t> cells;
    int w, h, ax, ay;
    bool centred;
    int size;
    MedianMask shape;
  };
  std::vector<Mask> masks;
  for (int size : {1, 3, 5, 7})
    for (MedianMask shape : {MedianMask::Square, MedianMask::Cross})
      masks.push_back({centredMask(size, shape), size, size, size / 2, size / 2, true, size, shape});
  // Rows 1 1 0 0 / 1 0 1 1 with anchor (3, 1) reach 3 to the left and 1 up, which the pad of 3
  // covers.
  masks.push_back({{1, 1, 0, 0, 1, 0, 1, 1}, 4, 2, 3, 1, false, 0, MedianMask::Square});  // 5 cells, anchor (3, 1)
  masks.push_back({{1, 1}, 2, 1, 0, 0, false, 0, MedianMask::Square});                    // 2 cells: upper one
  for (int levels : {3, hi - lo + 1})
    for (const Mask& m : masks) {
      SCOPED_TRACE(testing::Message() << "mask " << m.w << "x" << m.h << " levels " << levels);
      // A pad of 3 covers the radius of the 7 x 7 masks, so the reference never indexes outside
      // the image.
      const int pad = 3, w = 17, h = 9, W = w + 2 * pad, H = h + 2 * pad;
      Image<T> src(W, H, 0), dst(W, H, T(-7));
      std::uniform_int_distribution<int> pick(0, levels - 1);
      // With 3 levels the samples are lo, lo + (hi - lo) / 2 and lo plus twice that, which is 0,
      // 127 and 254 for 8 bits; this forces many ties. Otherwise any value in [lo, hi] can occur.
      for (T& v : src.px) v = static_cast<T>(levels == 3 ? lo + pick(rng) * ((hi - lo) / 2) : lo + pick(rng));
      const prim::Status s = m.centred ? callCentred(src, dst, pad, {w, h}, m.size, m.shape)
                                       : call(src, dst, pad, pad, {w, h}, m.cells.data(), m.w, m.h, m.ax, m.ay);
      ASSERT_EQ(s, prim::kOk);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const bool inside = x >= pad && x < pad + w && y >= pad && y < pad + h;
          // Outside the region the destination must still hold the fill T(-7), showing nothing was
          // written there.
          const T want = inside ? referenceMedian(src, x, y, m.cells, m.w, m.h, m.ax, m.ay) : T(-7);
          ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
        }
    }
}

TEST(Median, EightBitAgainstSorting) { checkAgainstSorting<uint8_t>(0, 255); }
TEST(Median, SixteenBitAgainstSorting) { checkAgainstSorting<int16_t>(-32768, 32767); }

TEST(Median, HandCheckedCrossAndSquare) {
  // 3 x 3 written out; a large centre then moves the cross's median.
  Image<uint8_t> src(3, 3, 0), dst(3, 3, 0);
  // Read row by row, the image is 1 2 3 / 9 1 4 / 7 8 6, with centre value 1.
  src.px = {1, 2, 3, 9, 1, 4, 7, 8, 6};
  ASSERT_EQ(callCentred(src, dst, 1, {1, 1}, 3, MedianMask::Cross), prim::kOk);
  EXPECT_EQ(dst.at(1, 1), 4);  // cross: 2, 9, 1, 4, 8 -> 1 2 4 8 9
  ASSERT_EQ(callCentred(src, dst, 1, {1, 1}, 3, MedianMask::Square), prim::kOk);
  EXPECT_EQ(dst.at(1, 1), 4);  // square: 1 1 2 3 4 6 7 8 9
  src.at(1, 1) = 200;
  ASSERT_EQ(callCentred(src, dst, 1, {1, 1}, 3, MedianMask::Cross), prim::kOk);
  EXPECT_EQ(dst.at(1, 1), 8);  // 2 4 8 9 200
}

// Each call breaks one rule: an empty mask, an anchor beyond the mask or negative, a 16 x 16 mask,
// a zero-width region, a null mask or source, an even centred size, and a centred size of 17. The
// destination must keep its 9s through all of them.
TEST(Median, RefusalsWriteNothing) {
  Image<uint8_t> src(8, 8, 5), dst(8, 8, 9);
  const std::vector<uint8_t> none(9, 0), sq = centredMask(3, MedianMask::Square);
  const std::vector<uint8_t> big(16 * 16, 1);
  EXPECT_EQ(call(src, dst, 2, 2, {2, 2}, none.data(), 3, 3, 1, 1), prim::kBadArgErr);
  EXPECT_EQ(call(src, dst, 2, 2, {2, 2}, sq.data(), 3, 3, 3, 1), prim::kBadArgErr);
  EXPECT_EQ(call(src, dst, 2, 2, {2, 2}, sq.data(), 3, 3, 1, -1), prim::kBadArgErr);
  EXPECT_EQ(call(src, dst, 2, 2, {2, 2}, big.data(), 16, 16, 8, 8), prim::kSizeErr);
  EXPECT_EQ(call(src, dst, 2, 2, {0, 2}, sq.data(), 3, 3, 1, 1), prim::kSizeErr);
  EXPECT_EQ(call(src, dst, 2, 2, {2, 2}, nullptr, 3, 3, 1, 1), prim::kNullPtrErr);
  EXPECT_EQ(prim::filterMedian_8u(nullptr, 8, &dst.at(2, 2), 8, {2, 2}, sq.data(), {3, 3}, 1, 1), prim::kNullPtrErr);
  EXPECT_EQ(callCentred(src, dst, 2, {2, 2}, 4, MedianMask::Square), prim::kBadArgErr);
  EXPECT_EQ(callCentred(src, dst, 2, {2, 2}, 17, MedianMask::Cross), prim::kSizeErr);
  for (uint8_t v : dst.px) EXPECT_EQ(v, 9);
}

}  // namespace
