/*
 * Checks 8-bit dilation and erosion by a grey-valued int32 mask against a brute-force version that
 * replicates the border and saturates to 0..255. run embeds the image in padded rows so that stray
 * writes show. The tests feed it Gaussian-like radial masks, symmetric rows that fall away from
 * the anchor column, and arbitrary masks over many image sizes. The last test checks argument
 * refusals and, through the heap fault hooks, that failed allocations are reported and leave no
 * live blocks.
 */
#include "platform/prim/morph_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/prim/alloc.h"

namespace {

// Values are offsets added to the source pixel before the maximum or minimum is taken; ax, ay is
// the anchor cell.
struct Mask {
  int w, h, ax, ay;
  std::vector<int32_t> v;
};

std::vector<uint8_t> bruteForce(const std::vector<uint8_t>& img, int w, int h, const Mask& m, bool dilate) {
  std::vector<uint8_t> out(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // int64 keeps pixel plus offset exact even for offsets far beyond ±255.
      int64_t best = dilate ? INT64_MIN : INT64_MAX;
      for (int j = 0; j < m.h; ++j)
        for (int i = 0; i < m.w; ++i) {
          // Clamping the coordinates replicates the border row and column.
          const int sx = std::clamp(x + i - m.ax, 0, w - 1), sy = std::clamp(y + j - m.ay, 0, h - 1);
          const int64_t t = static_cast<int64_t>(img[sy * w + sx]) + m.v[j * m.w + i];
          best = dilate ? std::max(best, t) : std::min(best, t);
        }
      // For example, 200 + 100 saturates to 255 and 10 - 50 to 0.
      out[y * w + x] = static_cast<uint8_t>(std::clamp<int64_t>(best, 0, 255));
    }
  return out;
}

std::vector<uint8_t> run(const std::vector<uint8_t>& img, int w, int h, const Mask& m, bool dilate) {
  // Rows padded beyond the width to catch writes past the region.
  const int step = w + 3;
  std::vector<uint8_t> src(step * h, 0), dst(step * h, 99);
  for (int y = 0; y < h; ++y) std::copy(img.begin() + y * w, img.begin() + (y + 1) * w, src.begin() + y * step);
  const prim::Status s = dilate ? prim::dilateMask_8u(src.data(), step, dst.data(), step, {w, h}, m.v.data(),
                                                      {m.w, m.h}, m.ax, m.ay)
                                : prim::erodeMask_8u(src.data(), step, dst.data(), step, {w, h}, m.v.data(),
                                                     {m.w, m.h}, m.ax, m.ay);
  EXPECT_EQ(s, prim::kOk);
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y) {
    out.insert(out.end(), dst.begin() + y * step, dst.begin() + y * step + w);
    for (int x = w; x < step; ++x) EXPECT_EQ(dst[y * step + x], 99) << "written past the region";
  }
  return out;
}

// Radially falling (or, negated, rising) masks like the Gaussian ones:
// trunc((exp(-d2 / (2 s)) - 1) * 255), with a plateau of equal values far out.
Mask radial(int r, double s, int sign) {
  // The anchor is the centre. For s = 0.4, a neighbour at d2 = 1 gives (exp(-1.25) - 1) * 255 ≈
  // -181.9, truncated to -181. The centre is 0.
  Mask m{2 * r + 1, 2 * r + 1, r, r, {}};
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      m.v.push_back(static_cast<int32_t>((std::exp(-(i * i + j * j) / (2 * s)) - 1) * 255 * sign));
  return m;
}

std::vector<uint8_t> randomImage(std::mt19937& rng, int w, int h, bool sparse) {
  std::vector<uint8_t> img(w * h);
  // A sparse image has about one random pixel in nine on a zero background; the Gaussian test uses
  // these for dilation.
  for (auto& v : img) v = static_cast<uint8_t>(sparse ? (rng() % 9 == 0 ? rng() % 256 : 0) : rng() % 256);
  return img;
}

TEST(MorphMask, GaussianLikeMasksMatchBruteForce) {
  std::mt19937 rng(11);
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {13, 7}, {40, 31}};
  for (auto& sz : sizes)
    for (int r : {1, 3, 7, 12})
      for (double s : {0.4, 2.0, 10.0})
        for (bool dilate : {true, false}) {
          SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " r=" << r << " s=" << s << " dilate=" << dilate);
          const Mask m = radial(r, s, dilate ? 1 : -1);
          const auto img = randomImage(rng, sz[0], sz[1], dilate);
          EXPECT_EQ(run(img, sz[0], sz[1], m, dilate), bruteForce(img, sz[0], sz[1], m, dilate));
        }
}

