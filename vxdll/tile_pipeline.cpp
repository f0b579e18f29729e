// The per-tile effect pipeline: decides which stages run, keeps the copies of
// the input that the later stages need, and composes their results in place
// in the three planes.
//
// Every working image is owned by a unique_ptr, so it is destroyed on every
// path, also when a stage raises a failure; a damaged guard row found on the
// way is parked and raised by the engine entry after the tile.
#include "vxdll/tile_pipeline.h"

#include <memory>

#include "klenhlib/colour_adjust.h"
#include "klenhlib/colour_luminance.h"
#include "klenhlib/colour_planes.h"
#include "klenhlib/colour_twist.h"
#include "klenhlib/cubic_curve.h"
#include "klenhlib/detail_reducer.h"
#include "klenhlib/side_by_side.h"
#include "platform/prim/arith.h"
#include "platform/prim/copy.h"
#include "vxdll/tile_composite.h"
#include "vxdll/tile_layers.h"
#include "vxdll/trunc_int.h"

namespace {

using Plane = GIMG<float>;

std::unique_ptr<Plane> copyOf(const Plane& p, prim::RoiSize r) {
  auto out = std::make_unique<Plane>(r.width, r.height);
  out->status = prim::copy(p.roi, p.stride, out->roi, out->stride, r);
  return out;
}

}  // namespace

namespace kl {

EdgeModeWord decodeEdgeMode(int32_t word) {
  EdgeModeWord m;
  if (word >= 1000) {
    m.inverted = true;
    word -= 1000;
  }
  if (word >= 4) {
    m.mono = true;
    word -= 4;
  }
  m.mode = word;
  return m;
}

// The rule is the public header's, which callers size a run's memory by.
bool colourOnlyTile(const klEffectParams& p) { return !klRunsTilePlanes(&p); }

void compositeEdges(Plane* const planes[3], std::unique_ptr<Plane> edges[3], bool inverted, bool mono) {
  const prim::RoiSize r = commonRegion(planes);
  if (!mono) {
    // Each channel on its own: its edges become 1 - edges in place (they are
    // not needed after), then multiply into the channel.
    kl::channelsSideBySide([&](int c) {
      Plane& p = *planes[c];
      Plane& q = *edges[c];
      if (inverted) {
        p.status = prim::add_32f_I(q.roi, q.stride, p.roi, p.stride, r);
      } else {
        q.status = prim::subCRev_32f_I(1.0f, q.roi, q.stride, r);
        p.status = prim::mul_32f_I(q.roi, q.stride, p.roi, p.stride, r);
      }
      edges[c].reset();
    });
    return;
  }

  // Mono: T = the largest edge value of the three channels (where two are
  // equal the earlier channel's stays, which is the same number).
  std::unique_ptr<Plane> t = copyOf(*edges[0], r);
  auto m = std::make_unique<GIMG<unsigned char>>(r.width, r.height);
  for (int c = 1; c < 3; ++c) {
    Plane& q = *edges[c];
    m->status = prim::compare_32f(q.roi, q.stride, t->roi, t->stride, m->roi, m->stride, r, prim::Cmp::Greater);
    t->status = prim::copyMasked_32f(q.roi, q.stride, t->roi, t->stride, r, m->roi, m->stride);
  }
  if (!inverted) t->status = prim::subCRev_32f_I(1.0f, t->roi, t->stride, r);
  for (int c = 0; c < 3; ++c) edges[c].reset();
  kl::channelsSideBySide([&](int c) {
    Plane& p = *planes[c];
    p.status = inverted ? prim::add_32f_I(t->roi, t->stride, p.roi, p.stride, r)
                        : prim::mul_32f_I(t->roi, t->stride, p.roi, p.stride, r);
  });
}

}  // namespace kl

void processTile(GIMG<float>* R, GIMG<float>* G, GIMG<float>* B, const klEffectParams& p) {
  Plane* const planes[3] = {R, G, B};
  const prim::RoiSize r = commonRegion(planes);
  const kl::EdgeModeWord edge = kl::decodeEdgeMode(p.edgeMode);

  // Copies of the input for the edge layer and the luminance for the
  // details layer, both taken before any stage runs.
  std::unique_ptr<Plane> q[3];
  if (p.edgeStrength > 0.01f) kl::channelsSideBySide([&](int c) { q[c] = copyOf(*planes[c], r); });
  std::unique_ptr<Plane> s;
  if (p.detailsStrength > 0.01f) {
    s = std::make_unique<Plane>(r.width, r.height);
    luminance_32f(*R, *G, *B, *s);
  }

  // The three layers read only their own inputs (the planes, s, the copies
  // q), so they are computed side by side and composed after, in the order
  // base, details, edges; the failure of the earliest layer wins, as when
  // they run one after another.
  auto base = [&] {
    if (p.brightness > 0.99f || p.brightness < -0.99f) {  // a plain white or black base
      const float level = p.brightness > 0.99f ? 1.0f : 0.0f;
      for (Plane* plane : planes) plane->status = prim::set_C1(level, plane->roi, plane->stride, r);
      return;
    }
    if (p.baseArea >= 1.0f || p.featureBoost > 0.01f) {
      if (p.colorSpace == 1) colorTwistFwd_32f(planes, 0);
      DetailReducer().Dravel(R, G, B, p.featureBoost, kl::truncToInt32(p.baseArea));
      if (p.colorSpace == 1) colorTwistInv_32f(planes, 0);
    }
    ColorAdjust().Adjust(planes, p.contrast, p.brightness, p.saturation, p.inverseSaturationBoost);
  };
  auto details = [&] {
    if (s)
      DetailReducer().Details(*s, kl::truncToInt32(p.removeSmallArea), p.removeWeakThreshold,
                              kl::truncToInt32(p.detailsArea), p.detailsStrength, p.inverseDetailsBoost);
  };
  auto edges = [&] {
    if (q[0])
      DetailReducer().Edge(q[0].get(), q[1].get(), q[2].get(), edge.mode, p.edgeArea, p.edgeStrength, p.reduceWeakLevel,
                           p.reduceSmallSize, p.fattenWidth);
  };
  kl::runLayers(base, details, edges);

  if (s) {
    kl::channelsSideBySide([&](int c) {
      planes[c]->status = prim::add_32f_I(s->roi, s->stride, planes[c]->roi, planes[c]->stride, r);
    });
    s.reset();
  }
  if (q[0]) kl::compositeEdges(planes, q, edge.inverted, edge.mono);
}
