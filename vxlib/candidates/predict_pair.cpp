/*
 * Builds a pair candidate for one block: an error plane E and a prediction P from two displaced
 * blocks A and B. Each entry point first checks every window and scratch plane, and returns before
 * anything is written if a check fails. It then computes a per-pixel error into E and smooths it,
 * with median5 followed by box5 or by blur. P is written last as the mean of A and B. The scratch
 * planes S1 and S2 receive the copies the smoothing steps leave, and those copies can reallocate
 * them.
 */
#include "candidates/predict_pair.h"

#include "candidates/predict_steps.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace vx {
namespace {

using namespace detail;
using Img3 = Plane3Buf<uint8_t>;
using Plane8 = PlaneBuf<uint8_t>;

// Row y of the three planes of a window at (x0, y0).
struct Rows3 {
  const uint8_t* k[3];
};
// No bounds check is made here; every caller has already confirmed through holdsBlock that rows y0
// .. y0+h-1 and columns x0 .. x0+w-1 lie inside all three planes.
Rows3 rows3(const Img3& im, int32_t x0, int32_t y0, int32_t y) {
  return {{im.row(0, y0 + y) + x0, im.row(1, y0 + y) + x0, im.row(2, y0 + y) + x0}};
}

// P plane k := mean(Ak, Bk) over the block.
void meanPlanes(const Img3& fa, int32_t ax, int32_t ay, const Img3& fb, int32_t bx, int32_t by, Img3& P, int32_t w,
                int32_t h) {
  // P is addressed at its own origin, while A and B are addressed at their offsets, so P must hold
  // at least w x h on each plane.
  for (int k = 0; k < 3; ++k) mean(win(fa, k, ax, ay), win(fb, k, bx, by), win(P, k), w, h);
}

// The pair error of one 8-bit row, in 16-bit lanes.
inline void pairErrorRow8u(const uint8_t* __restrict r, const uint8_t* __restrict a, const uint8_t* __restrict b,
                           int32_t k, uint8_t* __restrict out, int32_t w) {
  // Weights of 64 or less leave the error unscaled, not only the unity weight. The test is hoisted
  // out of the loop so each inner loop stays branch-free. Since k comes from a uint8_t, the
  // narrowing to uint16_t cannot lose bits.
  if (k > 64) {
    const uint16_t k16 = static_cast<uint16_t>(k);
    for (int32_t x = 0; x < w; ++x)
      out[x] = scale8u(mean1(mean1(absDiff1(r[x], a[x]), absDiff1(r[x], b[x])), absDiff1(a[x], b[x])), k16);
  } else {
    for (int32_t x = 0; x < w; ++x)
      out[x] = mean1(mean1(absDiff1(r[x], a[x]), absDiff1(r[x], b[x])), absDiff1(a[x], b[x]));
  }
}

// The pair error, its cross median and the 5 x 5 box of that, written
// without the plane copies that median5 and box5 make: S2 gets the error as
// it stands before the median (the copy median5 leaves), S1 the median with
// the error's outer ring (the copy box5 leaves), E the box inside and S1's
// values on its two outer rings. The errors are never negative.
template <class T>
void pairErrorSmoothed(Win<const T> r, Win<const T> a, Win<const T> b, T weight, PlaneBuf<T>& E, PlaneBuf<T>& S1,
                       PlaneBuf<T>& S2, int32_t w, int32_t h) {
  // For int16_t, a negative weight fails the k > 64 test and gives the unscaled error.
  const int32_t k = weight;
  for (int32_t y = 0; y < h; ++y) {
    const T *__restrict rr = r.row(y), *__restrict ra = a.row(y), *__restrict rb = b.row(y);
    T* __restrict raw = S2.row(y);
    if constexpr (std::is_same_v<T, uint8_t>) {
      // The uint8_t path uses the row helper above. The int16_t path inlines the same formula with
      // scale1Narrow.
      pairErrorRow8u(rr, ra, rb, k, raw, w);
    } else if (k > 64) {
      for (int32_t x = 0; x < w; ++x)
        raw[x] = scale1Narrow(mean1(mean1(absDiff1(rr[x], ra[x]), absDiff1(rr[x], rb[x])), absDiff1(ra[x], rb[x])), k);
    } else {
      for (int32_t x = 0; x < w; ++x)
        raw[x] = mean1(mean1(absDiff1(rr[x], ra[x]), absDiff1(rr[x], rb[x])), absDiff1(ra[x], rb[x]));
    }
  }
  // This pass reproduces median5 with S2 as its source. The first and last rows and the first and
  // last columns keep the raw error, because the 3 x 3 cross does not fit there.
  for (int32_t y = 0; y < h; ++y) {
    const T* src = S2.row(y);
    T* m = S1.row(y);
    if (y == 0 || y == h - 1) {
      std::copy(src, src + w, m);
      continue;
    }
    medianCrossRow(S2.row(y - 1), src, S2.row(y + 1), m, w);
    m[0] = src[0];
    // In a one-column block, m[0] is already the only pixel.
    if (w > 1) m[w - 1] = src[w - 1];
  }
  for (int32_t y = 0; y < h; ++y) {
    const T* m = S1.row(y);
    T* e = E.row(y);
    // Where the 5 x 5 box does not fit, the whole row is taken from S1. This covers the two top
    // and two bottom rows, and every row when w < 5, matching box5, whose interior (2 .. w-3, 2 ..
    // h-3) is empty there.
    if (y < 2 || y >= h - 2 || w < 5) {
      std::copy(m, m + w, e);
      continue;
    }
    // On interior rows only the two outer columns on each side come from S1. The columns in
    // between are written by boxMean5NonNegative below.
    e[0] = m[0];
    e[1] = m[1];
    e[w - 2] = m[w - 2];
    e[w - 1] = m[w - 1];
  }
  // This holds one five-row column sum per x. w is positive here because empty blocks return
  // earlier.
  std::vector<int32_t> columns(static_cast<size_t>(w));
  // The sums are never negative, which permits the float rounding in nearestTwentyFifth. For a sum
  // of 37: (74 + 25 + 0.5) * 0.02 = 1.99, so the result is 1, the nearest integer to 1.48. For a
  // sum of 38: 101.5 * 0.02 = 2.03, so the result is 2.
  boxMean5NonNegative(asConst(win(S1)), win(E), w, h, columns.data());
}

template <class T>
int pairCore(const PlaneBuf<T>& ref, const PlaneBuf<T>& fa, const PlaneBuf<T>& fb, T weight, int32_t rx, int32_t ry,
             int32_t ax, int32_t ay, int32_t bx, int32_t by, PlaneBuf<T>& E, PlaneBuf<T>& P, PlaneBuf<T>& S1,
             PlaneBuf<T>& S2) {
  // The block size is taken from E, so a caller chooses the block by sizing E. holdsSize(E) then
  // only checks that the record holds its pixels.
  const int32_t w = E.width, h = E.height;
  if (!holdsSize(E, w, h) || !holdsSize(P, w, h) || !holdsBlock(ref, rx, ry, w, h) ||
      !holdsBlock(fa, ax, ay, w, h) || !holdsBlock(fb, bx, by, w, h))
    return 0;
  // S1 and S2 may not alias any input or output, but they may alias each other; that case takes
  // the unfused path below.
  for (const PlaneBuf<T>* s : {&S1, &S2})
    if (!distinctFrom(s, {&ref, &fa, &fb, &E, &P})) return 0;
  // The size checks have already passed here, so an empty block succeeds without writing anything.
  if (w == 0 || h == 0) return 1;
  const auto r = win(ref, rx, ry), a = win(fa, ax, ay), b = win(fb, bx, by);
  if (&S1 != &S2) {
    // The copies of median5 and box5 give the scratch planes E's size.
    if (S1.width != w || S1.height != h) copyWhole(E, S1);
    if (S2.width != w || S2.height != h) copyWhole(E, S2);
    pairErrorSmoothed(r, a, b, weight, E, S1, S2, w, h);
  } else {
    // With one shared scratch plane, the plain steps run in order. median5's copy of the raw error
    // is then overwritten by box5's copy of the median, so the shared plane ends up holding the
    // median.
    const auto e = win(E);
    for (int32_t y = 0; y < h; ++y) {
      const T *rr = r.row(y), *ra = a.row(y), *rb = b.row(y);
      T* re = e.row(y);
      for (int32_t x = 0; x < w; ++x) {
        T v = mean1(mean1(absDiff1(rr[x], ra[x]), absDiff1(rr[x], rb[x])), absDiff1(ra[x], rb[x]));
        re[x] = weight > 64 ? scale1(v, weight) : v;
      }
    }
    median5(E, w, h, S2);
    box5(E, w, h, S1);
  }
  // P is written last and does not depend on E. The validation above guarantees that it does not
  // overlap S1 or S2.
  const auto p = win(P);
  for (int32_t y = 0; y < h; ++y) {
    const T *__restrict ra = a.row(y), *__restrict rb = b.row(y);
    T* __restrict rp = p.row(y);
    for (int32_t x = 0; x < w; ++x) rp[x] = mean1(ra[x], rb[x]);
  }
  return 1;
}

// The error of the three-plane pair members: luma as predictPair, (+) the
// chroma term, then the luma weight above 64.
void pair3Error(const Img3& ref, const Img3& fa, const Img3& fb, uint8_t chromaWeight, uint8_t lumaWeight,
                int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, int32_t w,
                int32_t h) {
  // Each pixel takes the luma error, adds the saturating chroma term, then applies the luma
  // weight. With v = 10, chroma 5 and lumaWeight 128, the sum is 15, which scales to 15 * 128 / 64
  // = 30.
  for (int32_t y = 0; y < h; ++y) {
    const Rows3 r = rows3(ref, rx, ry, y), a = rows3(fa, ax, ay, y), b = rows3(fb, bx, by, y);
    uint8_t* re = E.row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = mean1(mean1(absDiff1(r.k[0][x], a.k[0][x]), absDiff1(r.k[0][x], b.k[0][x])),
                        absDiff1(a.k[0][x], b.k[0][x]));
      // A chroma weight of 8 or less drops the chroma term entirely.
      if (chromaCounts(chromaWeight))
        v = addSat1(v, chromaTerm(r.k[1][x], a.k[1][x], b.k[1][x], r.k[2][x], a.k[2][x], b.k[2][x], chromaWeight));
      re[x] = lumaWeight > 64 ? scale1(v, lumaWeight) : v;
    }
  }
}

