/*
 * Builds match-pair candidates: matchPair checks every block first, computes E pixel by pixel from
 * ref3 against two match frames, smooths it with E2 as scratch, refills E2 with the match-frame
 * luma difference and fills P from the prediction frames. The two public entries differ only in
 * sharing one match and one pred frame and in the offset, which the pair form fixes at 0.
 */
#include "candidates/predict_match.h"

#include "candidates/predict_steps.h"

namespace vx {
namespace {

using namespace detail;
using Img3 = Plane3Buf<uint8_t>;
using Plane8 = PlaneBuf<uint8_t>;

int matchPair(const Img3& ref3, const Img3& matchA, const Img3& matchB, const Img3& predA, const Img3& predB,
              float sigma, uint8_t chromaWeight, uint8_t lumaWeight, uint8_t offset, int32_t rx, int32_t ry,
              int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, Img3& P, Plane8& E2) {
  // The block size comes from E itself; an E with zero width or height is a success with nothing
  // written.
  const int32_t w = E.width, h = E.height;
  if (!holdsSize(E, w, h) || !holdsSize(P, w, h) || !holdsSize(E2, w, h) || !distinctFrom(&E2, {&E}) ||
      !holdsBlock(ref3, rx, ry, w, h) || !holdsBlock(matchA, ax, ay, w, h) || !holdsBlock(matchB, bx, by, w, h) ||
      !holdsBlock(predA, ax, ay, w, h) || !holdsBlock(predB, bx, by, w, h))
    return 0;
  if (w == 0 || h == 0) return 1;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* re = E.row(y);
    for (int32_t x = 0; x < w; ++x) {
      auto r = [&](int k) { return ref3.at(k, rx + x, ry + y); };
      auto a = [&](int k) { return matchA.at(k, ax + x, ay + y); };
      auto b = [&](int k) { return matchB.at(k, bx + x, by + y); };
      // A saturating sum, not a mean: r0 = 0 with a0 = b0 = 200 gives 255.
      uint8_t v = addSat1(absDiff1(r(0), a(0)), absDiff1(r(0), b(0)));
      if (chromaCounts(chromaWeight))
        v = addSat1(v, chromaTerm(r(1), a(1), b(1), r(2), a(2), b(2), chromaWeight, true));
      // Only weights above 64 scale; 64 or below leaves v unchanged.
      re[x] = lumaWeight > 64 ? scale1(v, lumaWeight) : v;
    }
  }
  // The blur runs before E2 is refilled because E2 is its scratch.
  blur(E, sigma, E2);
  absDiff(win(matchA, 0, ax, ay), win(matchB, 0, bx, by), win(E2), w, h);
  for (int k = 0; k < 3; ++k) mean(win(predA, k, ax, ay), win(predB, k, bx, by), win(P, k), w, h);
  // The offset is added after the blur, so it is not smoothed; the pair entry passes 0 and skips
  // this.
  if (offset != 0) {
    addConst(win(E), offset, w, h);
    addConst(win(E2), offset, w, h);
  }
  return 1;
}

}  // namespace

int predictMatchPair3_8u(const Img3& ref3, const Img3& matchA, const Img3& matchB, const Img3& predA,
                         const Img3& predB, float sigma, uint8_t chromaWeight, uint8_t lumaWeight, int32_t rx,
                         int32_t ry, int32_t ax, int32_t ay, int32_t bx, int32_t by, Plane8& E, Img3& P, Plane8& E2) {
  return matchPair(ref3, matchA, matchB, predA, predB, sigma, chromaWeight, lumaWeight, 0, rx, ry, ax, ay, bx, by, E,
                   P, E2);
}
int predictMatchPairSame3_8u(const Img3& ref3, const Img3& match, const Img3& pred, float sigma, uint8_t chromaWeight,
                             uint8_t lumaWeight, uint8_t offset, int32_t rx, int32_t ry, int32_t ax, int32_t ay,
                             int32_t bx, int32_t by, Plane8& E, Img3& P, Plane8& E2) {
  return matchPair(ref3, match, match, pred, pred, sigma, chromaWeight, lumaWeight, offset, rx, ry, ax, ay, bx, by, E,
                   P, E2);
}

}  // namespace vx
