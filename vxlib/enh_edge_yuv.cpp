/*
 * Enhances float Y, Cb, Cr planes in place. It optionally sharpens Y through the member edge
 * filter, blurs both chroma planes with a 7-tap Gaussian, shifts them by a clamped whole-pixel
 * offset, and finally realigns chroma on luma edges by copying from the neighbour whose blurred
 * luma best matches. Each step runs only when its settings ask for it, in that fixed order, so the
 * realignment compares against the sharpened Y and moves chroma that is already blurred and
 * shifted. blurGauss7_32f is exported, and realign also uses it to blur a copy of the luma.
 */
#include "vxlib/enh_edge_yuv.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/prim/copy.h"
#include "platform/prim/filter_sep.h"
#include "vxlib/gauss_kernel7.h"
#include "vxlib/plane_copy.h"

namespace vx {
namespace {

// kMaxShift bounds the chroma shift to ±7. kMaxSearch caps the realignment radius at 6, so the
// distance table fits 13 x 13.
constexpr int32_t kTaps = 7, kAnchor = 3, kMaxShift = 7, kMaxSearch = 6;

// Thresholds are compared in single precision, so that a setting given as
// 0.4 (stored as the float nearest to it) counts as 0.4 and not above.
bool above(float v, float level) { return v > level; }

// Computes trunc(r + 0.4). For example, 1.5 gives 1, 0.5 gives 0, NaN or negative values give 0,
// and anything reaching 6 gives 6.
int32_t searchRadius(float r) {
  const double v = std::trunc(static_cast<double>(r) + 0.4);
  if (!(v > 0)) return 0;
  return v >= kMaxSearch ? kMaxSearch : static_cast<int32_t>(v);
}

bool sameSize(const PlaneBuf<float>& a, const PlaneBuf<float>& b) { return a.width == b.width && a.height == b.height; }

// Cb, Cr (x, y) = old (x - sx, y - sy), clamped to the plane.
void shiftPlane(PlaneBuf<float>& plane, int32_t sx, int32_t sy, PlaneBuf<float>& work) {
  copyPlane_32f(plane, work);
  const int32_t W = plane.width, H = plane.height;
  for (int32_t y = 0; y < H; ++y) {
    const float* s = work.row(std::min(std::max(y - sy, 0), H - 1));
    float* d = plane.row(y);
    for (int32_t x = 0; x < W; ++x) d[x] = s[std::min(std::max(x - sx, 0), W - 1)];
  }
}

void realign(const PlaneBuf<float>& Y, PlaneBuf<float>& cb, PlaneBuf<float>& cr, float radiusX, float radiusY,
             float threshold) {
  const int32_t rx = searchRadius(radiusX), ry = searchRadius(radiusY);
  const int32_t W = Y.width, H = Y.height;
  // The plane must hold a full search window and at least one radius must be non-zero; otherwise
  // chroma stays as it is.
  if (int64_t(W) < 2 * rx + 1 || int64_t(H) < 2 * ry + 1 || (rx == 0 && ry == 0)) return;

  PlaneBuf<float> blurred, work, cb0, cr0;
  // A blurred copy of Y, with the radii used as sigmas, serves both to detect edges and as the
  // matching target.
  copyPlane_32f(Y, blurred);
  blurGauss7_32f(blurred, radiusX, radiusY, work);
  // The unmodified chroma is kept so that every pixel copies from original values, not from ones
  // already replaced earlier in the scan.
  copyPlane_32f(cb, cb0);
  copyPlane_32f(cr, cr0);

  const int32_t cols = 2 * rx + 1;
  float distance[(2 * kMaxSearch + 1) * (2 * kMaxSearch + 1)];
  for (int32_t dy = -ry; dy <= ry; ++dy)
    for (int32_t dx = -rx; dx <= rx; ++dx)
      distance[(dy + ry) * cols + dx + rx] = 1.f + static_cast<float>(dx * dx + dy * dy) / 8.f;

  for (int32_t y = ry; y < H - ry; ++y) {
    const float* luma = Y.row(y);
    const float* smooth = blurred.row(y);
    for (int32_t x = rx; x < W - rx; ++x) {
      const float v = luma[x];
      // Pixels whose luma differs from its blur by less than the threshold count as flat and keep
      // their chroma.
      if (std::fabs(v - smooth[x]) < threshold) continue;
      float best = std::numeric_limits<float>::infinity();
      int32_t bx = 0, by = 0;
      for (int32_t dy = -ry; dy <= ry; ++dy) {
        const float* b = blurred.row(y + dy) + x;
        const float* w = distance + (dy + ry) * cols + rx;
        for (int32_t dx = -rx; dx <= rx; ++dx) {
          const float cost = w[dx] * std::fabs(v - b[dx]);
          // Strict < keeps the first minimum in scan order (dy, then dx, from the negative end).
          // If the centre wins, the pixel keeps its own chroma.
          if (cost < best) {
            best = cost;
            bx = dx;
            by = dy;
          }
        }
      }
      cb.row(y)[x] = cb0.row(y + by)[x + bx];
      cr.row(y)[x] = cr0.row(y + by)[x + bx];
    }
  }
}

}  // namespace

void blurGauss7_32f(PlaneBuf<float>& plane, float sigmaX, float sigmaY, PlaneBuf<float>& work) {
  const int32_t W = plane.width, H = plane.height;
  // Planes narrower or shorter than the 7 taps are left unchanged.
  if (W < kTaps || H < kTaps || !plane.holdsPixels()) return;
  // A sigma of 0.4 or less in a direction skips that direction's pass.
  const bool down = above(sigmaY, 0.4f), across = above(sigmaX, 0.4f);
  if (!down && !across) return;
  copyPlane_32f(plane, work);
  // Only the inner (W - 6) x (H - 6) area of plane is rewritten; its outer three rows and columns
  // keep their values.
  const RoiSize inner = makeRoiSize(W - 6, H - 6);
  if (down)
    prim::filterColumn_32f(plane.row(3), plane.step, work.row(3), work.step, makeRoiSize(W, H - 6),
                           selectGaussKernel7(sigmaY), kTaps, kAnchor);
  if (across)
    prim::filterRow_32f(work.row(3) + 3, work.step, plane.row(3) + 3, plane.step, inner, selectGaussKernel7(sigmaX),
                        kTaps, kAnchor);
  else
    prim::copy(work.row(3) + 3, work.step, plane.row(3) + 3, plane.step, inner);
}

int EnhEdgeYUV::process(PlaneBuf<float>& Y, PlaneBuf<float>& cb, PlaneBuf<float>& cr) {
  // The three planes must be distinct, hold pixels and share one size; otherwise the result is 0
  // and nothing changes.
  if (&Y == &cb || &Y == &cr || &cb == &cr) return 0;
  if (!Y.holdsPixels() || !cb.holdsPixels() || !cr.holdsPixels() || !sameSize(Y, cb) || !sameSize(Y, cr)) return 0;

  // Y is sharpened only when a setting departs from the identity: a weight or gain above 1, or a
  // sigma above 0.45. If edge.process does not return 1, Y keeps its values.
  if (edge.detailWeight > 1.f || edge.gain > 1.f || above(edge.sigmaX, 0.45f) || above(edge.sigmaY, 0.45f)) {
    PlaneBuf<float> sharpened;
    if (edge.process(Y, sharpened) == 1) copyPlane_32f(sharpened, Y);
  }

  PlaneBuf<float> work;
  if (above(chromaSigmaX, 0.4f) || above(chromaSigmaY, 0.4f)) {
    blurGauss7_32f(cb, chromaSigmaX, chromaSigmaY, work);
    blurGauss7_32f(cr, chromaSigmaX, chromaSigmaY, work);
  }

  if (shiftX != 0 || shiftY != 0) {
    // The clamped shift is stored back into the members, so later calls see it too.
    shiftX = std::min(std::max(shiftX, -kMaxShift), kMaxShift);
    shiftY = std::min(std::max(shiftY, -kMaxShift), kMaxShift);
    shiftPlane(cb, shiftX, shiftY, work);
    shiftPlane(cr, shiftX, shiftY, work);
  }

  if ((above(alignRadiusX, 0.4f) || above(alignRadiusY, 0.4f)) && sameSize(Y, cb))
    realign(Y, cb, cr, alignRadiusX, alignRadiusY, alignThreshold);
  // Returns 1 once the planes pass the checks, whichever steps ran.
  return 1;
}

}  // namespace vx
