/*
 * Computes paired block predictions for 8-bit three-plane frames. Each entry first builds a Blocks
 * record through makeBlocks, which refuses offsets whose sum leaves the int32 range. It then
 * checks with usable, holdsSize and holdsBlock that every source covers its block and every output
 * covers the block size, and returns 0 before writing anything if one does not. After that it
 * returns 1 at once for a block of no pixels, else writes its luma error planes from plane 0 and
 * the prediction P through meanPlanes. The Diff, MatchShift and Match forms share meanErrorAndDiff
 * and differ only in which windows they hand it.
 */
#include "candidates/bi_predict.h"

#include <initializer_list>
#include <limits>

#include "planes/block_arith.h"

namespace vx {
namespace {

using namespace detail;
using Img3 = Plane3Buf<uint8_t>;
using Plane8 = PlaneBuf<uint8_t>;

// The blocks of one call: reference at (x, y), A and B at their offsets,
// the size from the first error output.
struct Blocks {
  // x, y is the reference origin, ax/ay and bx/by the origins of the blocks in frames A and B, and
  // w, h the block size taken from the first error output.
  int32_t x, y, ax, ay, bx, by, w, h;
};
bool makeBlocks(int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx, int32_t bdy, const Plane8& first,
                Blocks* b) {
  // The sums are made in 64 bits so that an overflow refuses the call instead of wrapping: x =
  // 2147483000 with adx = 1000 gives 2147484000, above the int32 maximum, so the result is false
  // and *b is left untouched.
  auto fits = [](int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
  };
  if (!fits(int64_t(x) + adx) || !fits(int64_t(y) + ady) || !fits(int64_t(x) + bdx) || !fits(int64_t(y) + bdy))
    return false;
  *b = {x, y, x + adx, y + ady, x + bdx, y + bdy, first.width, first.height};
  return true;
}

// Outputs hold the block; the reference and both frames hold theirs.
template <class Ref>
bool usable(const Ref& ref, const Img3& fa, const Img3& fb, const Blocks& b, std::initializer_list<const Plane8*> outs,
            const Img3& P) {
  // Callers list one or two outputs; each must hold a w by h block from its origin.
  for (const Plane8* o : outs)
    if (!holdsSize(*o, b.w, b.h)) return false;
  // P is checked for size only, as it is written from its origin, while each source must hold its
  // block at that block's own position.
  return holdsSize(P, b.w, b.h) && holdsBlock(ref, b.x, b.y, b.w, b.h) && holdsBlock(fa, b.ax, b.ay, b.w, b.h) &&
         holdsBlock(fb, b.bx, b.by, b.w, b.h);
}

// All three planes are averaged, so chroma enters the result only through P.
void meanPlanes(const Img3& fa, const Img3& fb, const Blocks& b, Img3& P) {
  for (int k = 0; k < 3; ++k) mean(win(fa, k, b.ax, b.ay), win(fb, k, b.bx, b.by), win(P, k), b.w, b.h);
}

// E := mean(|B - R|, |A - R|) and D := |B - A| for luma windows.
void meanErrorAndDiff(Win<const uint8_t> r, Win<const uint8_t> ra, Win<const uint8_t> rb, Win<const uint8_t> a,
                      Win<const uint8_t> b, Plane8& D, Plane8& E, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    // r is compared with ra and rb to make E, while a and b make D; callers choose whether these
    // are the frames or the match planes.
    const uint8_t *pr = r.row(y), *pa = ra.row(y), *pb = rb.row(y), *fa = a.row(y), *fb = b.row(y);
    uint8_t *pe = E.row(y), *pd = D.row(y);
    for (int32_t x = 0; x < w; ++x) {
      pe[x] = mean1(absDiff1(pb[x], pr[x]), absDiff1(pa[x], pr[x]));
      pd[x] = absDiff1(fb[x], fa[x]);
    }
  }
}

}  // namespace

int biPredict3_8u(const Img3& ref3, const Img3& frameA, const Img3& frameB, int32_t x, int32_t y, int32_t adx,
                  int32_t ady, int32_t bdx, int32_t bdy, Plane8& E, Img3& P) {
  Blocks b;
  if (!makeBlocks(x, y, adx, ady, bdx, bdy, E, &b) || !usable(ref3, frameA, frameB, b, {&E}, P)) return 0;
  // The checks run first, so an empty block with a bad offset still gets 0.
  if (b.w == 0 || b.h == 0) return 1;
  const auto r = win(ref3, 0, x, y), a = win(frameA, 0, b.ax, b.ay), bb = win(frameB, 0, b.bx, b.by);
  // Here the two luma errors are added with saturation rather than averaged, so 200 and 100 give
  // 255.
  for (int32_t j = 0; j < b.h; ++j)
    for (int32_t i = 0; i < b.w; ++i)
      E.at(i, j) = addSat1(absDiff1(bb.row(j)[i], r.row(j)[i]), absDiff1(a.row(j)[i], r.row(j)[i]));
  meanPlanes(frameA, frameB, b, P);
  return 1;
}

