#include "filters/enh_edge.h"

#include <cmath>
#include <limits>

#include "filters/gauss_kernel7.h"
#include "planes/plane_border.h"
#include "planes/plane_copy.h"
#include "platform/prim/arith.h"
#include "platform/prim/copy.h"
#include "platform/prim/div.h"
#include "platform/prim/filter_sep.h"
#include "platform/prim/morph3x3.h"
#include "platform/prim/resize_cubic.h"
#include "platform/prim/threshold_gt.h"

namespace vx {
namespace {

constexpr int32_t kTaps = 7, kAnchor = 3;

bool needsResampling(double scale) { return std::fabs(scale - 1.0) > 0.0001; }

// trunc(scale * n) when it is a usable size.
bool scaledSize(double scale, int32_t n, int32_t* out) {
  const double v = std::trunc(scale * static_cast<double>(static_cast<uint32_t>(n)));
  if (!(v >= 0) || v > std::numeric_limits<int32_t>::max()) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool holds(const PlaneBuf<float>& p, int32_t w, int32_t h) { return p.width == w && p.height == h && p.holdsPixels(); }

float* pixel(PlaneBuf<float>& p, int32_t x, int32_t y) { return p.row(y) + x; }

// dst = a - b over the whole plane.
void difference(const PlaneBuf<float>& a, const PlaneBuf<float>& b, PlaneBuf<float>& dst, RoiSize roi) {
  prim::copy(a.data, a.step, dst.data, dst.step, roi);
  prim::sub_32f_I(b.data, b.step, dst.data, dst.step, roi);
}

}  // namespace

EnhEdge::EnhEdge(float sx, float sy, float e, double scX, double scY)
    : sigmaX(sx), sigmaY(sy), eps(e >= 0.00001f ? e : 0.00001f), scaleX(scX), scaleY(scY) {}

EnhEdge::~EnhEdge() {
  contrast.release();
  detail.release();
  base.release();
}

int EnhEdge::process(const PlaneBuf<float>& src, PlaneBuf<float>& dst) {
  if (!src.holdsPixels() || src.width < 0 || src.height < 0) return 0;
  if (&dst == &base || &dst == &detail || &dst == &contrast) return 0;

  // 1. The working copy R, resampled when a scale asks for it.
  int32_t W = src.width, H = src.height;
  PlaneBuf<float> R;
  if (needsResampling(scaleX) || needsResampling(scaleY)) {
    if (!scaledSize(scaleX, src.width, &W) || !scaledSize(scaleY, src.height, &H)) return 0;
    R.resize(W, H);
    if (!R.empty())  // a non-empty R implies a non-empty source
      prim::resizeCubic_32f(src.data, src.step, makeRoiSize(src.width, src.height), R.data, R.step, makeRoiSize(W, H),
                            scaleX, scaleY);
  } else {
    copyPlane_32f(src, R);
  }
  outWidth = W;
  outHeight = H;

  // 2. Sizes; the source is not read from here on.
  dst.ensureSize(W, H);
  base.ensureSize(W, H);
  detail.ensureSize(W, H);
  contrast.ensureSize(W, H);
  if (R.empty()) return compose(dst);
  const RoiSize whole = makeRoiSize(W, H);

  if (W < kTaps || H < kTaps) {
    copyPlane_32f(R, base);
    setPlane_32f(0.f, detail);
    setPlane_32f(0.f, contrast);
    return compose(dst);
  }
  const RoiSize innerRows = makeRoiSize(W, H - 6), innerCols = makeRoiSize(W - 6, H);

  // 3. - 5. Base: vertical pass into the destination (scratch), horizontal
  // pass into base, then R's 3-pixel frame. The rows the vertical pass does
  // not reach are taken from R so that the horizontal pass reads only
  // defined values; the frame copy replaces what it makes of them.
  if (sigmaBlurs(sigmaY)) {
    prim::filterColumn_32f(pixel(R, 0, 3), R.step, pixel(dst, 0, 3), dst.step, innerRows, selectGaussKernel7(sigmaY),
                           kTaps, kAnchor);
    copyBorder_32f(R, dst, 0, 3);
  } else {
    copyPlane_32f(R, dst);
  }
  if (sigmaBlurs(sigmaX))
    prim::filterRow_32f(pixel(dst, 3, 0), dst.step, pixel(base, 3, 0), base.step, innerCols, selectGaussKernel7(sigmaX),
                        kTaps, kAnchor);
  else
    copyPlane_32f(dst, base);
  copyBorder_32f(R, base, 3, 3);

  // 6. Detail.
  difference(R, base, detail, whole);

  // 7. - 8. Local extremes and range.
  PlaneBuf<float> Mx(W, H), Mn(W, H);
  const RoiSize ring = makeRoiSize(W - 2, H - 2);
  prim::dilate3x3_32f(pixel(R, 1, 1), R.step, pixel(Mx, 1, 1), Mx.step, ring);
  prim::erode3x3_32f(pixel(R, 1, 1), R.step, pixel(Mn, 1, 1), Mn.step, ring);
  copyBorder_32f(R, Mx, 1, 1);
  copyBorder_32f(R, Mn, 1, 1);
  PlaneBuf<float> C(W, H);
  difference(Mx, Mn, C, whole);

  // 9. - 10. Range smoothed with twice the sigmas; C's outer 3 rows and
  // columns keep the plain range.
  prim::filterColumn_32f(pixel(C, 0, 3), C.step, pixel(dst, 0, 3), dst.step, innerRows,
                         selectGaussKernel7(2.f * sigmaY), kTaps, kAnchor);
  prim::filterRow_32f(pixel(dst, 3, 3), dst.step, pixel(C, 3, 3), C.step, makeRoiSize(W - 6, H - 6),
                      selectGaussKernel7(2.f * sigmaX), kTaps, kAnchor);

  // 11. - 13. Distances to the extremes; contrast is the smaller one.
  prim::sub_32f_I(R.data, R.step, Mx.data, Mx.step, whole);
  prim::sub_32f_I(Mn.data, Mn.step, R.data, R.step, whole);
  PlaneBuf<uint8_t> M(W, H);
  prim::compare_32f(Mx.data, Mx.step, R.data, R.step, M.data, M.step, whole, prim::Cmp::Less);
  prim::copy(R.data, R.step, contrast.data, contrast.step, whole);
  prim::copyMasked_32f(Mx.data, Mx.step, contrast.data, contrast.step, whole, M.data, M.step);

  // 14. - 16. Normalised by the smoothed range.
  prim::addC_32f_I(eps, C.data, C.step, whole);
  prim::div_32f_I(C.data, C.step, contrast.data, contrast.step, whole);
  return compose(dst);
}

int EnhEdge::compose(PlaneBuf<float>& dst) {
  if (&dst == &base || &dst == &detail || &dst == &contrast) return 0;
  if (!holds(base, outWidth, outHeight) || !holds(detail, outWidth, outHeight) || !holds(contrast, outWidth, outHeight))
    return 0;
  dst.ensureSize(outWidth, outHeight);
  if (dst.empty()) return 1;
  const RoiSize whole = makeRoiSize(outWidth, outHeight);
  prim::copy(contrast.data, contrast.step, dst.data, dst.step, whole);
  prim::mulC_32f_I(gain, dst.data, dst.step, whole);
  if (static_cast<double>(limit) < 99.0) prim::thresholdGT_I(limit, dst.data, dst.step, whole);
  prim::addC_32f_I(detailWeight, dst.data, dst.step, whole);
  prim::mul_32f_I(detail.data, detail.step, dst.data, dst.step, whole);
  prim::add_32f_I(base.data, base.step, dst.data, dst.step, whole);
  return 1;
}

}  // namespace vx