// Unlike pairCore, the scratch planes are checked only against E, not against the inputs or P.
bool pair3Args(const Img3& ref, const Img3& fa, const Img3& fb, int32_t rx, int32_t ry, int32_t ax, int32_t ay,
               int32_t bx, int32_t by, const Plane8& E, const Img3& P, const Plane8& S1, const Plane8& S2) {
  const int32_t w = E.width, h = E.height;
  return holdsSize(E, w, h) && holdsSize(P, w, h) && holdsBlock(ref, rx, ry, w, h) &&
         holdsBlock(fa, ax, ay, w, h) && holdsBlock(fb, bx, by, w, h) && distinctFrom(&S1, {&E}) &&
         distinctFrom(&S2, {&E});
}

// Selects the second smoothing step: a 5 x 5 box, or a copy of E followed by blur.
enum class Smooth { MedianBox, MedianBlur };

int pair3(const Img3& ref, const Img3& fa, const Img3& fb, float sigma, uint8_t chromaWeight, uint8_t lumaWeight,
          int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, Img3& P, Plane8& S1,
          Plane8& S2, Smooth smooth) {
  if (!pair3Args(ref, fa, fb, rx, ry, ax, ay, bx, by, E, P, S1, S2)) return 0;
  const int32_t w = E.width, h = E.height;
  if (w == 0 || h == 0) return 1;
  pair3Error(ref, fa, fb, chromaWeight, lumaWeight, rx, ry, ax, ay, bx, by, E, w, h);
  // Both variants leave the copy of the raw error in S2.
  median5(E, w, h, S2);
  if (smooth == Smooth::MedianBox) {
    box5(E, w, h, S1);
  } else {
    // S1 receives the median-filtered E before any blur.
    copyWhole(E, S1);
    // blur runs only when sigma exceeds 0.8 in the double comparison. The box entry points pass 0
    // and never reach this branch.
    blur(E, sigma, S2);
  }
  meanPlanes(fa, ax, ay, fb, bx, by, P, w, h);
  return 1;
}

