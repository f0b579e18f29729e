// Luma-chroma sharpening: EnhEdge on the luma plus blur, shift and
// realignment of the two chroma planes.
//
// EnhEdgeYUV::process(Y, Cb, Cr), three float planes of one size, changed in
// place, in this order:
// 1. When edge.detailWeight > 1, edge.gain > 1, edge.sigmaX > 0.45 or
//    edge.sigmaY > 0.45: Y = EnhEdge::process(Y) (through a temporary plane;
//    Y takes the result's size).
// 2. When chromaSigmaX or chromaSigmaY > 0.4: Cb and then Cr blurred by the
//    separable 7-tap Gaussian of selectGaussKernel7 (columns with
//    chromaSigmaY, then rows with chromaSigmaX; a direction whose sigma is 0.4
//    or less is not blurred). The outer 3 rows and columns keep their values;
//    a plane narrower or lower than 7 is left alone.
// 3. When shiftX or shiftY is not 0: both are clamped to -7 .. 7 and stored
//    back, and Cb, Cr (x, y) take their old value at (x - shiftX, y - shiftY),
//    coordinates outside the plane replaced by the nearest edge pixel.
// 4. When alignRadiusX or alignRadiusY > 0.4: the chroma is rebuilt from
//    the luma as step 3 left it by ChromaGuide{alignRadiusX, alignRadiusY,
//    alignThreshold}.apply (chroma_guide.h: radii min(6, trunc(r + 0.4)),
//    the luma blurred by gaussBlur7_32f, cost |Yb(x + dx, y + dy) - Y(x, y)|
//    x (1 + (|dx| + |dy|) x 0.3 / (rx + ry)), the first strictly smallest in
//    scan order; pixels whose |Y - Yb| is below alignThreshold and the frame
//    of the radii keep their chroma). Skipped when the guide refuses (step 1
//    gave Y another size, a negative radius).
//
// The thresholds of the steps (1, 0.45, 0.4) are compared in single
// precision: a setting of 0.4 does not run its step, as in EnhEdge and the
// Gaussian blurs (sigmaBlurs).
//
// Results: 1 done; 0 refused, nothing changed: planes that do not hold
// their pixels, differ in size or are the same record. Allocation failures
// throw MemoryException and leave the planes partly processed.
#pragma once

#include <cstdint>

#include "filters/enh_edge.h"
#include "planes/planebuf.h"

namespace vx {

class EnhEdgeYUV {
 public:
  EnhEdge edge{1.5f, 1.5f, 0.01f, 1.0, 1.0};
  float alignRadiusX = 2.f;
  float alignRadiusY = 2.f;
  float alignThreshold = 0.01f;
  float chromaSigmaX = 1.f;
  float chromaSigmaY = 1.f;
  int32_t shiftX = 0;
  int32_t shiftY = 0;

  int process(PlaneBuf<float>& y, PlaneBuf<float>& cb, PlaneBuf<float>& cr);
};

// The separable 7-tap blur of step 2, in place, through `work` (sized to the
// plane): columns with sigmaY, then rows with sigmaX, each only when its
// sigma exceeds 0.4, written to the rows and columns 3 .. size - 4 only.
// Planes narrower or lower than 7 are left alone.
void blurGauss7_32f(PlaneBuf<float>& plane, float sigmaX, float sigmaY, PlaneBuf<float>& work);

}  // namespace vx
