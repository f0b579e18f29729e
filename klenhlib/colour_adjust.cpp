#include "klenhlib/colour_adjust.h"

#include "klenhlib/colour_hls.h"
#include "klenhlib/cubic_curve.h"
#include "platform/prim/arith.h"

int32_t ColorAdjust::Adjust(GIMG<float>* const planes[3], float contrast, float brightness, float saturation,
                            float exponent) {
  const prim::RoiSize roi = commonRegion(planes);
  if (isEmpty(roi)) return 1;
  rgbToHLS_32f(planes);

  GIMG<float>& l = *planes[1];
  l.status = prim::subC_32f_I(0.5f, l.roi, l.stride, roi);
  l.status = prim::mulC_32f_I(contrast, l.roi, l.stride, roi);
  const float lift = 0.5f + brightness;
  l.status = prim::addC_32f_I(lift, l.roi, l.stride, roi);

  GIMG<float>& s = *planes[2];
  s.status = prim::mulC_32f_I(saturation, s.roi, s.stride, roi);
  if (powerCurveWanted(exponent)) s.status = applyPowerCurve_32f(s.roi, s.stride, roi, exponent);

  hlsToRGB_32f(planes);
  return 1;
}