// A null roi or a negative side is refused. *w and *h are written only on success.
bool roiSize(const RoiSize* roi, int32_t* w, int32_t* h) {
  if (roi == nullptr || roi->width < 0 || roi->height < 0) return false;
  *w = roi->width;
  *h = roi->height;
  return true;
}

}  // namespace

int predictPair_8u(const Plane8& ref, const Plane8& frameA, const Plane8& frameB, uint8_t weight, int32_t rx,
                   int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, Plane8& P, Plane8& S1,
                   Plane8& S2) {
  return pairCore(ref, frameA, frameB, weight, rx, ry, ax, ay, bx, by, E, P, S1, S2);
}
int predictPair_16s(const PlaneBuf<int16_t>& ref, const PlaneBuf<int16_t>& frameA, const PlaneBuf<int16_t>& frameB,
                    int16_t weight, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                    PlaneBuf<int16_t>& E, PlaneBuf<int16_t>& P, PlaneBuf<int16_t>& S1, PlaneBuf<int16_t>& S2) {
  return pairCore(ref, frameA, frameB, weight, rx, ry, ax, ay, bx, by, E, P, S1, S2);
}
int predictPairSame_8u(const Plane8& ref, const Plane8& frame, uint8_t weight, int32_t rx, int32_t ry, int32_t ax,
                       int32_t ay, int32_t bx, int32_t by, Plane8& E, Plane8& P, Plane8& S1, Plane8& S2) {
  // A and B come from the same frame and differ only in their offsets.
  return pairCore(ref, frame, frame, weight, rx, ry, ax, ay, bx, by, E, P, S1, S2);
}
int predictPairSame_16s(const PlaneBuf<int16_t>& ref, const PlaneBuf<int16_t>& frame, int16_t weight, int32_t rx,
                        int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, PlaneBuf<int16_t>& E,
                        PlaneBuf<int16_t>& P, PlaneBuf<int16_t>& S1, PlaneBuf<int16_t>& S2) {
  return pairCore(ref, frame, frame, weight, rx, ry, ax, ay, bx, by, E, P, S1, S2);
}

