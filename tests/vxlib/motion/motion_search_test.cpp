#include "motion/motion_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <functional>
#include <vector>

#include "planes/plane_copy.h"
#include "tests/vxlib/plane_testing.h"

namespace {

using vx::Plane3Buf;
using vx::PlaneBuf;
using vx::RoiSize;

// A rough texture: neighbouring pixels are unrelated, so a wrong
// displacement costs a lot more than the right one.
int texture(int x, int y, int salt = 0) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(salt) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return int(h % 256);
}

// A smooth blob: the cost grows with the distance from the true motion, so
// the coarse grid lands next to it and the refinement can reach it.
int blob(int x, int y) {
  const double d2 = (x - 18.0) * (x - 18.0) + (y - 15.0) * (y - 15.0);
  return int(std::lround(128 + 120 * std::exp(-d2 / 60.0) + 0.5 * x));
}

// Frame at time t (centre 0) of a scene moving by (mx, my) per step, plus
// an optional per-frame disturbance.
struct Scene {
  int mx, my;
  bool smooth;
  int noise;
  int value(int x, int y, int t) const {
    const int sx = x - t * mx, sy = y - t * my;
    return (smooth ? blob(sx, sy) : texture(sx, sy)) + noise * (texture(x, y, t + 7) % 3);
  }
};
template <class T>
void makeFrame(PlaneBuf<T>& f, const Scene& s, int t, int scale) {
  vxtest::fill(f, [&](int x, int y) { return s.value(x, y, t) * scale; });
}
template <class T>
void makeFrame(Plane3Buf<T>& f, const Scene& s, int t, int scale) {
  vxtest::fill(f, [&](int k, int x, int y) {
    return (k > 0 ? texture(x, y, 40 + k) : s.value(x, y, t)) * scale;  // chroma must not matter
  });
}

template <class F>
int lumaAt(const F& f, int x, int y);
template <>
int lumaAt(const PlaneBuf<uint8_t>& f, int x, int y) { return f.at(x, y); }
template <>
int lumaAt(const PlaneBuf<int16_t>& f, int x, int y) { return f.at(x, y); }
template <>
int lumaAt(const Plane3Buf<uint8_t>& f, int x, int y) { return f.at(0, x, y); }
template <>
int lumaAt(const Plane3Buf<int16_t>& f, int x, int y) { return f.at(0, x, y); }

// SAD by a plain loop.
template <class F>
double sadRef(const F& a, int ax, int ay, const F& b, int bx, int by, int w, int h) {
  double s = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) s += std::abs(lumaAt(a, ax + i, ay + j) - lumaAt(b, bx + i, by + j));
  return s;
}

struct Vec {
  int dx, dy;
  bool operator==(const Vec& o) const { return dx == o.dx && dy == o.dy; }
};
std::ostream& operator<<(std::ostream& os, const Vec& v) { return os << "(" << v.dx << "," << v.dy << ")"; }

// The search as written out: the coarse odd grid, then the four diagonals
// of its winner, strict improvements only.
Vec skeletonRef(int rx, int ry, const std::function<double(int, int)>& cost) {
  double best = 1e50;
  Vec r{0, 0};
  for (int dy = 1 - ry; dy < ry; dy += 2)
    for (int dx = 1 - rx; dx < rx; dx += 2)
      if (cost(dx, dy) < best) {
        best = cost(dx, dy);
        r = {dx, dy};
      }
  const Vec c = r;
  for (Vec d : {Vec{-1, -1}, Vec{1, -1}, Vec{-1, 1}, Vec{1, 1}})
    if (cost(c.dx + d.dx, c.dy + d.dy) < best) {
      best = cost(c.dx + d.dx, c.dy + d.dy);
      r = {c.dx + d.dx, c.dy + d.dy};
    }
  return r;
}

// The smallest cost over every displacement of -r .. r, for comparison.
Vec exhaustiveRef(int r, const std::function<double(int, int)>& cost) {
  double best = 1e50;
  Vec v{0, 0};
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (cost(dx, dy) < best) {
        best = cost(dx, dy);
        v = {dx, dy};
      }
  return v;
}

template <class F>
std::function<double(int, int)> linearCost(const std::vector<F>& f, int n, int x, int y, int w, int h) {
  return [&f, n, x, y, w, h](int dx, int dy) {
    double c = 0;
    for (int k = 1; k <= n; ++k)
      c += sadRef(f[n], x, y, f[n - k], x - k * dx, y - k * dy, w, h) +
           sadRef(f[n], x, y, f[n + k], x + k * dx, y + k * dy, w, h);
    return c;
  };
}

