#include "klenhlib/colour_luminance.h"

#include <algorithm>

#include "platform/prim/prim.h"

void luminance_32f(const GIMG<float>& r, const GIMG<float>& g, const GIMG<float>& b, GIMG<float>& out) {
  const int32_t w = std::min({r.roiWidth, g.roiWidth, b.roiWidth, out.roiWidth});
  const int32_t h = std::min({r.roiHeight, g.roiHeight, b.roiHeight, out.roiHeight});
  if (w <= 0 || h <= 0) return;
  // One pass gives the same floats as scaling R into out, adding the scaled
  // G, then the scaled B: each product and sum is rounded the same way.
  for (int32_t y = 0; y < h; ++y) {
    const float* pr = prim::rowPtr(r.roi, r.stride, y);
    const float* pg = prim::rowPtr(g.roi, g.stride, y);
    const float* pb = prim::rowPtr(b.roi, b.stride, y);
    float* po = prim::rowPtr(out.roi, out.stride, y);
    for (int32_t x = 0; x < w; ++x) {
      float v = pr[x] * 0.299f;
      v = v + pg[x] * 0.587f;
      v = v + pb[x] * 0.114f;
      po[x] = v;
    }
  }
  out.status = prim::kOk;
}