int predictPair3_8u(const Img3& ref, const Img3& frameA, const Img3& frameB, uint8_t chromaWeight, uint8_t lumaWeight,
                    int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, Img3& P,
                    Plane8& S1, Plane8& S2) {
  return pair3(ref, frameA, frameB, 0.f, chromaWeight, lumaWeight, rx, ry, ax, ay, bx, by, E, P, S1, S2,
               Smooth::MedianBox);
}
int predictPairSame3_8u(const Img3& ref, const Img3& frame, uint8_t chromaWeight, uint8_t lumaWeight, int32_t rx,
                        int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, Img3& P, Plane8& S1,
                        Plane8& S2) {
  return pair3(ref, frame, frame, 0.f, chromaWeight, lumaWeight, rx, ry, ax, ay, bx, by, E, P, S1, S2,
               Smooth::MedianBox);
}
int predictPairBlur3_8u(const Img3& ref, const Img3& frameA, const Img3& frameB, float sigma, uint8_t chromaWeight,
                        uint8_t lumaWeight, int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                        Plane8& E, Img3& P, Plane8& S1, Plane8& S2) {
  return pair3(ref, frameA, frameB, sigma, chromaWeight, lumaWeight, rx, ry, ax, ay, bx, by, E, P, S1, S2,
               Smooth::MedianBlur);
}
int predictPairSameBlur3_8u(const Img3& ref, const Img3& frame, float sigma, uint8_t chromaWeight, uint8_t lumaWeight,
                            int32_t rx, int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E,
                            Img3& P, Plane8& S1, Plane8& S2) {
  return pair3(ref, frame, frame, sigma, chromaWeight, lumaWeight, rx, ry, ax, ay, bx, by, E, P, S1, S2,
               Smooth::MedianBlur);
}