template <class F>
using LinearFn = int (*)(const F*, int32_t, int32_t, int32_t, const RoiSize*, int32_t, int32_t, int32_t*, int32_t*);

template <class F>
void checkLinear(LinearFn<F> search, int scale) {
  const int W = 40, H = 36, x = 14, y = 12, w = 8, h = 7;
  const RoiSize size{w, h};
  struct Case { int n; Scene scene; int rx, ry; bool exact; };
  const Case cases[] = {
      {1, {1, -1, false, 0}, 4, 4, true}, {2, {1, 3, false, 0}, 4, 4, true}, {3, {-1, 1, false, 0}, 4, 4, true},
      {2, {2, 2, true, 0}, 4, 4, true},   {2, {-2, 0, true, 0}, 4, 4, true}, {1, {0, 0, true, 1}, 4, 4, true},
      {2, {2, 1, false, 0}, 4, 4, false}, {1, {1, 1, false, 3}, 4, 4, false}, {1, {2, 0, false, 0}, 3, 3, true},
      {1, {-1, 2, false, 0}, 5, 3, false}, {2, {1, 1, true, 2}, 4, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " motion " << c.scene.mx << "," << c.scene.my << " range "
                                    << c.rx << "," << c.ry);
    std::vector<F> f(2 * c.n + 1);
    for (int i = 0; i <= 2 * c.n; ++i) {
      f[i] = F(W, H);
      makeFrame(f[i], c.scene, i - c.n, scale);
    }
    int32_t dx = 99, dy = 99;
    ASSERT_EQ(search(f.data(), c.n, x, y, &size, c.rx, c.ry, &dx, &dy), 1);
    const auto cost = linearCost(f, c.n, x, y, w, h);
    EXPECT_EQ((Vec{dx, dy}), skeletonRef(c.rx, c.ry, cost));
    if (c.exact) {
      // The true motion lies on the search's lattice: it is found, and it is
      // also the best of an exhaustive search.
      EXPECT_EQ((Vec{dx, dy}), (Vec{c.scene.mx, c.scene.my}));
      EXPECT_EQ((Vec{dx, dy}), exhaustiveRef(std::max(c.rx, c.ry), cost));
    }
    if (c.rx % 2 == 0 && c.ry % 2 == 0) {
      EXPECT_EQ((dx - dy) % 2, 0) << "even ranges give equal parity";
    }
    EXPECT_LE(std::abs(dx), c.rx);
    EXPECT_LE(std::abs(dy), c.ry);
  }
}

TEST(MotionSearch, LinearMatchesReferenceAndFindsTrueMotion) {
  {
    SCOPED_TRACE("8u");
    checkLinear<PlaneBuf<uint8_t>>(vx::searchLinearMotion_8u, 1);
  }
  {
    SCOPED_TRACE("16s");
    checkLinear<PlaneBuf<int16_t>>(vx::searchLinearMotion_16s, 128);
  }
  {
    SCOPED_TRACE("3_8u");
    checkLinear<Plane3Buf<uint8_t>>(vx::searchLinearMotion3_8u, 1);
  }
  {
    SCOPED_TRACE("3_16s");
    checkLinear<Plane3Buf<int16_t>>(vx::searchLinearMotion3_16s, 128);
  }
}

// A motion of (2, 1) is off the lattice: one of its equal-parity neighbours
// comes back, never (2, 1) itself; (2, 0) is reached through a diagonal.
TEST(MotionSearch, OddParityMotionGivesANeighbour) {
  const RoiSize size{8, 8};
  struct Case { int mx, my; std::vector<Vec> allowed; };
  const Case cases[] = {{2, 1, {{1, 1}, {3, 1}, {2, 2}, {2, 0}}}, {2, 0, {{2, 0}}}};
  for (const Case& c : cases) {
    std::vector<PlaneBuf<uint8_t>> f(3);
    for (int i = 0; i < 3; ++i) {
      f[i] = PlaneBuf<uint8_t>(30, 30);
      makeFrame(f[i], Scene{c.mx, c.my, true, 0}, i - 1, 1);
    }
    int32_t dx, dy;
    ASSERT_EQ(vx::searchLinearMotion_8u(f.data(), 1, 11, 11, &size, 4, 4, &dx, &dy), 1);
    EXPECT_EQ((dx - dy) % 2, 0);
    bool ok = false;
    for (Vec v : c.allowed) ok = ok || v == Vec{dx, dy};
    EXPECT_TRUE(ok) << Vec{dx, dy};
    EXPECT_FALSE((Vec{dx, dy}) == (Vec{2, 1}));
  }
}

