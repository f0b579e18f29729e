/*
 * Rebuilds each pixel's chroma from the nearby pixel whose blurred luma best matches that pixel's
 * own luma. The input chroma is copied into the outputs first, so the border, flat pixels and
 * unsearched planes keep their colour. The search reads only Cb and Cr and writes only outCb and
 * outCr, so earlier replacements never feed later ones. This is why an output that aliases an
 * input is refused.
 */
#include "filters/chroma_guide.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "filters/gauss_blur.h"
#include "planes/plane_copy.h"

namespace vx {
namespace {

constexpr int32_t kMaxRadius = 6;

// trunc(sigma + 0.4) limited to 6; -1 for what cannot be a radius.
int32_t radiusOf(float sigma) {
  // For example, sigma 2 gives 2, 0.5 gives 0 and 9 gives 6. NaN, or a sigma low enough that trunc
  // gives -1 or less, returns -1.
  const double r = std::trunc(double(sigma) + 0.4);
  if (!(r >= 0)) return -1;
  return r >= kMaxRadius ? kMaxRadius : int32_t(r);
}

bool sameSize(const PlaneBuf<float>& a, const PlaneBuf<float>& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

int ChromaGuide::apply(const PlaneBuf<float>& Y, const PlaneBuf<float>& Cb, const PlaneBuf<float>& Cr,
                       PlaneBuf<float>& outCb, PlaneBuf<float>& outCr) const {
  if (!Y.holdsPixels() || !Cb.holdsPixels() || !Cr.holdsPixels() || !sameSize(Y, Cb) || !sameSize(Y, Cr)) return 0;
  for (const PlaneBuf<float>* in : {&Y, &Cb, &Cr})
    if (in == &outCb || in == &outCr) return 0;
  if (&outCb == &outCr) return 0;
  const int32_t rx = radiusOf(guideSigmaX), ry = radiusOf(guideSigmaY);
  if (rx < 0 || ry < 0) return 0;

  PlaneBuf<float> G;
  copyPlane_32f(Y, G);
  gaussBlur7_32f(G, guideSigmaX, guideSigmaY);
  copyPlane_32f(Cb, outCb);
  copyPlane_32f(Cr, outCr);
  const int32_t w = Y.width, h = Y.height;
  if (rx + ry == 0) return 1;  // the penalty would be 0 / 0: nothing moves

  float penalty[2 * kMaxRadius + 1][2 * kMaxRadius + 1];
  for (int32_t dy = -ry; dy <= ry; ++dy)
    for (int32_t dx = -rx; dx <= rx; ++dx)
      penalty[dy + ry][dx + rx] = float(1.0 + double(std::abs(dx) + std::abs(dy)) * 0.3 / double(rx + ry));

  for (int32_t y = ry; y < h - ry; ++y)
    for (int32_t x = rx; x < w - rx; ++x) {
      const float v = Y.at(x, y);
      if (std::fabs(G.at(x, y) - v) < flatThreshold) continue;  // flat: keeps its own chroma
      // Starting at 1e9 lets the first finite R win. moved stays false only when no R falls below
      // it, for example when every R is NaN.
      float best = 1e9f;
      int32_t bx = 0, by = 0;
      bool moved = false;
      for (int32_t dy = -ry; dy <= ry; ++dy) {
        const float* g = G.row(y + dy) + x;
        for (int32_t dx = -rx; dx <= rx; ++dx) {
          const float r = std::fabs(g[dx] - v) * penalty[dy + ry][dx + rx];
          if (r < best) {
            best = r;
            bx = dx;
            by = dy;
            moved = true;
          }
        }
      }
      if (!moved) continue;
      // The value is read from the input planes, never from outputs already rewritten in this
      // scan.
      outCb.at(x, y) = Cb.at(x + bx, y + by);
      outCr.at(x, y) = Cr.at(x + bx, y + by);
    }
  return 1;
}

}  // namespace vx