// The luma error here has no |A - B| term. The luma weight is applied to the block after median
// and blur rather than before, so scaling follows smoothing. The single scratch plane S serves
// both steps.
int predictPairMeanBlur3_8u(const Img3& ref3, const RoiSize* roi, float sigma, uint8_t chromaWeight,
                            uint8_t lumaWeight, int32_t rx, int32_t ry, const Img3& frameB, int32_t bx, int32_t by,
                            const Img3& frameA, int32_t ax, int32_t ay, Plane8& E, Img3& P, Plane8& S) {
  int32_t w, h;
  // S is checked only against E. A block of 0 x 0 from roi passes and returns 1.
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(P, w, h) || !holdsBlock(ref3, rx, ry, w, h) ||
      !holdsBlock(frameA, ax, ay, w, h) || !holdsBlock(frameB, bx, by, w, h) || !distinctFrom(&S, {&E}))
    return 0;
  if (w == 0 || h == 0) return 1;
  for (int32_t y = 0; y < h; ++y) {
    const Rows3 r = rows3(ref3, rx, ry, y), a = rows3(frameA, ax, ay, y), b = rows3(frameB, bx, by, y);
    uint8_t* re = E.row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = mean1(absDiff1(r.k[0][x], a.k[0][x]), absDiff1(r.k[0][x], b.k[0][x]));
      if (chromaCounts(chromaWeight))
        v = addSat1(v, chromaTerm(r.k[1][x], a.k[1][x], b.k[1][x], r.k[2][x], a.k[2][x], b.k[2][x], chromaWeight));
      re[x] = v;
    }
  }
  median5(E, w, h, S);
  blur(E, sigma, S);
  if (lumaWeight > 64) scale(win(E), lumaWeight, w, h);
  meanPlanes(frameA, ax, ay, frameB, bx, by, P, w, h);
  return 1;
}