TEST(MorphMask, RowMonotoneMasksOfAnyRowContentMatchBruteForce) {
  // Symmetric rows that fall away from the anchor column, but with rows of
  // unrelated content, repeated rows, values beyond +-255, a mask taller than
  // wide and an anchor row off the centre: the fast path still applies.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    // rx is 0..4, so masks are up to 9 wide. mh is up to 9, so masks are often taller than wide.
    const int rx = static_cast<int>(rng() % 5), mh = 1 + static_cast<int>(rng() % 9);
    Mask m{2 * rx + 1, mh, rx, static_cast<int>(rng() % mh), std::vector<int32_t>((2 * rx + 1) * mh)};
    std::vector<int32_t> prev;
    for (int j = 0; j < mh; ++j) {
      std::vector<int32_t> half(rx + 1);
      int32_t v = static_cast<int32_t>(rng() % 700) - 350;
      for (int i = 0; i <= rx; ++i) {
        half[i] = v;
        // Each step outward subtracts 0..59 (0 in about a third of cases), so every half-row is
        // non-increasing from the anchor column.
        v -= static_cast<int32_t>(rng() % 3 == 0 ? 0 : rng() % 60);
      }
      // About a third of the rows after the first copy the previous one, giving repeated rows.
      if (j > 0 && rng() % 3 == 0) half = prev;
      prev = half;
      // Mirroring half about rx makes each row symmetric around the anchor column.
      for (int i = -rx; i <= rx; ++i) m.v[j * m.w + i + rx] = half[std::abs(i)];
    }
    const int w = 1 + static_cast<int>(rng() % 20), h = 1 + static_cast<int>(rng() % 20);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const auto img = randomImage(rng, w, h, false);
    EXPECT_EQ(run(img, w, h, m, true), bruteForce(img, w, h, m, true));
    Mask e = m;
    // Negating the mask turns falling rows into rising ones, the erosion counterpart.
    for (auto& v : e.v) v = -v;
    EXPECT_EQ(run(img, w, h, e, false), bruteForce(img, w, h, e, false));
  }
}

TEST(MorphMask, ArbitraryMasksMatchBruteForce) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 40; ++trial) {
    const int mw = 1 + static_cast<int>(rng() % 6), mh = 1 + static_cast<int>(rng() % 6);
    Mask m{mw, mh, static_cast<int>(rng() % mw), static_cast<int>(rng() % mh), {}};
    // Offsets of -400..399 with no structure and any anchor.
    for (int k = 0; k < mw * mh; ++k) m.v.push_back(static_cast<int32_t>(rng() % 800) - 400);
    const int w = 1 + static_cast<int>(rng() % 15), h = 1 + static_cast<int>(rng() % 15);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    const auto img = randomImage(rng, w, h, false);
    for (bool dilate : {true, false}) EXPECT_EQ(run(img, w, h, m, dilate), bruteForce(img, w, h, m, dilate));
  }
}

TEST(MorphMask, FlatMaskIsARunningExtremum) {
  // A flat 1 x 3 mask by hand: max / min of the pixel and its two
  // horizontal neighbours, border replicated.
  const std::vector<uint8_t> img = {5, 1, 9, 2, 2};
  // With anchor (1, 0), each output covers x - 1 .. x + 1. At x = 0 the border is replicated, so
  // it dilates over 5, 5, 1 to 5; at x = 3 it dilates over 9, 2, 2 to 9.
  const Mask m{3, 1, 1, 0, {0, 0, 0}};
  EXPECT_EQ(run(img, 5, 1, m, true), (std::vector<uint8_t>{5, 9, 9, 9, 2}));
  EXPECT_EQ(run(img, 5, 1, m, false), (std::vector<uint8_t>{1, 1, 1, 2, 2}));
}

TEST(MorphMask, RefusesBadArgumentsAndReportsAllocationFailure) {
  std::vector<uint8_t> src(16, 1), dst(16, 7);
  const std::vector<int32_t> mask(9, 0);
  EXPECT_EQ(prim::dilateMask_8u(src.data(), 4, dst.data(), 4, {4, 4}, nullptr, {3, 3}, 1, 1), prim::kNullPtrErr);
  EXPECT_EQ(prim::dilateMask_8u(src.data(), 4, dst.data(), 4, {4, 4}, mask.data(), {0, 3}, 0, 1), prim::kSizeErr);
  EXPECT_EQ(prim::dilateMask_8u(src.data(), 4, dst.data(), 4, {4, 4}, mask.data(), {3, 3}, 3, 1), prim::kBadArgErr);
  EXPECT_EQ(prim::erodeMask_8u(src.data(), 4, dst.data(), 4, {4, 4}, mask.data(), {3, 3}, 1, -1), prim::kBadArgErr);
  // Using the same buffer for source and destination is refused.
  EXPECT_EQ(prim::dilateMask_8u(src.data(), 4, src.data(), 4, {4, 4}, mask.data(), {3, 3}, 1, 1), prim::kBadArgErr);
  EXPECT_EQ(prim::dilateMask_8u(src.data(), 4, dst.data(), 4, {0, 4}, mask.data(), {3, 3}, 1, 1), prim::kSizeErr);
  // None of the refusals above may touch dst.
  EXPECT_EQ(dst, std::vector<uint8_t>(16, 7));
  const long heap0 = prim::fault::liveHeapBlocks();
  // The fast path makes three blocks (row groups, terms, rows), the general
  // path one; whichever fails, the result says so and nothing leaks.
  for (long first = 1; first <= 4; ++first) {
    SCOPED_TRACE(first);
    // The hook is re-armed before each call, because the expectations depend on which allocation
    // fails; reset clears it once both calls are done.
    prim::fault::failHeapAllocations(first, 1);
    EXPECT_EQ(prim::dilateMask_8u(src.data(), 4, dst.data(), 4, {4, 4}, mask.data(), {3, 3}, 1, 1),
              first <= 3 ? prim::kMemAllocErr : prim::kOk);
    prim::fault::failHeapAllocations(first, 1);
    EXPECT_EQ(prim::erodeMask_8u(src.data(), 4, dst.data(), 4, {4, 4}, mask.data(), {3, 3}, 0, 0),
              first <= 1 ? prim::kMemAllocErr : prim::kOk);
    prim::fault::reset();
  }
  // Leak check covering all the refusals and injected failures.
  EXPECT_EQ(prim::fault::liveHeapBlocks(), heap0);
}

}  // namespace
