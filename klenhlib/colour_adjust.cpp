/*
 * Adjusts contrast, brightness and saturation of three float colour planes in HLS, row by row,
 * with per-thread interleaved work rows from ColourWorkRows. Each row is gathered from the planes,
 * converted and adjusted, then scattered back. Without the power curve this is one parallel pass.
 * With it, a first pass leaves H, L and S in the planes and records each row's largest S; those
 * maxima are folded serially, and a second pass curves S and converts back to RGB.
 */
#include "klenhlib/colour_adjust.h"

#include <omp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "klenhlib/colour_hls.h"
#include "klenhlib/cubic_curve.h"
#include "platform/prim/arith.h"
#include "platform/prim/colour.h"
#include "platform/prim/copy.h"
#include "platform/prim/threshold.h"

namespace {

// Lightness and saturation of one row of interleaved HLS pixels, as the
// plane arithmetic does it: (L - 0.5) * contrast + lift, S * saturation.
void adjustLightnessSaturation(float* hls, int32_t n, float contrast, float lift, float saturation) {
  for (int32_t x = 0; x < n; ++x) {
    float l = hls[3 * x + 1];
    // These are kept as three separate steps so each sample follows the plane arithmetic's order.
    l = l - 0.5f;
    l = l * contrast;
    hls[3 * x + 1] = l + lift;
    hls[3 * x + 2] = hls[3 * x + 2] * saturation;
  }
}

void hlsRowToRGB(float* hls, float* rgb, int32_t n) {
  const prim::RoiSize row{n, 1};
  const int32_t step = 3 * n * static_cast<int32_t>(sizeof(float));
  prim::clamp_32f(hls, step, hls, step, row, 3, 0.0f, 1.0f);
  prim::hlsToRGB_32f_C3R(hls, step, rgb, step, row);
}

void gather(GIMG<float>* const planes[3], int32_t y, float* rgb, int32_t step, prim::RoiSize row) {
  for (int c = 0; c < 3; ++c)
    prim::copyChannel_C1C3(prim::rowPtr(planes[c]->roi, planes[c]->stride, y), planes[c]->stride, rgb, step, c, row);
}

void scatter(GIMG<float>* const planes[3], int32_t y, const float* rgb, int32_t step, prim::RoiSize row) {
  for (int c = 0; c < 3; ++c)
    prim::copyChannel_C3C1(rgb, step, c, prim::rowPtr(planes[c]->roi, planes[c]->stride, y), planes[c]->stride, row);
}

// The largest value of a row as prim::max_32f finds it (the first value,
// replaced by a larger one or while it is NaN); rows folded in order give
// the maximum of the whole region.
float foldMax(float best, const float* v, int32_t n) {
  for (int32_t x = 0; x < n; ++x)
    if (v[x] > best || best != best) best = v[x];
  return best;
}

}  // namespace

namespace kl {

void adjustColourRow(float* rgb, int32_t n, float contrast, float brightness, float saturation, float* work) {
  if (n <= 0) return;
  const prim::RoiSize row{n, 1};
  const int32_t step = 3 * n * static_cast<int32_t>(sizeof(float));
  prim::rgbToHLS_32f_C3R(rgb, step, work, step, row);
  // Brightness is folded into the offset; for example, brightness 0.1 gives L = (L - 0.5) *
  // contrast + 0.6.
  adjustLightnessSaturation(work, n, contrast, 0.5f + brightness, saturation);
  hlsRowToRGB(work, rgb, n);
}

}  // namespace kl

int32_t ColorAdjust::Adjust(GIMG<float>* const planes[3], float contrast, float brightness, float saturation,
                            float exponent) {
  const prim::RoiSize roi = commonRegion(planes);
  if (isEmpty(roi)) return 1;
  const ColourWorkRows work(roi);
  const int threads = work.threads;
  const int32_t stepA = work.a->stride, stepB = work.b->stride;
  const prim::RoiSize row{roi.width, 1};

  if (!powerCurveWanted(exponent)) {
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int32_t y = 0; y < roi.height; ++y) {
      // Each thread uses the work row of its own thread number. The team is limited to
      // work.threads, so that index stays within the rows allocated.
      float* ra = work.rowA(omp_get_thread_num());
      gather(planes, y, ra, stepA, row);
      kl::adjustColourRow(ra, roi.width, contrast, brightness, saturation, work.rowB(omp_get_thread_num()));
      scatter(planes, y, ra, stepA, row);
    }
    planes[1]->status = planes[2]->status = prim::kOk;
    return 1;
  }

  // The power curve needs the largest saturation of the whole region: the
  // planes hold H, L and S between the two passes.
  const float lift = 0.5f + brightness;
  // There is one slot per row, written only by the thread that ran that row, so no lock is needed
  // and the fold below sees the rows in order.
  std::vector<float> rowMax(static_cast<size_t>(roi.height));
  GIMG<float>& s = *planes[2];
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int32_t y = 0; y < roi.height; ++y) {
    float* ra = work.rowA(omp_get_thread_num());
    float* rb = work.rowB(omp_get_thread_num());
    gather(planes, y, ra, stepA, row);
    prim::rgbToHLS_32f_C3R(ra, stepA, rb, stepB, row);
    adjustLightnessSaturation(rb, roi.width, contrast, lift, saturation);
    scatter(planes, y, rb, stepB, row);
    const float* sy = prim::rowPtr(s.roi, s.stride, y);
    rowMax[static_cast<size_t>(y)] = foldMax(sy[0], sy, roi.width);
  }
  float top = rowMax[0];
  for (float m : rowMax)
    if (m > top || top != top) top = m;
  // The curve is built from the region's largest saturation capped at 1; a largest S of 1.3 builds
  // it for 1.
  const CubicCurve9 curve = powerCurvePoints(std::min(top, 1.0f), exponent);
#pragma omp parallel for num_threads(threads) schedule(static)
  for (int32_t y = 0; y < roi.height; ++y) {
    float* ra = work.rowA(omp_get_thread_num());
    float* rb = work.rowB(omp_get_thread_num());
    applyCubicCurve_32f(prim::rowPtr(s.roi, s.stride, y), s.stride, row, curve);
    // Row b now gathers H, L and the curved S, and is converted back into row a, so a and b swap
    // roles from the first pass.
    gather(planes, y, rb, stepB, row);
    hlsRowToRGB(rb, ra, roi.width);
    scatter(planes, y, ra, stepA, row);
  }
  planes[1]->status = s.status = prim::kOk;
  return 1;
}