// A reference block is absent, and the error mixes the A/B difference with a field motion measure
// M taken from plane 0 of four other windows.
int predictPairFieldMax3_8u(const Img3& fieldPlanes, const RoiSize* roi, float sigma, uint8_t chromaWeight,
                            uint8_t lumaWeight, const Img3& frameA, int32_t ax, int32_t ay, const Img3& frameB,
                            int32_t bx, int32_t by, int32_t fx1, int32_t fy1, const Img3& frameG, int32_t gx,
                            int32_t gy, int32_t fx2, int32_t fy2, const Img3& frameH, int32_t hx, int32_t hy,
                            Plane8& E, Plane8& S1, Img3& P, Plane8& S2) {
  int32_t w, h;
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(P, w, h) || !holdsBlock(frameA, ax, ay, w, h) ||
      !holdsBlock(frameB, bx, by, w, h) || !holdsBlock(fieldPlanes, fx1, fy1, w, h) ||
      !holdsBlock(fieldPlanes, fx2, fy2, w, h) || !holdsBlock(frameG, gx, gy, w, h) ||
      !holdsBlock(frameH, hx, hy, w, h) || !distinctFrom(&S1, {&E}) || !distinctFrom(&S2, {&E}))
    return 0;
  if (w == 0 || h == 0) return 1;
  // M in P plane 1, which the prediction overwrites at the end.
  const auto m = win(P, 1);
  for (int32_t y = 0; y < h; ++y) {
    // Both field windows are read from plane 0 of fieldPlanes, and G and H are read from plane 0
    // of their frames.
    const uint8_t *f1 = fieldPlanes.row(0, fy1 + y) + fx1, *f2 = fieldPlanes.row(0, fy2 + y) + fx2;
    const uint8_t *g = frameG.row(0, gy + y) + gx, *hh = frameH.row(0, hy + y) + hx;
    uint8_t* rm = m.row(y);
    for (int32_t x = 0; x < w; ++x) rm[x] = mean1(absDiff1(f1[x], g[x]), absDiff1(f2[x], hh[x]));
  }
  // M must be fully formed before this pass, because each row also reads M from the row below.
  for (int32_t y = 0; y < h; ++y) {
    const Rows3 a = rows3(frameA, ax, ay, y), b = rows3(frameB, bx, by, y);
    const uint8_t* rm = m.row(y);
    // The last row has no row below, so it uses only its own M.
    const uint8_t* below = y + 1 < h ? m.row(y + 1) : nullptr;
    uint8_t* re = E.row(y);
    for (int32_t x = 0; x < w; ++x) {
      // For example, with |A0 - B0| = 4, M[y] = 9 and M[y + 1] = 12, v becomes 12.
      uint8_t v = std::max(absDiff1(a.k[0][x], b.k[0][x]), rm[x]);
      if (below != nullptr) v = std::max(v, below[x]);
      if (chromaCounts(chromaWeight))
        v = addSat1(v, chromaPairTerm(a.k[1][x], b.k[1][x], a.k[2][x], b.k[2][x], chromaWeight));
      re[x] = lumaWeight > 64 ? scale1(v, lumaWeight) : v;
    }
  }
  median5(E, w, h, S2);
  copyWhole(E, S1);
  blur(E, sigma, S2);
  // This overwrites P plane 1, where M was kept, so M is no longer needed by this point.
  meanPlanes(frameA, ax, ay, frameB, bx, by, P, w, h);
  return 1;
}

// Two windows of one frame are compared with no reference, as with a field or temporal difference.
int predictPairSameNoRef3_8u(const Img3& frame3, const RoiSize* roi, float sigma, uint8_t chromaWeight,
                             uint8_t lumaWeight, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plane8& E,
                             Plane8& S1, Img3& P, Plane8& S2) {
  int32_t w, h;
  if (!roiSize(roi, &w, &h) || !holdsSize(E, w, h) || !holdsSize(P, w, h) || !holdsBlock(frame3, x1, y1, w, h) ||
      !holdsBlock(frame3, x2, y2, w, h) || !distinctFrom(&S1, {&E}) || !distinctFrom(&S2, {&E}))
    return 0;
  if (w == 0 || h == 0) return 1;
  for (int32_t y = 0; y < h; ++y) {
    const Rows3 p = rows3(frame3, x1, y1, y), q = rows3(frame3, x2, y2, y);
    uint8_t* re = E.row(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = absDiff1(p.k[0][x], q.k[0][x]);
      if (chromaCounts(chromaWeight))
        v = addSat1(v, chromaPairTerm(p.k[1][x], q.k[1][x], p.k[2][x], q.k[2][x], chromaWeight));
      // Unlike the other members, any luma weight other than 64 scales here, so weights below 64
      // shrink the error.
      re[x] = lumaWeight != 64 ? scale1(v, lumaWeight) : v;
    }
  }
  median5(E, w, h, S2);
  copyWhole(E, S1);
  // In single precision a sigma of exactly 0.8f does not blur, whereas the double test used
  // elsewhere would blur it.
  blur(E, sigma, S2, BlurThreshold::Single);
  // P is the mean of the two windows of the same frame.
  meanPlanes(frame3, x1, y1, frame3, x2, y2, P, w, h);
  return 1;
}

}  // namespace vx
