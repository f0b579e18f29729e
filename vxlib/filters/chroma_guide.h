// Rebuilding chroma from the best-matching neighbours of each pixel as
// judged by a blurred luma, which pulls colour edges onto the luma edges.
//
// ChromaGuide::apply (Y, Cb, Cr, outCb, outCr), w x h = Y's size:
// 1. outCb, outCr := copies of Cb, Cr (sized to w x h, reallocated when
//    their size differs);
// 2. G := Y blurred by gaussBlur7_32f (guideSigmaX, guideSigmaY); U := |G - Y|;
// 3. radii rx = min(6, trunc(guideSigmaX + 0.4)), ry likewise (in double);
// 4. for every interior pixel (rx <= x < w - rx, ry <= y < h - ry) whose U is
//    not below flatThreshold: for dy = -ry .. ry (outer), dx = -rx .. rx,
//    R = |G(x + dx, y + dy) - Y(x, y)| x penalty, penalty = 1 + (|dx| + |dy|)
//    x 0.3 / (rx + ry) (formed in double, stored as a float; R in single
//    precision); the first R strictly below the best so far (start 1e9)
//    gives outCb, outCr := Cb, Cr at (x + dx, y + dy). Pixels with U below
//    the threshold, the border and planes too small for an interior keep the
//    copied chroma; with both radii 0 there is no search.
// The inputs are not changed.
//
// Results: 1 done; 0 refused, nothing written: inputs that do not hold their
// pixels, Cb or Cr of another size than Y, an output that is an input or the
// other output, a negative radius or a NaN sigma. MemoryException when a
// plane cannot be allocated (the blurred luma is made first, so the outputs
// are untouched then).
#pragma once

#include <cstdint>

#include "planes/planebuf.h"

namespace vx {

struct ChromaGuide {
  float guideSigmaX = 2.f;
  float guideSigmaY = 2.f;
  float flatThreshold = 0.01f;

  int apply(const PlaneBuf<float>& Y, const PlaneBuf<float>& Cb, const PlaneBuf<float>& Cr, PlaneBuf<float>& outCb,
            PlaneBuf<float>& outCr) const;
};

}  // namespace vx