// Equal costs everywhere: the first coarse position wins and no diagonal of
// equal cost displaces it; with no pairs every cost is 0 and the same holds.
TEST(MotionSearch, TiesKeepTheFirstPosition) {
  const RoiSize size{4, 4};
  struct Case { int n, rx, ry; Vec expected; };
  for (const Case& c : {Case{1, 4, 4, {-3, -3}}, Case{0, 4, 4, {-3, -3}}, Case{2, 4, 2, {-3, -1}},
                        Case{1, 3, 5, {-2, -4}}}) {
    std::vector<PlaneBuf<uint8_t>> f(2 * c.n + 1);
    for (auto& p : f) {
      p = PlaneBuf<uint8_t>(32, 32);
      vx::setPlane_8u(77, p);
    }
    int32_t dx, dy;
    ASSERT_EQ(vx::searchLinearMotion_8u(f.data(), c.n, 12, 12, &size, c.rx, c.ry, &dx, &dy), 1);
    EXPECT_EQ((Vec{dx, dy}), c.expected);
  }
}

// Two coarse positions of equal cost: the smaller dy wins, then the smaller
// dx. The centre block is a single bright pixel; the neighbour frame has
// bright pixels where both displacements (1, -1) and (-1, 1) find it.
TEST(MotionSearch, EqualCostGoesToSmallerDyThenDx) {
  const RoiSize size{1, 1};
  struct Case { Vec a, b, expected; };
  for (const Case& c : {Case{{1, -1}, {-1, 1}, {1, -1}}, Case{{3, 1}, {-3, 1}, {-3, 1}}}) {
    std::vector<PlaneBuf<uint8_t>> f(3);
    for (auto& p : f) {
      p = PlaneBuf<uint8_t>(21, 21);
      vx::setPlane_8u(0, p);
    }
    f[1].at(10, 10) = 200;
    // Forward frame holds the match at +d, the backward frame at -d.
    for (Vec v : {c.a, c.b}) {
      f[2].at(10 + v.dx, 10 + v.dy) = 200;
      f[0].at(10 - v.dx, 10 - v.dy) = 200;
    }
    int32_t dx, dy;
    ASSERT_EQ(vx::searchLinearMotion_8u(f.data(), 1, 10, 10, &size, 4, 4, &dx, &dy), 1);
    EXPECT_EQ((Vec{dx, dy}), c.expected);
  }
}

// rx or ry of 0 or less: no coarse pass; the refinement picks among the
// diagonals of (0, 0).
TEST(MotionSearch, ZeroRangeRefinesAroundOrigin) {
  const RoiSize size{6, 6};
  struct Case { int rx, ry, mx, my; Vec expected; };
  for (const Case& c : {Case{0, 0, 1, 1, {1, 1}}, Case{0, 4, -1, 1, {-1, 1}}, Case{-3, -3, 1, -1, {1, -1}},
                        Case{0, 0, 0, 0, {-1, -1}}}) {
    std::vector<PlaneBuf<uint8_t>> f(3);
    for (int i = 0; i < 3; ++i) {
      f[i] = PlaneBuf<uint8_t>(20, 20);
      makeFrame(f[i], Scene{c.mx, c.my, false, 0}, i - 1, 1);
    }
    if (c.mx == 0 && c.my == 0)
      for (auto& p : f) vx::setPlane_8u(5, p);  // all diagonals equal: the first stays
    int32_t dx, dy;
    ASSERT_EQ(vx::searchLinearMotion_8u(f.data(), 1, 7, 7, &size, c.rx, c.ry, &dx, &dy), 1);
    EXPECT_EQ((Vec{dx, dy}), c.expected);
  }
}

