// Base layer: every channel quantised to 8 bits, optionally sharpened by the
// toggle contrast, then flattened by area openings and closings at growing
// scales, and brought back to float.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine_common/errors/klerror.h"
#include "klenhlib/border.h"
#include "klenhlib/detail_reducer.h"
#include "klenhlib/maxtree.h"
#include "klenhlib/maxtree_bands.h"
#include "klenhlib/maxtree_cascade.h"
#include "klenhlib/side_by_side.h"
#include "platform/prim/arith.h"
#include "platform/prim/convert.h"
#include "platform/prim/copy.h"
#include "platform/prim/morph3x3.h"

namespace dravel {
namespace {

void chainOrRaise(GIMG<unsigned char>& image, const maxtree::AreaStep* steps, int32_t count) {
  if (maxtree::filterChainSideBySide(image, steps, count) != MaxTreeFilter::kDone) kl::raise(kl::KLE_AREA_FILTER);
}

}  // namespace

void areaOpening(GIMG<unsigned char>& image, int32_t area) {
  if (area <= 1) return;
  if (maxtree::areaOpenSideBySide(image, area) != MaxTreeFilter::kDone) kl::raise(kl::KLE_AREA_FILTER);
}

void areaOpeningShifted(GIMG<unsigned char>& image, int32_t area) {
  const maxtree::AreaStep opening{area, false};
  chainOrRaise(image, &opening, 1);
}

void openClose(GIMG<unsigned char>& a, int32_t area) {
  const maxtree::AreaStep steps[2] = {{area, false}, {area, true}};
  chainOrRaise(a, steps, 2);
}

void quantise(GIMG<float>& channel, float scale, GIMG<unsigned char>& a) {
  channel.status = prim::mulC_32f_I(scale, channel.roi, channel.stride, roiOf(channel));
  a.status = prim::convert_32f8u(channel.roi, channel.stride, a.roi, a.stride, roiOf(channel));
}

void dequantise(const GIMG<unsigned char>& a, float scale, GIMG<float>& channel) {
  channel.status = prim::convert_8u32f(a.roi, a.stride, channel.roi, channel.stride, roiOf(channel));
  channel.status = prim::mulC_32f_I(scale, channel.roi, channel.stride, roiOf(channel));
}

}  // namespace dravel

namespace {

using Img8 = GIMG<unsigned char>;

// One dilation (or erosion) step from `from` into `to`: the interior takes
// the extreme of its 3 x 3 neighbourhood, then the one-pixel frame is rebuilt
// from the rows and columns next to it. Needs an image of at least 3 x 3.
template <class Morph>
void morphStep(Img8& from, Img8& to, Morph morph) {
  const prim::RoiSize inner{from.roiWidth - 2, from.roiHeight - 2};
  to.status = morph(prim::rowPtr(from.roi, from.stride, 1) + 1, from.stride, prim::rowPtr(to.roi, to.stride, 1) + 1,
                    to.stride, inner);
  padBorder_8u(to.roi, to.stride, to.roiWidth, to.roiHeight, 1, 1, 1, 1);
}

// The dilated image D and the eroded image E of the toggle, each kept in a
// pair of images that the steps alternate between.
struct ToggleWork {
  ToggleWork(Img8& a)
      : w(a.roiWidth), h(a.roiHeight), d1(w, h), d2(w, h), e1(w, h), e2(w, h), mask(w, h) {
    d1.status = prim::copy(a.roi, a.stride, d1.roi, d1.stride, dravel::roiOf(a));
    e1.status = prim::copy(a.roi, a.stride, e1.roi, e1.stride, dravel::roiOf(a));
  }

  void step() {
    morphStep(*d, *dSpare, prim::dilate3x3_8u);
    std::swap(d, dSpare);
    morphStep(*e, *eSpare, prim::erode3x3_8u);
    std::swap(e, eSpare);
  }