int biPredictError_8u(const Img3& ref3, const Img3& frameA, const Img3& frameB, int32_t x, int32_t y, int32_t adx,
                      int32_t ady, int32_t bdx, int32_t bdy, Plane8& E, Plane8& S) {
  Blocks b;
  if (!makeBlocks(x, y, adx, ady, bdx, bdy, E, &b) || !holdsSize(E, b.w, b.h) || !holdsSize(S, b.w, b.h) ||
      !holdsBlock(ref3, x, y, b.w, b.h) || !holdsBlock(frameA, b.ax, b.ay, b.w, b.h) ||
      !holdsBlock(frameB, b.bx, b.by, b.w, b.h))
    return 0;
  if (b.w == 0 || b.h == 0) return 1;
  const auto r = win(ref3, 0, x, y);
  // S first holds |A - R| and keeps it; E holds |B - R| until the saturated sum replaces it in
  // place.
  absDiff(win(frameB, 0, b.bx, b.by), r, win(E), b.w, b.h);
  absDiff(win(frameA, 0, b.ax, b.ay), r, win(S), b.w, b.h);
  addSat(asConst(win(E)), asConst(win(S)), win(E), b.w, b.h);
  // Top down: row y + 1 is still the sum when row y is averaged with it.
  for (int32_t j = 0; j + 1 < b.h; ++j)
    for (int32_t i = 0; i < b.w; ++i) E.at(i, j) = mean1(E.at(i, j), E.at(i, j + 1));
  return 1;
}

int biPredictError3_8u(const Img3& ref3, const Img3& frameA, const Img3& frameB, int32_t x, int32_t y, int32_t adx,
                       int32_t ady, int32_t bdx, int32_t bdy, Plane8& E, const Plane8& bias, Img3& P) {
  Blocks b;
  if (!makeBlocks(x, y, adx, ady, bdx, bdy, E, &b) || !usable(ref3, frameA, frameB, b, {&E, &bias}, P)) return 0;
  if (b.w == 0 || b.h == 0) return 1;
  const auto r = win(ref3, 0, x, y), a = win(frameA, 0, b.ax, b.ay), bb = win(frameB, 0, b.bx, b.by);
  for (int32_t j = 0; j < b.h; ++j)
    for (int32_t i = 0; i < b.w; ++i) {
      const uint8_t rv = r.row(j)[i], av = a.row(j)[i], bv = bb.row(j)[i];
      // The int32 cast lets the bias subtraction go negative before sat clamps it: with bv = 10,
      // av = 30 and rv = 20 the mean error is 10, and a bias of 15 gives 0, not a wrapped byte.
      const uint8_t toRef = sat<uint8_t>(int32_t(mean1(absDiff1(bv, rv), absDiff1(av, rv))) - bias.at(i, j));
      // E at (i, j) is read before it is written, so the caller's base value enters the mean.
      E.at(i, j) = mean1(absDiff1(bv, av), addSat1(E.at(i, j), toRef));
    }
  meanPlanes(frameA, frameB, b, P);
  return 1;
}

int biPredictDiff3_8u(const Img3& ref3, const Img3& frameA, const Img3& frameB, int32_t x, int32_t y, int32_t adx,
                      int32_t ady, int32_t bdx, int32_t bdy, Plane8& D, Plane8& E, Img3& P) {
  Blocks b;
  if (!makeBlocks(x, y, adx, ady, bdx, bdy, D, &b) || !usable(ref3, frameA, frameB, b, {&D, &E}, P)) return 0;
  if (b.w == 0 || b.h == 0) return 1;
  const auto a = win(frameA, 0, b.ax, b.ay), bb = win(frameB, 0, b.bx, b.by);
  // Both the error windows and the difference windows are the frame blocks here, so E compares the
  // frames with R and D compares the frames with each other.
  meanErrorAndDiff(win(ref3, 0, x, y), a, bb, a, bb, D, E, b.w, b.h);
  meanPlanes(frameA, frameB, b, P);
  return 1;
}

int biPredictMatchShift3_8u(const Img3& frameA, const Img3& frameB, const Img3& ref3, const Plane8& matchA,
                            const Plane8& matchB, int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx,
                            int32_t bdy, int32_t madx, int32_t mady, int32_t mbdx, int32_t mbdy, Plane8& D, Plane8& E,
                            Img3& P) {
  Blocks b, m;
  // The second record m only supplies the match offsets; its size equals b's, as both come from D.
  if (!makeBlocks(x, y, adx, ady, bdx, bdy, D, &b) || !makeBlocks(x, y, madx, mady, mbdx, mbdy, D, &m) ||
      !usable(ref3, frameA, frameB, b, {&D, &E}, P) || !holdsBlock(matchA, m.ax, m.ay, b.w, b.h) ||
      !holdsBlock(matchB, m.bx, m.by, b.w, b.h))
    return 0;
  if (b.w == 0 || b.h == 0) return 1;
  meanErrorAndDiff(win(ref3, 0, x, y), win(matchA, m.ax, m.ay), win(matchB, m.bx, m.by), win(frameA, 0, b.ax, b.ay),
                   win(frameB, 0, b.bx, b.by), D, E, b.w, b.h);
  meanPlanes(frameA, frameB, b, P);
  return 1;
}

int biPredictMatch3_8u(const Img3& frameA, const Img3& frameB, const Plane8& ref, const Plane8& matchA,
                       const Plane8& matchB, int32_t x, int32_t y, int32_t adx, int32_t ady, int32_t bdx, int32_t bdy,
                       Plane8& D, Plane8& E, Img3& P) {
  Blocks b;
  if (!makeBlocks(x, y, adx, ady, bdx, bdy, D, &b) || !usable(ref, frameA, frameB, b, {&D, &E}, P) ||
      !holdsBlock(matchA, b.ax, b.ay, b.w, b.h) || !holdsBlock(matchB, b.bx, b.by, b.w, b.h))
    return 0;
  if (b.w == 0 || b.h == 0) return 1;
  // The match planes are read at the frames' offsets, and R comes from the single plane ref rather
  // than from plane 0 of a three-plane image.
  meanErrorAndDiff(win(ref, x, y), win(matchA, b.ax, b.ay), win(matchB, b.bx, b.by), win(frameA, 0, b.ax, b.ay),
                   win(frameB, 0, b.bx, b.by), D, E, b.w, b.h);
  meanPlanes(frameA, frameB, b, P);
  return 1;
}

}  // namespace vx
