/*
 * Runs the three-plane sharpening pass and the in-place 7-tap chroma blur it uses. process checks
 * the planes, then runs the luma EnhEdge, the chroma blur, the clamped shift and the luma-guided
 * chroma rebuild in that fixed order, each behind its own settings test. A single work plane
 * serves the blur and the shift of both chroma planes; each helper copies its plane into it before
 * reading, so nothing left from an earlier use is read.
 */
#include "filters/enh_edge_yuv.h"

#include <algorithm>
#include <cmath>

#include "filters/chroma_guide.h"
#include "filters/gauss_kernel7.h"
#include "planes/plane_copy.h"
#include "platform/prim/copy.h"
#include "platform/prim/filter_sep.h"

namespace vx {
namespace {

// A 7-tap kernel anchored at tap 3 needs 3 pixels on each side, which is why every filtered region
// starts at row or column 3.
constexpr int32_t kTaps = 7, kAnchor = 3, kMaxShift = 7;

// Thresholds are compared in single precision, so that a setting given as
// 0.4 (stored as the float nearest to it) counts as 0.4 and not above.
bool above(float v, float level) { return v > level; }

bool sameSize(const PlaneBuf<float>& a, const PlaneBuf<float>& b) { return a.width == b.width && a.height == b.height; }

// Cb, Cr (x, y) = old (x - sx, y - sy), clamped to the plane.
void shiftPlane(PlaneBuf<float>& plane, int32_t sx, int32_t sy, PlaneBuf<float>& work) {
  // Each output pixel reads an earlier position that may already be overwritten, so it reads from
  // this copy. With sx = 2 and W = 10, x = 0 and 1 take old column 0 and x = 9 takes old column 7.
  copyPlane_32f(plane, work);
  const int32_t W = plane.width, H = plane.height;
  for (int32_t y = 0; y < H; ++y) {
    const float* s = work.row(std::min(std::max(y - sy, 0), H - 1));
    float* d = plane.row(y);
    for (int32_t x = 0; x < W; ++x) d[x] = s[std::min(std::max(x - sx, 0), W - 1)];
  }
}

}  // namespace

void blurGauss7_32f(PlaneBuf<float>& plane, float sigmaX, float sigmaY, PlaneBuf<float>& work) {
  const int32_t W = plane.width, H = plane.height;
  if (W < kTaps || H < kTaps || !plane.holdsPixels()) return;
  const bool down = sigmaBlurs(sigmaY), across = sigmaBlurs(sigmaX);
  if (!down && !across) return;
  copyPlane_32f(plane, work);
  const RoiSize inner = makeRoiSize(W - 6, H - 6);
  // Reads plane rows 0 .. H - 1 and writes rows 3 .. H - 4 of work across the full width; work's
  // frame rows keep the copy.
  if (down)
    prim::filterColumn_32f(plane.row(3), plane.step, work.row(3), work.step, makeRoiSize(W, H - 6),
                           selectGaussKernel7(sigmaY), kTaps, kAnchor);
  // The row pass reads columns 0 .. W - 1 of work but writes only the inner area, so plane's left
  // and right frame stays original even where the column pass changed work.
  if (across)
    prim::filterRow_32f(work.row(3) + 3, work.step, plane.row(3) + 3, plane.step, inner, selectGaussKernel7(sigmaX),
                        kTaps, kAnchor);
  else
    prim::copy(work.row(3) + 3, work.step, plane.row(3) + 3, plane.step, inner);
}

int EnhEdgeYUV::process(PlaneBuf<float>& Y, PlaneBuf<float>& cb, PlaneBuf<float>& cr) {
  // Aliased records are refused before anything is written.
  if (&Y == &cb || &Y == &cr || &cb == &cr) return 0;
  if (!Y.holdsPixels() || !cb.holdsPixels() || !cr.holdsPixels() || !sameSize(Y, cb) || !sameSize(Y, cr)) return 0;

  if (edge.detailWeight > 1.f || edge.gain > 1.f || above(edge.sigmaX, 0.45f) || above(edge.sigmaY, 0.45f)) {
    PlaneBuf<float> sharpened;
    // Only a result of 1 is copied back; a refusal leaves Y as it was.
    if (edge.process(Y, sharpened) == 1) copyPlane_32f(sharpened, Y);
  }

  PlaneBuf<float> work;
  if (sigmaBlurs(chromaSigmaX) || sigmaBlurs(chromaSigmaY)) {
    blurGauss7_32f(cb, chromaSigmaX, chromaSigmaY, work);
    blurGauss7_32f(cr, chromaSigmaX, chromaSigmaY, work);
  }

  if (shiftX != 0 || shiftY != 0) {
    // The clamped values are stored into the members, so a later call on this object sees them.
    shiftX = std::min(std::max(shiftX, -kMaxShift), kMaxShift);
    shiftY = std::min(std::max(shiftY, -kMaxShift), kMaxShift);
    shiftPlane(cb, shiftX, shiftY, work);
    shiftPlane(cr, shiftX, shiftY, work);
  }

  if (above(alignRadiusX, 0.4f) || above(alignRadiusY, 0.4f)) {
    const ChromaGuide guide{alignRadiusX, alignRadiusY, alignThreshold};
    PlaneBuf<float> rebuiltCb, rebuiltCr;
    if (guide.apply(Y, cb, cr, rebuiltCb, rebuiltCr) == 1) {
      copyPlane_32f(rebuiltCb, cb);
      copyPlane_32f(rebuiltCr, cr);
    }
  }
  // Returns 1 even when every step was skipped or EnhEdge or the guide refused.
  return 1;
}

}  // namespace vx
