/*
 * Finds one block displacement by minimising a summed SAD cost, first over a coarse grid and then
 * over the diagonals of its winner. Each entry point builds Luma views of plane 0, uses fits to
 * check that every block the search may reach lies inside each frame, and then hands runSkeleton a
 * lambda that sums blockSad terms for a candidate (dx, dy). runSkeleton alone keeps the best cost
 * and position; the lambdas only read the frames. The cost lambdas differ by search: a linear
 * trajectory across 2n + 1 frames, a field form alternating two references, and an independent
 * search for each non-centre frame.
 */
#include "motion/motion_search.h"

#include <limits>
#include <type_traits>
#include <vector>

#include "motion/sad_blocks.h"

namespace vx {
namespace {

// Plane 0 of a frame, as the searches read it.
template <class T>
struct Luma {
  const T* data;
  int32_t step;
  int32_t width;
  int32_t height;
  // False when plane 0 has no data; fits then refuses the frame.
  bool holds;
};
template <class T>
Luma<T> lumaOf(const PlaneBuf<T>& p) {
  return {p.data, p.step, p.width, p.height, p.data != nullptr};
}
template <class T>
Luma<T> lumaOf(const Plane3Buf<T>& p) {
  return {p.plane[0], p.step, p.width, p.height, p.plane[0] != nullptr};
}

// The largest n for which 2n + 1 still fits int32: 2 * 1073741823 + 1 = 2147483647.
constexpr int32_t kMaxPairs = (std::numeric_limits<int32_t>::max() - 1) / 2;

// The centre block and the reach that fits multiplies by a frame's step count.
struct Block {
  int32_t x, y, w, h;
  int64_t reachX, reachY;  // the largest displacement of one step
};

// The block moved by up to `steps` x reach in every direction stays inside.
template <class T>
bool fits(const Luma<T>& f, const Block& b, int64_t steps) {
  if (!f.holds) return false;
  // 64-bit products avoid overflow. Example: steps 4 and reach 8 give a margin of 32, so a 16-wide
  // block at x = 40 needs 40 - 32 >= 0 and a frame at least 40 + 32 + 16 = 88 wide.
  const int64_t mx = steps * b.reachX, my = steps * b.reachY;
  return b.x - mx >= 0 && b.y - my >= 0 && b.x + mx + b.w <= f.width && b.y + my + b.h <= f.height;
}

// Plane 0 of the frames are plain rows of bytes or shorts: their SADs by
// the kernels of sad_blocks.h.
template <class T>
int64_t sad(const Luma<T>& a, int32_t ax, int32_t ay, const Luma<T>& b, int32_t bx, int32_t by, int32_t w,
            int32_t h) {
  // rowPtr steps down ay rows by the plane's step, and + ax moves along that row in elements.
  return detail::blockSad(prim::rowPtr(a.data, a.step, ay) + ax, a.step, prim::rowPtr(b.data, b.step, by) + bx,
                          b.step, w, h);
}

template <class Cost>
void runSkeleton(int32_t rx, int32_t ry, Cost cost, int32_t* outDx, int32_t* outDy) {
  // The start is above any SAD sum, so the first position visited is always taken.
  double best = 1e50;
  int32_t bx = 0, by = 0;
  // 64-bit counters keep dy += 2 from overflowing near the int32 limits. Example: ry = 3 visits
  // -2, 0, 2. With ry <= 0 the loop runs zero times, and likewise for rx, so bx and by stay 0.
  for (int64_t dy = 1 - int64_t(ry); dy < ry; dy += 2)
    for (int64_t dx = 1 - int64_t(rx); dx < rx; dx += 2) {
      const double c = cost(int32_t(dx), int32_t(dy));
      if (c < best) {
        best = c;
        bx = int32_t(dx);
        by = int32_t(dy);
      }
    }
  // The order of this table decides ties in the refinement.
  static const int32_t kDiagonals[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // The centre is fixed before the loop, so a diagonal taken early does not shift where the later
  // diagonals are measured.
  const int32_t cx = bx, cy = by;
  for (const auto& d : kDiagonals) {
    const double c = cost(cx + d[0], cy + d[1]);
    if (c < best) {
      best = c;
      bx = cx + d[0];
      by = cy + d[1];
    }
  }
  *outDx = bx;
  *outDy = by;
}

bool blockFromArgs(int32_t x, int32_t y, const RoiSize* size, int32_t rx, int32_t ry, Block* b) {
  if (size == nullptr || size->width <= 0 || size->height <= 0) return false;
  // Without a coarse pass only the diagonals of (0, 0) are visited, so a reach of 1 is all that
  // fits has to allow for.
  const bool coarse = rx > 0 && ry > 0;
  *b = Block{x, y, size->width, size->height, coarse ? rx : 1, coarse ? ry : 1};
  return true;
}

template <class F>
int searchLinear(const F* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size, int32_t rx, int32_t ry,
                 int32_t* outDx, int32_t* outDy) {
  // The outputs are checked first so they can be zeroed before any other test; every later refusal
  // leaves them at 0.
  if (outDx == nullptr || outDy == nullptr) return 0;
  *outDx = 0;
  *outDy = 0;
  Block b;
  // n is bounded before 2 * n is computed below.
  if (frames == nullptr || n < 0 || n > kMaxPairs || !blockFromArgs(x, y, size, rx, ry, &b)) return 0;
  std::vector<decltype(lumaOf(*frames))> f;
  f.reserve(size_t(2) * n + 1);
  for (int32_t i = 0; i <= 2 * n; ++i) {
    f.push_back(lumaOf(frames[i]));
    // Frame i lies |i - n| steps from the centre. With n = 2, frames 0 and 4 need two reaches,
    // frames 1 and 3 need one, and the centre needs none.
    if (!fits(f.back(), b, i < n ? n - i : i - n)) return 0;
  }
  if (n == 0) {
    // Every cost is 0: the first position the skeleton visits wins, so the
    // grid (as large as the ranges ask, since no frame bounds it) is not run.
    const bool coarse = rx > 0 && ry > 0;
    *outDx = coarse ? 1 - rx : -1;
    *outDy = coarse ? 1 - ry : -1;
    return 1;
  }
  // Every term compares against the centre frame's block.
  const auto& z = f[n];
  runSkeleton(rx, ry,
              [&](int32_t dx, int32_t dy) {
                double c = 0;
                for (int32_t k = 1; k <= n; ++k) {
                  // The trajectory is linear through the centre: with d = (1, -1) and k = 2, frame
                  // n - 2 is read at (x - 2, y + 2) and frame n + 2 at (x + 2, y - 2).
                  c += double(sad(z, x, y, f[n - k], x - k * dx, y - k * dy, b.w, b.h));
                  c += double(sad(z, x, y, f[n + k], x + k * dx, y + k * dy, b.w, b.h));
                }
                return c;
              },
              outDx, outDy);
  return 1;
}

template <class F>
int searchField(const F& refEven, const F& refOdd, const F* back[4], const F* fwd[4], int32_t x, int32_t y,
                const RoiSize* size, int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  if (outDx == nullptr || outDy == nullptr) return 0;
  *outDx = 0;
  *outDy = 0;
  Block b;
  // There is no null check on the frames because searchFieldArgs builds back and fwd from
  // references.
  if (!blockFromArgs(x, y, size, rx, ry, &b)) return 0;
  const auto even = lumaOf(refEven), odd = lumaOf(refOdd);
  using L = std::remove_const_t<decltype(even)>;
  L bk[4], fw[4];
  // The references are read only at (x, y), so they need no margin.
  if (!fits(even, b, 0) || !fits(odd, b, 0)) return 0;
  for (int k = 0; k < 4; ++k) {
    bk[k] = lumaOf(*back[k]);
    fw[k] = lumaOf(*fwd[k]);
    // Field k + 1 lies k + 1 steps away and needs that many reaches.
    if (!fits(bk[k], b, k + 1) || !fits(fw[k], b, k + 1)) return 0;
  }
  runSkeleton(rx, ry,
              [&](int32_t dx, int32_t dy) {
                double c = 0;
                for (int32_t k = 1; k <= 4; ++k) {
                  // k = 1 and 3 compare against refOdd; k = 2 and 4 compare against refEven.
                  const L& ref = (k & 1) ? odd : even;
                  c += double(sad(ref, x, y, bk[k - 1], x - k * dx, y - k * dy, b.w, b.h));
                  c += double(sad(ref, x, y, fw[k - 1], x + k * dx, y + k * dy, b.w, b.h));
                }
                return c;
              },
              outDx, outDy);
  return 1;
}

template <class F>
int searchPerFrame(const F* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size, int32_t rx, int32_t ry,
                   int32_t* outDx, int32_t* outDy) {
  // n is checked before the outputs are touched, because all 2n + 1 entries are written next.
  if (outDx == nullptr || outDy == nullptr || n < 0 || n > kMaxPairs) return 0;
  // The centre entry is zeroed here and never written again.
  for (int32_t i = 0; i <= 2 * n; ++i) outDx[i] = outDy[i] = 0;
  Block b;
  if (frames == nullptr || !blockFromArgs(x, y, size, rx, ry, &b)) return 0;
  for (int32_t i = 0; i <= 2 * n; ++i)
    if (!fits(lumaOf(frames[i]), b, i == n ? 0 : 1)) return 0;
  const auto z = lumaOf(frames[n]);
  for (int32_t p = 0; p <= 2 * n; ++p) {
    if (p == n) continue;
    const auto f = lumaOf(frames[p]);
    // Each frame gets its own skeleton run with +d, so frames before the centre are also searched
    // in the positive direction.
    runSkeleton(rx, ry, [&](int32_t dx, int32_t dy) { return double(sad(z, x, y, f, x + dx, y + dy, b.w, b.h)); },
                &outDx[p], &outDy[p]);
  }
  return 1;
}

template <class F>
int searchFieldArgs(const F& refEven, const F& refOdd, const F& back1, const F& back2, const F& back3,
                    const F& back4, const F& fwd1, const F& fwd2, const F& fwd3, const F& fwd4, int32_t x, int32_t y,
                    const RoiSize* size, int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  // searchField indexes these arrays by step count minus one.
  const F* back[4] = {&back1, &back2, &back3, &back4};
  const F* fwd[4] = {&fwd1, &fwd2, &fwd3, &fwd4};
  return searchField(refEven, refOdd, back, fwd, x, y, size, rx, ry, outDx, outDy);
}

}  // namespace

int searchLinearMotion_8u(const PlaneBuf<uint8_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                          int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchLinear(frames, n, x, y, size, rx, ry, outDx, outDy);
}
int searchLinearMotion_16s(const PlaneBuf<int16_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                           int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchLinear(frames, n, x, y, size, rx, ry, outDx, outDy);
}
int searchLinearMotion3_8u(const Plane3Buf<uint8_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                           int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchLinear(frames, n, x, y, size, rx, ry, outDx, outDy);
}
int searchLinearMotion3_16s(const Plane3Buf<int16_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                            int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchLinear(frames, n, x, y, size, rx, ry, outDx, outDy);
}

int searchFieldMotion_8u(const PlaneBuf<uint8_t>& refEven, const PlaneBuf<uint8_t>& refOdd,
                         const PlaneBuf<uint8_t>& back1, const PlaneBuf<uint8_t>& back2,
                         const PlaneBuf<uint8_t>& back3, const PlaneBuf<uint8_t>& back4,
                         const PlaneBuf<uint8_t>& fwd1, const PlaneBuf<uint8_t>& fwd2, const PlaneBuf<uint8_t>& fwd3,
                         const PlaneBuf<uint8_t>& fwd4, int32_t x, int32_t y, const RoiSize* size, int32_t rx,
                         int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchFieldArgs(refEven, refOdd, back1, back2, back3, back4, fwd1, fwd2, fwd3, fwd4, x, y, size, rx, ry,
                         outDx, outDy);
}
int searchFieldMotion_16s(const PlaneBuf<int16_t>& refEven, const PlaneBuf<int16_t>& refOdd,
                          const PlaneBuf<int16_t>& back1, const PlaneBuf<int16_t>& back2,
                          const PlaneBuf<int16_t>& back3, const PlaneBuf<int16_t>& back4,
                          const PlaneBuf<int16_t>& fwd1, const PlaneBuf<int16_t>& fwd2,
                          const PlaneBuf<int16_t>& fwd3, const PlaneBuf<int16_t>& fwd4, int32_t x, int32_t y,
                          const RoiSize* size, int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchFieldArgs(refEven, refOdd, back1, back2, back3, back4, fwd1, fwd2, fwd3, fwd4, x, y, size, rx, ry,
                         outDx, outDy);
}
int searchFieldMotion3_8u(const Plane3Buf<uint8_t>& refEven, const Plane3Buf<uint8_t>& refOdd,
                          const Plane3Buf<uint8_t>& back1, const Plane3Buf<uint8_t>& back2,
                          const Plane3Buf<uint8_t>& back3, const Plane3Buf<uint8_t>& back4,
                          const Plane3Buf<uint8_t>& fwd1, const Plane3Buf<uint8_t>& fwd2,
                          const Plane3Buf<uint8_t>& fwd3, const Plane3Buf<uint8_t>& fwd4, int32_t x, int32_t y,
                          const RoiSize* size, int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchFieldArgs(refEven, refOdd, back1, back2, back3, back4, fwd1, fwd2, fwd3, fwd4, x, y, size, rx, ry,
                         outDx, outDy);
}

int searchBlockMotion3_8u(const Plane3Buf<uint8_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                          int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchPerFrame(frames, n, x, y, size, rx, ry, outDx, outDy);
}
int searchBlockMotion3_16s(const Plane3Buf<int16_t>* frames, int32_t n, int32_t x, int32_t y, const RoiSize* size,
                           int32_t rx, int32_t ry, int32_t* outDx, int32_t* outDy) {
  return searchPerFrame(frames, n, x, y, size, rx, ry, outDx, outDy);
}

}  // namespace vx
