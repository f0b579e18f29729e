#include "platform/prim/canny.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs the detector on derivatives given as rows of dx and dy; returns the
// map as rows of '#' (edge) and '.' (none).
std::vector<std::string> canny(const std::vector<std::vector<int>>& dx, const std::vector<std::vector<int>>& dy,
                               float low, float high) {
  const int h = static_cast<int>(dx.size()), w = static_cast<int>(dx[0].size());
  std::vector<int16_t> gx, gy;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      gx.push_back(static_cast<int16_t>(dx[y][x]));
      gy.push_back(static_cast<int16_t>(dy[y][x]));
    }
  int64_t bytes = 0;
  EXPECT_EQ(prim::cannyBufferSize({w, h}, &bytes), prim::kOk);
  std::vector<unsigned char> buffer(static_cast<size_t>(bytes));
  std::vector<uint8_t> out(w * h, 77);
  EXPECT_EQ(prim::canny_16s8u(gx.data(), w * 2, gy.data(), w * 2, out.data(), w, {w, h}, low, high, buffer.data()),
            prim::kOk);
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string r;
    for (int x = 0; x < w; ++x) {
      EXPECT_TRUE(out[y * w + x] == 0 || out[y * w + x] == 255);
      r += out[y * w + x] == 255 ? '#' : '.';
    }
    rows.push_back(r);
  }
  return rows;
}

std::vector<std::vector<int>> zeros(int w, int h) { return std::vector<std::vector<int>>(h, std::vector<int>(w, 0)); }

std::vector<std::vector<int>> transpose(const std::vector<std::vector<int>>& m) {
  std::vector<std::vector<int>> t(m[0].size(), std::vector<int>(m.size()));
  for (size_t y = 0; y < m.size(); ++y)
    for (size_t x = 0; x < m[0].size(); ++x) t[x][y] = m[y][x];
  return t;
}

TEST(Canny, UniquePeakAcrossAColumnGivesOneLine) {
  // The 3 x 3 derivatives of the column fixture 0 | 128 | 255.
  auto dx = zeros(5, 3);
  for (auto& r : dx) r = {0, -512, -1020, -508, 0};
  EXPECT_EQ(canny(dx, zeros(5, 3), 4, 8), (std::vector<std::string>{"..#..", "..#..", "..#.."}));
}

TEST(Canny, TieKeepsTheFirstPixelInRasterOrder) {
  // Two equal maxima side by side (a bare step): only the left one survives;
  // the same pattern down a column keeps the upper one.
  auto dx = zeros(4, 1);
  dx[0] = {0, 100, 100, 0};
  EXPECT_EQ(canny(dx, zeros(4, 1), 10, 20), (std::vector<std::string>{".#.."}));
  const auto dyCol = transpose(dx);
  EXPECT_EQ(canny(zeros(1, 4), dyCol, 10, 20), (std::vector<std::string>{".", "#", ".", "."}));
}

