#include "klenhlib/colour_hls.h"

#include <omp.h>

#include <algorithm>
#include <memory>

#include "platform/prim/colour.h"
#include "platform/prim/copy.h"
#include "platform/prim/threshold.h"

namespace {

// Planes -> interleaved a -> (clamp a) -> convert into b -> planes, row by
// row: every sample goes through the same steps as through whole-image
// buffers, so the rows can run side by side with a row of a and b per thread.
template <class Convert>
int32_t throughInterleaved(GIMG<float>* const planes[3], bool clampFirst, Convert convert) {
  const prim::RoiSize roi = commonRegion(planes);
  if (isEmpty(roi)) return 1;
  const ColourWorkRows work(roi);
  const IMG3<float>& a = *work.a;
  const IMG3<float>& b = *work.b;
  const prim::RoiSize row{roi.width, 1};
#pragma omp parallel for num_threads(work.threads) schedule(static)
  for (int32_t y = 0; y < roi.height; ++y) {
    float* ra = work.rowA(omp_get_thread_num());
    float* rb = work.rowB(omp_get_thread_num());
    for (int c = 0; c < 3; ++c)
      prim::copyChannel_C1C3(prim::rowPtr(planes[c]->roi, planes[c]->stride, y), planes[c]->stride, ra, a.stride, c, row);
    if (clampFirst) prim::clamp_32f(ra, a.stride, ra, a.stride, row, 3, 0.0f, 1.0f);
    convert(ra, a.stride, rb, b.stride, row);
    for (int c = 0; c < 3; ++c)
      prim::copyChannel_C3C1(rb, b.stride, c, prim::rowPtr(planes[c]->roi, planes[c]->stride, y), planes[c]->stride, row);
  }
  return 1;
}

}  // namespace

namespace {

std::unique_ptr<IMG3<float>> workRows(prim::RoiSize roi, int rows) {
  try {
    return std::make_unique<IMG3<float>>(roi.width, rows);
  } catch (const kl::klEngineError& e) {
    kl::raise(e.code == kl::KLE_IMAGE_ALLOC && roi.height > 3000 ? kl::KLE_IMAGE_HEIGHT : e.code);
  }
}

}  // namespace

ColourWorkRows::ColourWorkRows(prim::RoiSize roi)
    // Inside a parallel region (a layer beside the others, a tile beside
    // others) the rows take the team the caller's setting gives, where
    // regions may still nest.
    : threads(omp_get_active_level() < omp_get_max_active_levels() ? std::max(1, omp_get_max_threads()) : 1),
      a(workRows(roi, threads)),
      b(workRows(roi, threads)) {}

int32_t rgbToHLS_32f(GIMG<float>* const planes[3]) {
  return throughInterleaved(planes, false, prim::rgbToHLS_32f_C3R);
}

int32_t hlsToRGB_32f(GIMG<float>* const planes[3]) { return throughInterleaved(planes, true, prim::hlsToRGB_32f_C3R); }
