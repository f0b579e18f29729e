// Details layer: the bright and the dark structures of the luminance whose
// area lies between two areas, as a signed plane to add to the channels.
#include <algorithm>

#include "klenhlib/cubic_curve.h"
#include "klenhlib/detail_reducer.h"
#include "platform/prim/arith.h"
#include "platform/prim/convert.h"
#include "platform/prim/copy.h"

namespace {

using Img8 = GIMG<unsigned char>;
using dravel::roiOf;

void copy8(const Img8& from, Img8& to) { to.status = prim::copy(from.roi, from.stride, to.roi, to.stride, roiOf(from)); }

// Drops the weak details (heights up to 128 x weak) and stretches the rest
// back by a gain of 16 / (1.0001 - weak), in sixteenths, at most 255.
void weakStep(Img8& c, float weak) {
  if (!(weak > 0.01f)) return;
  const uint8_t w = static_cast<uint8_t>(static_cast<int>(128.0f * weak));
  const uint8_t g = static_cast<uint8_t>(static_cast<int>(std::min(255.0, 16.0 / (1.0001 - weak))));
  c.status = prim::subC_8u_I(w, c.roi, c.stride, roiOf(c));
  c.status = prim::mulCScale_8u_I(g, 4, c.roi, c.stride, roiOf(c));
}

// Band of one polarity: c = the structures of `image` with an area from
// `small` up to `large`, as heights above their surroundings; `image` ends as
// its opening at `large`.
void band(Img8& image, Img8& c, int32_t small, int32_t large) {
  if (small > 0) dravel::areaOpeningShifted(image, small);
  copy8(image, c);
  dravel::areaOpeningShifted(image, large);
  c.status = prim::sub_8u_I(image.roi, image.stride, c.roi, c.stride, roiOf(c));
}

// Sign-keeping power curve on the details: the magnitudes go through the
// curve, the signs come back from a mask.
void signedPowerCurve(GIMG<float>& s, Img8& negative, float exponent) {
  const prim::RoiSize r = roiOf(s);
  GIMG<float> t(s.roiWidth, s.roiHeight);
  t.status = prim::copy(s.roi, s.stride, t.roi, t.stride, r);
  negative.status = prim::compareC_32f(s.roi, s.stride, 0.0f, negative.roi, negative.stride, r, prim::Cmp::Less);
  t.status = prim::abs_32f_I(t.roi, t.stride, r);
  applyPowerCurve(t, exponent);
  s.status = prim::copy(t.roi, t.stride, s.roi, s.stride, r);
  t.status = prim::subCRev_32f_I(0.0f, t.roi, t.stride, r);
  s.status = prim::copyMasked_32f(t.roi, t.stride, s.roi, s.stride, r, negative.roi, negative.stride);
}

}  // namespace

int32_t DetailReducer::AreaOpen(GIMG<unsigned char>& image, int32_t area) {
  dravel::areaOpening(image, area);
  return 1;
}

int32_t DetailReducer::Details(GIMG<float>& s, int32_t small, float weak, int32_t large, float strength,
                               float exponent) {
  weak = std::min(weak, 1.0f);
  const prim::RoiSize r = roiOf(s);
  if (small >= large) {
    s.status = prim::set_C1(0.0f, s.roi, s.stride, r);
    return 0;
  }
  Img8 a(s.roiWidth, s.roiHeight), b(s.roiWidth, s.roiHeight), c(s.roiWidth, s.roiHeight);
  dravel::quantise(s, 255.5f, a);
  copy8(a, b);

  // Bright details, lifted onto 128.
  band(a, c, small, large);
  weakStep(c, weak);
  c.status = prim::addC_8u_I(128, c.roi, c.stride, r);
  copy8(c, a);

  // Dark details: the same on the inverted luminance, taken off a.
  b.status = prim::subCRev_8u_I(255, b.roi, b.stride, r);
  band(b, c, small, large);
  weakStep(c, weak);
  a.status = prim::sub_8u_I(c.roi, c.stride, a.roi, a.stride, r);

  s.status = prim::convert_8u32f(a.roi, a.stride, s.roi, s.stride, r);
  s.status = prim::subC_32f_I(128.0f, s.roi, s.stride, r);
  s.status = prim::mulC_32f_I(strength / 255.5f, s.roi, s.stride, r);

  if (powerCurveWanted(exponent)) signedPowerCurve(s, a, exponent);
  return 0;
}