TEST(Canny, ThresholdsAreStrict) {
  struct Case {
    int m;
    float low, high;
    bool edge;
  } cases[] = {
      {50, 50, 60, false},  // not above low: no candidate
      {50, 40, 50, false},  // not above high: weak, and nothing strong to join
      {50, 40, 49.5f, true},
      {50, -1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    auto dx = zeros(3, 1);
    dx[0][1] = -c.m;
    EXPECT_EQ(canny(dx, zeros(3, 1), c.low, c.high)[0][1] == '#', c.edge);
  }
}

TEST(Canny, DirectionPicksTheNeighboursToCompare) {
  // The centre has magnitude 100; one pair of neighbours is given 150 (which
  // suppresses the centre only when the direction compares with them).
  struct Case {
    int gx, gy;
    int ax, ay, bx, by;  // the neighbour pair along the gradient, relative
  } cases[] = {
      {100, 0, -1, 0, 1, 0},     {100, 41, -1, 0, 1, 0},  // |dy| < 0.41421356 |dx|: horizontal
      {0, 100, 0, -1, 0, 1},     {41, 100, 0, -1, 0, 1},  // |dy| > 2.41421356 |dx|: vertical
      {100, 42, 1, -1, -1, 1},   {42, 100, 1, -1, -1, 1},  // same signs: (x + 1, y - 1) / (x - 1, y + 1)
      {-50, -50, 1, -1, -1, 1},
      {50, -50, -1, -1, 1, 1},   {-50, 50, -1, -1, 1, 1},  // opposite signs: the other diagonal
  };
  const int pairs[][4] = {{-1, 0, 1, 0}, {0, -1, 0, 1}, {1, -1, -1, 1}, {-1, -1, 1, 1}};
  for (const Case& c : cases) {
    for (const auto& p : pairs) {
      SCOPED_TRACE(testing::Message() << c.gx << "," << c.gy << " pair " << p[0] << "," << p[1]);
      auto dx = zeros(3, 3), dy = zeros(3, 3);
      dx[1][1] = c.gx;
      dy[1][1] = c.gy;
      const int m = std::abs(c.gx) + std::abs(c.gy);
      // Neighbours carry magnitude only through dx, with a sign that keeps
      // them from being maxima themselves.
      dx[1 + p[1]][1 + p[0]] = m + 50;
      dx[1 + p[3]][1 + p[2]] = m + 50;
      const bool along = (p[0] == c.ax && p[1] == c.ay) || (p[0] == c.bx && p[1] == c.by);
      EXPECT_EQ(canny(dx, dy, 1, 2)[1][1] == '#', !along);
    }
  }
}

TEST(Canny, HysteresisFollowsWeakChainsInEightConnectivity) {
  // Vertical ridges (horizontal gradient) at columns 1, 3 and 5 of a 7 x 5
  // field, separated by columns of 0. Magnitudes: 90 strong, 40 weak.
  auto dx = zeros(7, 5);
  const int col1[] = {90, 40, 40, 0, 40};  // row 4 is cut off from the strong start
  const int col3[] = {40, 40, 40, 40, 40};  // weak only: dropped
  const int col5[] = {0, 0, 40, 0, 0};
  for (int y = 0; y < 5; ++y) {
    dx[y][1] = col1[y];
    dx[y][3] = col3[y];
    dx[y][5] = col5[y];
  }
  dx[3][6] = 0;
  // A strong pixel at (6, 1) touches the weak (5, 2) only diagonally.
  dx[1][6] = 90;
  EXPECT_EQ(canny(dx, zeros(7, 5), 30, 80),
            (std::vector<std::string>{".#.....", ".#....#", ".#...#.", ".......", "......."}));
}

TEST(Canny, LongChainsDoNotOverflowTheStack) {
  // Every pixel a survivor: a full field of weak pixels with one strong
  // corner becomes all edges.
  const int w = 64, h = 48;
  auto dx = zeros(w, h), dy = zeros(w, h);
  // Alternate columns so every pixel is a horizontal maximum: odd columns
  // carry the ridge, even columns 0 (not candidates).
  for (int y = 0; y < h; ++y)
    for (int x = 1; x < w; x += 2) dx[y][x] = 40;
  dx[0][1] = 90;
  // Join the ridges through the bottom row: even columns get a vertical
  // gradient there, which makes them survivors and suppresses the odd
  // bottom pixels (equal to their left neighbour); each even bottom pixel
  // touches the odd columns' second-to-last pixels diagonally.
  for (int x = 0; x < w; x += 2) dy[h - 1][x] = 40;
  const auto map = canny(dx, dy, 30, 80);
  int edges = 0;
  for (const auto& r : map)
    for (char c : r) edges += c == '#';
  EXPECT_EQ(edges, (w / 2) * (h - 1) + w / 2);
}

// The detector against a plain reference written from its steps: magnitudes
// with 0 outside the region, the direction from the tangent decimals in
// double, the suppression against the pair along it (strictly above the
// raster-earlier neighbour, at least the other), and hysteresis grown to a
// fixed point over 8-neighbours. Fields with few distinct values make ties
// and plateaus common.
std::vector<std::string> cannyReference(const std::vector<std::vector<int>>& dx,
                                        const std::vector<std::vector<int>>& dy, double low, double high) {
  const int h = static_cast<int>(dx.size()), w = static_cast<int>(dx[0].size());
  auto mag = [&](int x, int y) {
    return (x < 0 || x >= w || y < 0 || y >= h) ? 0 : std::abs(dx[y][x]) + std::abs(dy[y][x]);
  };
  std::vector<std::vector<int>> state(h, std::vector<int>(w, 0));  // 0 none, 1 survivor, 2 edge
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int m = mag(x, y), gx = dx[y][x], gy = dy[y][x];
      if (!(m > low)) continue;
      const double ax = std::abs(gx), ay = std::abs(gy);
      int fx, fy;  // the raster-earlier neighbour; the other one is (-fx, -fy)
      if (ay < 0.41421356 * ax) {
        fx = -1, fy = 0;
      } else if (ay > 2.41421356 * ax) {
        fx = 0, fy = -1;
      } else if ((gx < 0) == (gy < 0)) {
        fx = 1, fy = -1;
      } else {
        fx = -1, fy = -1;
      }
      if (m > mag(x + fx, y + fy) && m >= mag(x - fx, y - fy)) state[y][x] = m > high ? 2 : 1;
    }
  for (bool grown = true; grown;) {
    grown = false;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (state[y][x] != 1) continue;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            const int nx = x + i, ny = y + j;
            if (nx >= 0 && nx < w && ny >= 0 && ny < h && state[ny][nx] == 2 && state[y][x] == 1) {
              state[y][x] = 2;
              grown = true;
            }
          }
      }
  }
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string r;
    for (int x = 0; x < w; ++x) r += state[y][x] == 2 ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST(Canny, MatchesThePlainReferenceOnRandomFields) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 60; ++trial) {
    const int w = 1 + static_cast<int>(rng() % 24), h = 1 + static_cast<int>(rng() % 18);
    // Few levels (ties everywhere) or a wide range of Sobel-sized values.
    const int range = trial % 3 == 0 ? 3 : (trial % 3 == 1 ? 40 : 24480);
    auto dx = zeros(w, h), dy = zeros(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        dx[y][x] = static_cast<int>(rng() % (2 * range + 1)) - range;
        dy[y][x] = static_cast<int>(rng() % (2 * range + 1)) - range;
      }
    const float low = static_cast<float>(rng() % (range + 1)) * 0.75f, high = low * 2.0f;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " " << w << "x" << h << " low " << low);
    EXPECT_EQ(canny(dx, dy, low, high), cannyReference(dx, dy, low, high));
  }
}

TEST(Canny, RefusesBadArguments) {
  std::vector<int16_t> d(16, 0);
  std::vector<uint8_t> out(16, 9);
  std::vector<unsigned char> buffer(4096);
  int64_t bytes = 0;
  EXPECT_EQ(prim::cannyBufferSize({4, 0}, &bytes), prim::kSizeErr);
  EXPECT_EQ(prim::canny_16s8u(d.data(), 8, d.data(), 8, out.data(), 4, {4, 4}, 1, 2, nullptr), prim::kNullPtrErr);
  EXPECT_EQ(prim::canny_16s8u(d.data(), 8, d.data(), 8, out.data(), 4, {4, 4}, NAN, 2, buffer.data()),
            prim::kBadArgErr);
  EXPECT_EQ(prim::canny_16s8u(d.data(), 0, d.data(), 8, out.data(), 4, {4, 4}, 1, 2, buffer.data()), prim::kStepErr);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 9));
}

}  // namespace