template <class F>
void checkField(int (*search)(const F&, const F&, const F&, const F&, const F&, const F&, const F&, const F&,
                              const F&, const F&, int32_t, int32_t, const RoiSize*, int32_t, int32_t, int32_t*,
                              int32_t*),
                int scale) {
  const int W = 48, H = 48, x = 20, y = 19, w = 7, h = 6;
  const RoiSize size{w, h};
  struct Case { int mx, my, noise; };
  for (const Case& c : {Case{1, 1, 0}, Case{-1, 0, 0}, Case{0, 1, 2}, Case{1, -1, 3}}) {
    SCOPED_TRACE(testing::Message() << c.mx << "," << c.my);
    // Fields of alternating parity: odd steps carry another texture, so
    // matching them against the wrong reference would cost more.
    std::vector<F> fields(10);
    // back_k at time -k, fwd_k at time +k; odd k carry the odd texture.
    auto makeAt = [&](F& f, int t, bool odd) {
      f = F(W, H);
      if constexpr (std::is_same_v<F, PlaneBuf<uint8_t>> || std::is_same_v<F, PlaneBuf<int16_t>>)
        vxtest::fill(f, [&](int xx, int yy) {
          return (texture(xx - t * c.mx, yy - t * c.my, odd ? 5 : 0) + c.noise * (texture(xx, yy, t + 20) % 2)) * scale;
        });
      else
        vxtest::fill(f, [&](int k, int xx, int yy) {
          if (k > 0) return texture(xx, yy, 60 + k) * scale;
          return (texture(xx - t * c.mx, yy - t * c.my, odd ? 5 : 0) + c.noise * (texture(xx, yy, t + 20) % 2)) * scale;
        });
    };
    makeAt(fields[0], 0, false);
    makeAt(fields[1], 0, true);
    for (int k = 1; k <= 4; ++k) {
      makeAt(fields[1 + k], -k, k & 1);
      makeAt(fields[5 + k], k, k & 1);
    }
    int32_t dx, dy;
    ASSERT_EQ(search(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7],
                     fields[8], fields[9], x, y, &size, 4, 4, &dx, &dy),
              1);
    auto cost = [&](int ddx, int ddy) {
      double s = 0;
      for (int k = 1; k <= 4; ++k) {
        const F& ref = (k & 1) ? fields[1] : fields[0];
        s += sadRef(ref, x, y, fields[1 + k], x - k * ddx, y - k * ddy, w, h);
        s += sadRef(ref, x, y, fields[5 + k], x + k * ddx, y + k * ddy, w, h);
      }
      return s;
    };
    EXPECT_EQ((Vec{dx, dy}), skeletonRef(4, 4, cost));
    if (c.noise == 0 && (c.mx - c.my) % 2 == 0) {
      EXPECT_EQ((Vec{dx, dy}), (Vec{c.mx, c.my}));
    }
  }
}

TEST(MotionSearch, FieldMatchesReference) {
  {
    SCOPED_TRACE("8u");
    checkField<PlaneBuf<uint8_t>>(vx::searchFieldMotion_8u, 1);
  }
  {
    SCOPED_TRACE("16s");
    checkField<PlaneBuf<int16_t>>(vx::searchFieldMotion_16s, 100);
  }
  {
    SCOPED_TRACE("3_8u");
    checkField<Plane3Buf<uint8_t>>(vx::searchFieldMotion3_8u, 1);
  }
}

// One vector per neighbouring frame, each at +d whatever the side, centre
// entry (0, 0).
template <class F>
void checkPerFrame(int (*search)(const F*, int32_t, int32_t, int32_t, const RoiSize*, int32_t, int32_t, int32_t*,
                                 int32_t*),
                   int scale) {
  const int n = 2, x = 10, y = 11, w = 6, h = 5;
  const RoiSize size{w, h};
  const Vec motion[5] = {{3, 1}, {-1, -1}, {0, 0}, {2, -2}, {1, 2}};
  std::vector<F> f(5);
  for (int p = 0; p < 5; ++p) {
    f[p] = F(26, 26);
    // Frame p holds the centre's content displaced by +motion[p].
    makeFrame(f[p], Scene{motion[p].dx, motion[p].dy, true, 0}, 1, scale);
  }
  int32_t dx[5] = {9, 9, 9, 9, 9}, dy[5] = {9, 9, 9, 9, 9};
  ASSERT_EQ(search(f.data(), n, x, y, &size, 4, 4, dx, dy), 1);
  for (int p = 0; p < 5; ++p) {
    SCOPED_TRACE(p);
    if (p == n) {
      EXPECT_EQ((Vec{dx[p], dy[p]}), (Vec{0, 0}));
      continue;
    }
    auto cost = [&](int ddx, int ddy) { return sadRef(f[n], x, y, f[p], x + ddx, y + ddy, w, h); };
    EXPECT_EQ((Vec{dx[p], dy[p]}), skeletonRef(4, 4, cost));
    if ((motion[p].dx - motion[p].dy) % 2 == 0) {
      EXPECT_EQ((Vec{dx[p], dy[p]}), motion[p]);
    }
  }
}

TEST(MotionSearch, PerFrameSearchesEachNeighbourAlone) {
  {
    SCOPED_TRACE("3_8u");
    checkPerFrame<Plane3Buf<uint8_t>>(vx::searchBlockMotion3_8u, 1);
  }
  {
    SCOPED_TRACE("3_16s");
    checkPerFrame<Plane3Buf<int16_t>>(vx::searchBlockMotion3_16s, 128);
  }
}