  // Every pixel of a moves to the nearer of D and E (to D when both are
  // equally near). The spare images hold the distances.
  void toggle(Img8& a) {
    const prim::RoiSize r = dravel::roiOf(a);
    Img8& p = *dSpare;
    Img8& q = *eSpare;
    p.status = prim::sub_8u(d->roi, d->stride, a.roi, a.stride, p.roi, p.stride, r);
    q.status = prim::sub_8u(a.roi, a.stride, e->roi, e->stride, q.roi, q.stride, r);
    mask.status = prim::compare_8u(p.roi, p.stride, q.roi, q.stride, mask.roi, mask.stride, r, prim::Cmp::Greater);
    a.status = prim::copy(d->roi, d->stride, a.roi, a.stride, r);
    a.status = prim::copyMasked_8u(e->roi, e->stride, a.roi, a.stride, r, mask.roi, mask.stride);
  }

  int32_t w, h;
  Img8 d1, d2, e1, e2, mask;
  Img8* d = &d1;
  Img8* dSpare = &d2;
  Img8* e = &e1;
  Img8* eSpare = &e2;
};

// Steps 2 to 6 of the toggle with n whole steps (n >= 0); with a fractional
// alpha above 0 also the blend with the (n + 1)-step toggle.
void toggleContrast(Img8& a, int32_t n, bool fractional, uint8_t alpha) {
  // An image narrower or lower than 3 pixels has no interior for the 3 x 3
  // steps and no inner rows to rebuild its frame from: it is left alone.
  if (a.roiWidth < 3 || a.roiHeight < 3) return;
  ToggleWork work(a);
  for (int32_t i = 0; i < n; ++i) work.step();
  work.toggle(a);
  if (!fractional) return;

  Img8 t(work.w, work.h);
  t.status = prim::copy(a.roi, a.stride, t.roi, t.stride, dravel::roiOf(a));
  work.step();
  work.toggle(a);
  a.status = prim::alphaCompCPlus_8u(t.roi, t.stride, static_cast<uint8_t>(255 - alpha), a.roi, a.stride, alpha,
                                     a.roi, a.stride, dravel::roiOf(a));
}

}  // namespace

int32_t DetailReducer::ToggleContrast(GIMG<unsigned char>& image, float boost) {
  if (!(boost >= 0.01f)) return 1;  // NaN counts as no boost
  const float whole = std::trunc(boost);
  const float frac = boost - whole;  // taken before the cap
  const int32_t n = whole >= 32.0f ? 32 : static_cast<int32_t>(whole);
  const bool fractional = frac > 0.06f;
  if (n <= 0 && !fractional) return 1;
  const uint8_t alpha = fractional ? static_cast<uint8_t>(static_cast<int>(frac * 255.0f)) : 0;
  toggleContrast(image, n, fractional, alpha);
  return 1;
}

int32_t DetailReducer::ToggleContrast(GIMG<unsigned char>& image, int32_t steps) {
  if (steps <= 0) return 1;
  toggleContrast(image, std::min(steps, 32), false, 0);
  return 1;
}

int32_t DetailReducer::Dravel(GIMG<float>* c0, GIMG<float>* c1, GIMG<float>* c2, float boost, int32_t area) {
  GIMG<float>* channels[3] = {c0, c1, c2};
  // The areas of the scales: the cascade runs completely or not at all, as
  // s only grows.
  std::vector<maxtree::AreaStep> steps;
  double s = area / std::pow(levelFactor, levels - 1);
  for (int32_t j = 0; j < levels; ++j) {
    if (!(s > 1.0)) break;
    const double n = std::trunc(s + static_cast<double>(0.49f));
    const int32_t scale = n >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(n);
    steps.push_back({scale, false});
    steps.push_back({scale, true});
    s *= levelFactor;
  }
  kl::channelsSideBySide([&](int c) {
    GIMG<float>& channel = *channels[c];
    Img8 a(channel.roiWidth, channel.roiHeight);
    dravel::quantise(channel, 255.5f, a);
    if (boost > 0.01f) ToggleContrast(a, boost);
    dravel::chainOrRaise(a, steps.data(), static_cast<int32_t>(steps.size()));
    dravel::dequantise(a, 1.0f / 255.5f, channel);
  });
  return 0;
}
