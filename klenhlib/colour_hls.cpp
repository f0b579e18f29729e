#include "klenhlib/colour_hls.h"

#include "platform/prim/colour.h"
#include "platform/prim/copy.h"
#include "platform/prim/threshold.h"

namespace {

// Planes -> interleaved a -> (clamp a) -> convert into b -> planes.
template <class Convert>
int32_t throughInterleaved(GIMG<float>* const planes[3], bool clampFirst, Convert convert) {
  const prim::RoiSize roi = commonRegion(planes);
  if (isEmpty(roi)) return 1;
  IMG3<float> a(roi.width, roi.height);
  IMG3<float> b(roi.width, roi.height);
  for (int c = 0; c < 3; ++c) a.status = prim::copyChannel_C1C3(planes[c]->roi, planes[c]->stride, a.roi, a.stride, c, roi);
  if (clampFirst) a.status = prim::clamp_32f(a.roi, a.stride, a.roi, a.stride, roi, 3, 0.0f, 1.0f);
  b.status = convert(a.roi, a.stride, b.roi, b.stride, roi);
  for (int c = 0; c < 3; ++c)
    planes[c]->status = prim::copyChannel_C3C1(b.roi, b.stride, c, planes[c]->roi, planes[c]->stride, roi);
  return 1;
}

}  // namespace

int32_t rgbToHLS_32f(GIMG<float>* const planes[3]) {
  return throughInterleaved(planes, false, prim::rgbToHLS_32f_C3R);
}

int32_t hlsToRGB_32f(GIMG<float>* const planes[3]) { return throughInterleaved(planes, true, prim::hlsToRGB_32f_C3R); }