// Blocks that the search could move outside a frame, and unusable
// arguments, are refused with (0, 0) written.
TEST(MotionSearch, RefusesWhatItCannotRead) {
  std::vector<PlaneBuf<uint8_t>> f(5);
  for (auto& p : f) {
    p = PlaneBuf<uint8_t>(30, 30);
    vx::setPlane_8u(1, p);
  }
  const RoiSize size{6, 6}, empty{0, 6};
  int32_t dx = 5, dy = 5;
  // n = 2, rx = 4: the outer frames are read up to 8 pixels away.
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 8, 8, &size, 4, 4, &dx, &dy), 1);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 7, 8, &size, 4, 4, &dx, &dy), 0);
  EXPECT_EQ((Vec{dx, dy}), (Vec{0, 0}));
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 8, 17, &size, 4, 4, &dx, &dy), 0);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 16, 16, &size, 4, 4, &dx, &dy), 1);  // 16 + 8 + 6 = 30
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 16, 17, &size, 4, 4, &dx, &dy), 0);
  // A zero range still refines by one pixel.
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 2, 2, &size, 0, 0, &dx, &dy), 1);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 1, 2, &size, 0, 0, &dx, &dy), 0);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), -1, 10, 10, &size, 4, 4, &dx, &dy), 0);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 1, 10, 10, &empty, 4, 4, &dx, &dy), 0);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 1, 10, 10, nullptr, 4, 4, &dx, &dy), 0);
  EXPECT_EQ(vx::searchLinearMotion_8u(nullptr, 1, 10, 10, &size, 4, 4, &dx, &dy), 0);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 1, 10, 10, &size, 4, 4, nullptr, &dy), 0);
  // Without pairs nothing bounds the range, yet the answer is the first
  // position at once.
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data() + 2, 0, 10, 10, &size, 1 << 30, 7, &dx, &dy), 1);
  EXPECT_EQ((Vec{dx, dy}), (Vec{1 - (1 << 30), -6}));
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data() + 2, 0, 10, 10, &size, 0, 7, &dx, &dy), 1);
  EXPECT_EQ((Vec{dx, dy}), (Vec{-1, -1}));
  // Huge ranges cannot overflow into a false fit.
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 10, 10, &size, 1 << 30, 4, &dx, &dy), 0);
  PlaneBuf<uint8_t> none;  // no pixels
  std::swap(f[3], none);
  EXPECT_EQ(vx::searchLinearMotion_8u(f.data(), 2, 10, 10, &size, 4, 4, &dx, &dy), 0);

  // Per-frame: every entry zeroed on refusal; neighbours read one step away.
  std::vector<Plane3Buf<uint8_t>> g(3);
  for (auto& p : g) p = Plane3Buf<uint8_t>(14, 14);
  int32_t ax[3] = {7, 7, 7}, ay[3] = {7, 7, 7};
  EXPECT_EQ(vx::searchBlockMotion3_8u(g.data(), 1, 3, 3, &size, 4, 4, ax, ay), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((Vec{ax[i], ay[i]}), (Vec{0, 0}));
  for (auto& p : g) vxtest::fill(p, [](int k, int x, int y) { return texture(x, y, k); });
  EXPECT_EQ(vx::searchBlockMotion3_8u(g.data(), 1, 4, 4, &size, 4, 4, ax, ay), 1);

  // Field: the fourth fields are read 4 x 4 pixels away.
  std::vector<PlaneBuf<uint8_t>> fl(10);
  for (auto& p : fl) {
    p = PlaneBuf<uint8_t>(40, 40);
    vx::setPlane_8u(3, p);
  }
  EXPECT_EQ(vx::searchFieldMotion_8u(fl[0], fl[1], fl[2], fl[3], fl[4], fl[5], fl[6], fl[7], fl[8], fl[9], 16, 16,
                                     &size, 4, 4, &dx, &dy),
            1);
  EXPECT_EQ(vx::searchFieldMotion_8u(fl[0], fl[1], fl[2], fl[3], fl[4], fl[5], fl[6], fl[7], fl[8], fl[9], 15, 16,
                                     &size, 4, 4, &dx, &dy),
            0);
  fl[9] = PlaneBuf<uint8_t>(40, 37);
  EXPECT_EQ(vx::searchFieldMotion_8u(fl[0], fl[1], fl[2], fl[3], fl[4], fl[5], fl[6], fl[7], fl[8], fl[9], 16, 16,
                                     &size, 4, 4, &dx, &dy),
            0);
}

}  // namespace
